// The win, loss and profile dialogs: scores, the interstitial request and the coin wobble.
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine.h"
#include "platform/input.h"
#include "screens/dialog_builders.h"

using platform::engine;
using platform::SceneObject;

namespace {

// Plays the dialogs forward on the virtual clock and reads score texts, panel height and coin
// angle at chosen moments. Requests for an ad go through the static hook showInterstitial, which
// SetUp points at this fixture's counter; TearDown clears it because the lambda holds the
// fixture's address. build() returns win and loss as their common base, so a table can run both
// through the same steps. Those loops call SetUp() again for each row, which zeroes the counter
// and drops the previous dialogs.
class ResultDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::Engine::reset();
        platform::Input::install();
        mHost = SceneObject::create("Controller");
        mLayer = SceneObject::create("Dialogs");
        mAdRequests = 0;
        Kx_ResultDialog::showInterstitial = [this] { ++mAdRequests; };
    }
    void TearDown() override {
        Kx_ResultDialog::showInterstitial = nullptr;
        platform::Engine::reset();
    }
    // The casts give both branches of the conditional one type; pointers to two different derived
    // classes would not compile there.
    Kx_ResultDialog* build(bool win) {
        return win ? static_cast<Kx_ResultDialog*>(buildWinDialog(mHost, mLayer))
                   : static_cast<Kx_ResultDialog*>(buildLossDialog(mHost, mLayer));
    }
    // The coin's world angle about z, in (-180, 180].
    static float coinAngle(Kx_ResultDialog* d) {
        // Folding towards zero turns 345 into -15, so the sign tells which way the coin is
        // swinging.
        return platform::tween::shortestAngle(0.0f, d->mCoinsImage->worldEulerAngles().z);
    }

    SceneObject* mHost = nullptr;
    SceneObject* mLayer = nullptr;
    int mAdRequests = 0;
};

struct ResultCase {
    bool win;
    // Rest between the end of the motion and the next cycle, in seconds; the one timing that
    // differs between the two dialogs.
    double repeatDelay;
};
const ResultCase RESULT_CASES[] = {{true, 0.8}, {false, 1.0}};

TEST_F(ResultDialogTest, ShowFillsTheScoresSlidesInAndAsksForAnAdAtOnce) {
    for (const ResultCase& c : RESULT_CASES) {
        SCOPED_TRACE(c.win ? "win" : "loss");
        SetUp();
        Kx_ResultDialog* d = build(c.win);
        d->mOurScore = 8;
        d->mTheirScore = 5;
        d->mOurMindi = 3;
        d->mTheirMindi = 1;
        d->show();
        EXPECT_TRUE(d->isShowing);
        // No time has run since show(), so the request cannot be waiting for the slide to end.
        EXPECT_EQ(mAdRequests, 1) << "while the panel still slides";
        EXPECT_EQ(d->mOurMindiScore->text(), "3");
        EXPECT_EQ(d->mTheirMindiScore->text(), "1");
        EXPECT_EQ(d->mOurHandScore->text(), "8");
        EXPECT_EQ(d->mTheirHandScore->text(), "5");
        engine().advance(0.3);
        EXPECT_NEAR(d->mDialog->localPosition().y, 0.0f, 0.5f);
        d->hide();
        EXPECT_FALSE(d->isShowing);
        engine().advance(0.3);
        EXPECT_NEAR(d->mDialog->localPosition().y, 900.0f, 0.5f);

        Kx_ResultDialog* plain = build(c.win);
        // The scores come from the dialog's fields in the two-text form as well, not from the
        // arguments.
        plain->mOurScore = 2;
        plain->show("ignored", "ignored");
        EXPECT_EQ(mAdRequests, 2);
        EXPECT_EQ(plain->mOurHandScore->text(), "2");
        // A wobble would begin 0.6 s after the show, so 3 s is ample for one to appear.
        engine().advance(3.0);
        EXPECT_FALSE(plain->isWobbling()) << "the two-text form does not wobble";
    }
}

TEST_F(ResultDialogTest, TheCoinWobblesInCyclesWithTheDialogsRest) {
    for (const ResultCase& c : RESULT_CASES) {
        SCOPED_TRACE(c.win ? "win" : "loss");
        SetUp();
        Kx_ResultDialog* d = build(c.win);
        d->show();
        // Event to event, so each step starts exactly when the one before ends.
        // 0.3 s slide, then 0.3 s delay.
        engine().advanceFast(0.58);
        EXPECT_FLOAT_EQ(coinAngle(d), 0.0f);
        // Now at 0.65 s, a little way into the first swing, which began at 0.6 s.
        engine().advanceFast(0.07);
        EXPECT_LT(coinAngle(d), -1.0f) << "swinging down first";
        engine().advanceFast(0.25);  // step 1 ends at 0.9 s
        EXPECT_NEAR(coinAngle(d), -15.0f, 0.1f);
        // The swing across from -15 to 15 takes 0.1 s and ends at 1.0 s.
        engine().advanceFast(0.1);
        EXPECT_NEAR(coinAngle(d), 15.0f, 0.1f);
        // Motion lasts 1.1 s: back at rest at 1.7 s, until the repeat delay is over.
        engine().advanceFast(0.72);
        EXPECT_NEAR(coinAngle(d), 0.0f, 0.01f);
        // The clock stood at 1.72 s. For the win dialog it is now 2.47 s and the next cycle is due
        // at 1.7 + 0.8 = 2.5 s, so the coin must still be at rest. The step after it reaches 2.57
        // s, inside the new swing. The 0.3 s start delay is not repeated.
        engine().advanceFast(c.repeatDelay - 0.05);
        EXPECT_NEAR(coinAngle(d), 0.0f, 0.01f);
        engine().advanceFast(0.1);
        EXPECT_LT(coinAngle(d), -1.0f) << "the next cycle has begun";
        d->hide();
        // Longer than a full cycle of 1.1 s plus the repeat delay, so the wobble has to renew
        // itself while the dialog is hidden.
        engine().advanceFast(2.0 + c.repeatDelay);
        EXPECT_TRUE(d->isWobbling()) << "hiding does not stop it";
    }
}

TEST_F(ResultDialogTest, ShowingAgainKeepsOneWobbleCycle) {
    for (const ResultCase& c : RESULT_CASES) {
        SCOPED_TRACE(c.win ? "win" : "loss");
        SetUp();
        Kx_ResultDialog* once = build(c.win);
        Kx_ResultDialog* again = build(c.win);
        // Both are shown at the same instant. One is then left alone as the reference, and a
        // wobble that restarted in the other would fall out of step with it.
        once->show();
        again->show();
        // Pairs of time and action, 1 for show and 0 for hide, in ascending order. The early ones
        // fall in the delay before the first swing at 0.6 s, and 0.45 s shows a dialog that is
        // already showing.
        std::vector<std::pair<double, double>> script{{0.35, 0}, {0.4, 1}, {0.45, 1},
                                                      {2.0, 0},  {2.3, 1}, {4.1, 1}};
        double t = 0.0;
        size_t next = 0;
        while (t < 8.0) {
            // Adding up 0.05 can land just below 0.35, and the small allowance stops an entry from
            // slipping a step. One entry is taken per step, so entries must be at least 0.05 s
            // apart.
            if (next < script.size() && t + 1e-9 >= script[next].first) {
                script[next].second ? again->show() : again->hide();
                ++next;
            }
            engine().advance(0.05);
            t += 0.05;
            ASSERT_NEAR(coinAngle(again), coinAngle(once), 1e-3) << "at " << t << " s";
        }
        // Two shows at the start and four in the script.
        EXPECT_EQ(mAdRequests, 2 + 4) << "every show still asks for an ad";
    }
}

TEST_F(ResultDialogTest, ProfileDialogOnlySlides) {
    std::vector<int> picked;
    auto* d = buildProfileDialog(mHost, mLayer, {nullptr, nullptr, nullptr, nullptr, nullptr},
                                 [&](int i) { picked.push_back(i); });
    d->mOurMindi = 4;
    d->show();
    EXPECT_TRUE(d->isShowing);
    engine().advance(2.0);
    EXPECT_NEAR(d->mDialog->localPosition().y, 0.0f, 0.5f);
    // The profile dialog shares the base class, so the hook is in place and would have counted a
    // request.
    EXPECT_EQ(mAdRequests, 0);
    EXPECT_FALSE(d->isWobbling());
    ASSERT_TRUE(platform::Input::tapObject("ProfilePic3"));
    engine().step(1.0 / 60.0);
    // The callback receives the number in the button's name.
    EXPECT_EQ(picked, std::vector<int>{3});
    ASSERT_TRUE(platform::Input::tapObject("ProfileClose"));
    engine().step(1.0 / 60.0);
    EXPECT_FALSE(d->isShowing);
}

TEST_F(ResultDialogTest, ResultButtonsCallTheirActions) {
    int next = 0, reward = 0;
    auto* win = buildWinDialog(
        mHost, mLayer, [&] { ++next; }, [&] { ++reward; });
    win->show();
    engine().advance(0.4);
    // The close button runs its bound action and leaves the dialog in place, so the reward button
    // can still be tapped afterwards.
    for (const char* name : {"WinClose", "WinReward"}) {
        ASSERT_TRUE(platform::Input::tapObject(name)) << name;
        engine().step(1.0 / 60.0);
    }
    EXPECT_EQ(next, 1);
    EXPECT_EQ(reward, 1);

    auto* loss = buildLossDialog(mHost, mLayer);
    loss->show();
    engine().advance(0.4);
    ASSERT_TRUE(platform::Input::tapObject("LossClose"));
    engine().step(1.0 / 60.0);
    EXPECT_FALSE(loss->isShowing) << "without an action the button closes the dialog";
}

}  // namespace
