// The last-trick view: which trick it finds among a match's plays, and what it shows of it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/art_sprites.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/render_sdl.h"
#include "platform/sprite.h"
#include "screens/last_trick_view.h"

namespace {

using platform::engine;
using platform::Key;
using platform::Keys;
using rules::Card;
using rules::Suit;

constexpr double FRAME = 1.0 / 60.0;

// Turns short card names into a play log and keeps their order. The order matters because tricks
// are cut off four plays at a time from the front.
rules::PlayLog playsOf(std::initializer_list<std::pair<rules::Seat, const char*>> plays) {
    rules::PlayLog log;
    for (auto [seat, name] : plays) log.push_back({seat, Card::parse(name)});
    return log;
}

TEST(LastTrickOf, FindsTheLastCompleteTrickAndItsWinner) {
    EXPECT_FALSE(LastTrick::of(rules::PlayLog{}, Suit::None));
    EXPECT_FALSE(LastTrick::of(playsOf({{2, "S5"}, {3, "SQ"}, {0, "S6"}}), Suit::None))
        << "none complete yet";

    // Two tricks and the first card of a third: the second one counts. A cut with the trump wins.
    auto plays = playsOf(
        {{2, "S5"}, {3, "SQ"}, {0, "S6"}, {1, "SK"}, {1, "H10"}, {2, "HA"}, {3, "C2"}, {0, "H3"}, {2, "D4"}});
    // Nine plays make two tricks of four and a lone D4. The second trick is H10, HA, C2, H3. Clubs
    // are trump, so C2 from seat 3 beats the ace of the led suit, and H10 is its one ten.
    auto t = LastTrick::of(plays, Suit::Club);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->plays[0].seat, 1);
    EXPECT_EQ(t->plays[0].card, Card::parse("H10"));
    EXPECT_EQ(t->winner, 3) << "the club cut takes it";
    EXPECT_EQ(t->tens, 1);
    // Exactly four plays already count as a complete trick. With no trump, the king is the highest
    // spade, so seat 1 wins.
    auto first = LastTrick::of(playsOf({{2, "S5"}, {3, "SQ"}, {0, "S6"}, {1, "SK"}}), Suit::None);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->winner, 1);
    EXPECT_EQ(first->tens, 0);
}

// Builds the view alone, without a table. The view asks mSource for its trick, and that returns
// mTrick, so a test can set mTrick after SetUp and before the key that opens the view.
class View : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { app::loadArtSprites(1.0f); }
    void SetUp() override {
        platform::Engine::reset();
        platform::Input::install();
        Keys::clear();
        mView = buildLastTrickView();
        mView->mSeatName = [](rules::Seat s) {
            const char* names[] = {"You", "Lily", "Thomas", "Robert"};
            return std::string(names[s]);
        };
        mView->mSource = [this] { return mTrick; };
        engine().step(FRAME);
    }
    void TearDown() override { platform::Engine::reset(); }
    // The step delivers the press, so a test can check the result right after the call.
    void key(Key k) {
        Keys::press(k);
        engine().step(FRAME);
    }
    // A missing object reads as "?", which fails the comparison instead of dereferencing null.
    static std::string text(const std::string& name) {
        auto* o = engine().findObject(name, true);
        return o ? o->getComponent<platform::Text>()->text() : "?";
    }

    Kx_LastTrickView* mView = nullptr;
    // Left empty, it stands for a match in which no trick is complete.
    std::optional<LastTrick> mTrick;
};

TEST_F(View, LKeyShowsWhoPlayedWhatAndWhoTookItUntilTheNextKey) {
    // Seat 1 leads and seat 0 plays last, hence "1st" and "4th" below. The club from seat 3
    // (Robert) cuts the hearts.
    mTrick = LastTrick::of(playsOf({{1, "H10"}, {2, "HA"}, {3, "C2"}, {0, "H3"}}), Suit::Club);
    EXPECT_FALSE(mView->isShowing());
    key(Key::L);
    ASSERT_TRUE(mView->isShowing());
    EXPECT_EQ(text("LastTrickCaption"), "Robert took it, with 1 ten");
    EXPECT_EQ(text("LastTrickOrder1"), "1st") << "Lily led";
    EXPECT_EQ(text("LastTrickOrder0"), "4th");
    EXPECT_EQ(text("LastTrickName2"), "Thomas");
    auto* lily = engine().findObject("LastTrickCard1", true);
    EXPECT_EQ(lily->findChild("Rank")->getComponent<platform::Text>()->text(), "10");
    EXPECT_EQ(lily->findChild("Suit")->getComponent<platform::Image>()->mSprite->name, "Heart");
    EXPECT_EQ(engine().findObject("LastTrickWinner", true)->localPosition(),
              engine().findObject("LastTrickCard3", true)->localPosition());
    // Writes a picture only when MINDI_SHOT is set; its value is the path of the file.
    if (const char* shot = std::getenv("MINDI_SHOT")) {
        platform::OffscreenRenderer r(1280, 720);
        std::string why;
        EXPECT_TRUE(r.saveScreenshot(shot, why)) << why;
    }
    key(Key::Right);
    EXPECT_FALSE(mView->isShowing()) << "any key closes it";
}

TEST_F(View, ATapClosesItAndBeforeTheFirstTrickItSaysSo) {
    key(Key::L);
    ASSERT_TRUE(mView->isShowing());
    EXPECT_EQ(text("LastTrickCaption"), "No trick has been played yet");
    EXPECT_FALSE(engine().findObject("LastTrickCard0", true)->activeSelf());
    platform::Input::tap({500, -300});  // anywhere
    engine().step(FRAME);
    EXPECT_FALSE(mView->isShowing());
    // The first L opens the view again after the tap, and the second closes it.
    key(Key::L);
    key(Key::L);
    EXPECT_FALSE(mView->isShowing()) << "L again closes it";
}

}  // namespace
