// The message dialogs: slides, texts, buttons and the progress spin, on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "screens/dialog_builders.h"

using platform::engine;
using platform::SceneObject;

namespace {

// The dialog layer sits off the origin, so local and world positions differ.
constexpr glm::vec3 LAYER_POS{100.0f, -50.0f, 0.0f};

// Each test gets a fresh engine with input installed, a host object that carries the dialog
// components and a layer that the panels hang from. SetUp() can be called again in mid-test to
// start over; pointers taken before that are then stale.
class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::Engine::reset();
        platform::Input::install();
        mHost = SceneObject::create("Controller");
        mLayer = SceneObject::create("Dialogs");
        mLayer->setLocalPosition(LAYER_POS);
    }
    void TearDown() override { platform::Engine::reset(); }

    static void expectNear(glm::vec3 actual, glm::vec3 expected, const char* what) {
        // Half a unit of slack absorbs easing and frame rounding, yet is tiny beside the 100 and
        // 50 unit offset of the layer, so a mix-up of local and world space still fails.
        EXPECT_NEAR(actual.x, expected.x, 0.5f) << what;
        EXPECT_NEAR(actual.y, expected.y, 0.5f) << what;
        EXPECT_NEAR(actual.z, expected.z, 0.5f) << what;
    }
    static std::string text(SceneObject* o) { return o->getComponent<platform::Text>()->text(); }
    // Taps a button and runs the frame that delivers it.
    static void tap(const std::string& name) {
        // A failed ASSERT here returns from tap() alone; the calling test carries on with its next
        // line.
        ASSERT_TRUE(platform::Input::tapObject(name)) << name;
        engine().step(1.0 / 60.0);
    }

    SceneObject* mHost = nullptr;
    SceneObject* mLayer = nullptr;
};

// One row of the slide test. The dialogs are different classes, so build() hands back the panel
// and three callbacks, and the test can drive them all with the same steps. The callbacks hold a
// raw dialog pointer and must not be called after the next engine reset.
struct SlideCase {
    const char* name;
    // Builds the dialog; fills its panel and its show, hide and isShowing.
    std::function<void(SceneObject* host, SceneObject* layer, SceneObject*& panel,
                       std::function<void()>& show, std::function<void()>& hide,
                       std::function<bool()>& showing)>
        build;
    // Says in which space the hidden position is the target of the slide out. The layer is off the
    // origin, so the same target gives two different resting places.
    bool hidesToWorld;
    // Length of the whole slide out; the test samples it at half and at the end.
    double hideSeconds;
};

const SlideCase SLIDE_CASES[] = {
    {"MessageBox",
     [](auto* h, auto* l, auto*& p, auto& show, auto& hide, auto& showing) {
         auto* d = buildMessageBox(h, l);
         p = d->mDialog;
         show = [d] { d->show("Please check your internet connection."); };
         // Hides through the button's handler instead of hide(). No action was bound in build(),
         // so the handler has to close the dialog itself.
         hide = [d] { d->onOk(); };
         showing = [d] { return d->isShowing; };
     },
     false, 0.3},
    {"InfoDialog",
     [](auto* h, auto* l, auto*& p, auto& show, auto& hide, auto& showing) {
         auto* d = buildInfoDialog(h, l);
         p = d->mDialog;
         show = [d] { d->show("", "Lily will take the first turn"); };
         hide = [d] { d->hide(); };
         showing = [d] { return d->isShowing; };
     },
     false, 0.3},
    {"ProgressDialog",
     [](auto* h, auto* l, auto*& p, auto& show, auto& hide, auto& showing) {
         auto* d = buildProgressDialog(h, l);
         p = d->mDialog;
         show = [d] { d->show("Getting your info..."); };
         hide = [d] { d->close(); };
         showing = [d] { return d->isShowing; };
     },
     false, 0.3},
    {"QuitDialog",
     [](auto* h, auto* l, auto*& p, auto& show, auto& hide, auto& showing) {
         auto* d = buildQuitDialog(h, l);
         p = d->mQuitDialog;
         show = [d] { d->show(); };
         // As with the message box, the No handler is what closes the dialog here.
         hide = [d] { d->onNo(); };
         showing = [d] { return d->isShowing; };
     },
     false, 0.3},
    {"ChooseModeDialog",
     [](auto* h, auto* l, auto*& p, auto& show, auto& hide, auto& showing) {
         // Both actions are empty, so nothing bound by the test takes part in the slide.
         auto* d = buildChooseModeDialog(h, l, {}, {});
         p = d->mDialog;
         show = [d] { d->show(); };
         hide = [d] { d->hide(); };
         showing = [d] { return d->isShowing; };
     },
     true, 0.2},
};

TEST_F(DialogTest, EveryDialogSlidesInAndOutOnTime) {
    const glm::vec3 shown = dialogs::SHOWN_POSITION, hidden = dialogs::HIDDEN_POSITION;
    for (const SlideCase& c : SLIDE_CASES) {
        SCOPED_TRACE(c.name);
        // Starts over for each row, so a dialog from the row before cannot share the layer or
        // leave tweens running. The framework has already called SetUp() once before the first
        // row.
        SetUp();
        SceneObject* panel = nullptr;
        std::function<void()> show, hide;
        std::function<bool()> showing;
        c.build(mHost, mLayer, panel, show, hide, showing);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->name(), c.name);
        EXPECT_EQ(panel->parent(), mLayer);
        expectNear(panel->localPosition(), hidden, "waits above the screen");
        EXPECT_FALSE(showing());

        show();
        EXPECT_TRUE(showing()) << "the flag changes when the slide starts";
        // Half of the 0.3 s slide in. Out-quad leaves (1 - 0.5)^2 = 0.25 of the distance to go, so
        // the panel is at a quarter of the hidden position. That shorthand holds only while the
        // shown position is the origin.
        engine().advance(0.15);
        // Out-quad is three quarters of the way at half time.
        expectNear(panel->localPosition(), hidden * 0.25f, "half way in");
        engine().advance(0.15);
        expectNear(panel->localPosition(), shown, "in the middle");

        hide();
        EXPECT_FALSE(showing());
        // Half time again, whatever the row's length: three quarters of the way out is 0.75 of the
        // hidden position.
        engine().advance(c.hideSeconds / 2);
        if (c.hidesToWorld) {
            // The panel starts from local zero, which is LAYER_POS in the world, and heads for the
            // hidden position in world space. With a hidden height of 900, say, half time is at
            // -50 + 0.75 * 950 = 662.5, and a slide in local space would be at a world height of
            // 625 instead.
            expectNear(panel->worldPosition(), LAYER_POS + (hidden - LAYER_POS) * 0.75f, "half way out");
            engine().advance(c.hideSeconds / 2);
            expectNear(panel->worldPosition(), hidden, "out, in world space");
        } else {
            expectNear(panel->localPosition(), hidden * 0.75f, "half way out");
            engine().advance(c.hideSeconds / 2);
            expectNear(panel->localPosition(), hidden, "out, in local space");
        }
    }
}

TEST_F(DialogTest, MessageBoxSwitchesBetweenItsTwoKindsOfMessage) {
    auto* box = buildMessageBox(mHost, mLayer);
    ASSERT_EQ(mHost->getComponent<Kx_MessageBox>(), box) << "the controller finds it on its own object";
    const std::string prompt =
        "Hide one card which will decide the hukum/trump suit. \n Tap on a card to hide card.";
    const std::string gift = "Congratulations, you have been rewarded 10000 coins.";
    // Taken before the first show, to be compared at the end after shows with and without a title.
    const std::string title = text(box->mTitle);

    // The two-text form fills mInfoMsg and leaves no OK button, so a tap on this box cannot
    // dismiss it.
    box->show("", prompt);
    EXPECT_FALSE(box->mMessage->activeSelf());
    EXPECT_TRUE(box->mInfoMsg->activeSelf());
    EXPECT_FALSE(box->mOkButton->activeSelf());
    EXPECT_EQ(text(box->mInfoMsg), prompt);
    EXPECT_EQ(text(box->mMessage), "");

    box->close();
    // Capturing starts after the prompt, so the line looked for below comes from the show with the
    // gift text.
    platform::LogCapture log;
    box->show(gift);
    EXPECT_TRUE(log.contains("msgbox: show: " + gift));
    EXPECT_TRUE(box->mMessage->activeSelf());
    EXPECT_TRUE(box->mOkButton->activeSelf());
    EXPECT_TRUE(box->mInfoMsg->activeSelf()) << "emptied but left as it was";
    EXPECT_EQ(text(box->mMessage), gift);
    EXPECT_EQ(text(box->mInfoMsg), "");

    // Going back to the first kind has to undo the second: the message is emptied and switched
    // off, and the button disappears again.
    box->show("ignored title", prompt);
    EXPECT_FALSE(box->mMessage->activeSelf());
    EXPECT_EQ(text(box->mMessage), "");
    EXPECT_FALSE(box->mOkButton->activeSelf());
    EXPECT_EQ(text(box->mInfoMsg), prompt);

    box->hide();
    // Shows without arguments right after a hide, with no time run in between, so the texts must
    // survive both calls.
    box->show();
    EXPECT_TRUE(box->isShowing);
    EXPECT_EQ(text(box->mInfoMsg), prompt) << "a plain show keeps the texts";
    EXPECT_EQ(text(box->mTitle), title) << "titles are never written";
}

TEST_F(DialogTest, ButtonsRunTheBoundActionOrElseTheDialogsOwn) {
    // The bound actions hold references to these counters, so no tap may be delivered after the
    // test body returns.
    int ok = 0, yes = 0, no = 0, cut = 0;
    auto* box = buildMessageBox(mHost, mLayer, [&] { ++ok; });
    auto* quit = buildQuitDialog(
        mHost, mLayer, [&] { ++yes; }, [&] { ++no; });
    auto* mode = buildChooseModeDialog(mHost, mLayer, [&] { ++cut; }, {});

    box->show("Please check your internet connection.");
    // 0.4 s outlasts the 0.3 s slide, so the button is at rest when tapped. The waits after each
    // hide likewise move one panel away before the next one comes in.
    engine().advance(0.4);
    tap("MessageBoxOK");
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(box->isShowing) << "the bound action decides";
    box->hide();
    engine().advance(0.4);

    quit->show();
    engine().advance(0.4);
    // Yes and No can both be tapped during a single show because the bound actions merely count
    // and leave the dialog up.
    tap("QuitYes");
    tap("QuitNo");
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(no, 1);
    quit->hide();
    engine().advance(0.4);

    mode->show();
    engine().advance(0.4);
    tap("CutModeButton");
    EXPECT_EQ(cut, 1);
    EXPECT_TRUE(mode->isShowing);
    tap("HideModeButton");
    EXPECT_FALSE(mode->isShowing) << "no action given: the button hides the dialog";
    engine().advance(0.4);

    // A second box with no action bound. Taps find their target by name and the first box still
    // exists, so this one is renamed to keep the two apart.
    auto* plain = buildMessageBox(mHost, mLayer);
    plain->mDialog->setName("PlainBox");
    plain->mOkButton->setName("PlainOK");
    plain->show("Please check your internet connection.");
    engine().advance(0.4);
    tap("PlainOK");
    EXPECT_FALSE(plain->isShowing);
}

// Angle of the spinner, in [0, 360).
float spinAngle(SceneObject* bar) {
    // fmod keeps the sign of its input, so a negative angle needs one full turn added: -10 becomes
    // 350.
    float z = std::fmod(bar->localEulerAngles().z, 360.0f);
    return z < 0 ? z + 360.0f : z;
}

TEST_F(DialogTest, ProgressDialogSpinsOnceHoweverOftenItIsShown) {
    auto* progress = buildProgressDialog(mHost, mLayer);
    progress->show("", "Looking for other players...");
    EXPECT_FALSE(progress->isSpinning()) << "the two-text form does not spin";
    engine().advance(0.5);

    // Five shows in a row, with no time between them, must start a single spin.
    for (int i = 0; i < 5; ++i) progress->show("Getting your info...");
    EXPECT_EQ(text(progress->mMessage), "Getting your info...");
    EXPECT_TRUE(progress->isSpinning());
    // The angles are subtracted without unwrapping, which works as long as the turn does not pass
    // 360 between the two readings. Here the spin has only just begun.
    float start = spinAngle(progress->mProgressBar);
    engine().advance(0.25);
    // One turn in 2.5 s, linear: a tenth of a turn.
    EXPECT_NEAR(spinAngle(progress->mProgressBar) - start, 36.0f, 1.0f);

    progress->hide();
    engine().advance(1.0);
    EXPECT_TRUE(progress->isSpinning()) << "hiding leaves the spin running";
    // Each show and hide comes 0.1 s after the last, so every 0.3 s slide is interrupted by its
    // successor. Slides left behind would show up in the tween count below.
    for (int i = 0; i < 3; ++i) {
        progress->show("Looking for other players...");
        engine().advance(0.1);
        progress->hide();
        engine().advance(0.1);
    }
    // Gives the last slide time to finish, so that whatever is still counted must be the spin.
    engine().advance(1.0);
    EXPECT_EQ(engine().tweens().activeCount(), 1u) << "only the one spin is left running";
    // The spin has run for 0.25 + 1.0 + 0.6 + 1.0 = 2.85 s, which is 1.14 turns, or about 50
    // degrees into the second. Another 0.5 s adds a fifth of a turn, 72 degrees, and ends near
    // 122, clear of the wrap at 360.
    start = spinAngle(progress->mProgressBar);
    engine().advance(0.5);
    EXPECT_NEAR(spinAngle(progress->mProgressBar) - start, 72.0f, 1.0f);
}

}  // namespace
