// The timeline and places of the first-turn draw, the redraw rule, and the trump indicator's run,
// on a stacked deck and the virtual clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cards/run_session.h"
#include "match/game_manager.h"
#include "platform/audio_source.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "scenes/game_scene.h"
#include "support/scratch_store.h"
#include "support/table_scene.h"

namespace {

using platform::engine;
using platform::SceneObject;
using seats::LEFT;
using seats::RIGHT;
using seats::TOP;
using seats::YOU;

class DrawScene : public ::testing::Test {
  protected:
    void SetUp() override { mScratch.emplace("draw"); }
    void TearDown() override {
        // The engine goes before the scratch store, so nothing in the scene outlives the store it
        // was started with.
        platform::Engine::reset();
        mScratch.reset();
    }

    // The game scene on its first frame, its packs stacked: the draw's from the top of the first,
    // the first match's deal from the second.
    void open(int mode, const std::vector<std::vector<std::string>>& packs = {}) {
        platform::Engine::reset();
        platform::Input::install();
        registerGameScenes();
        Kx_RunSession::get().mRun.seed = 9;
        Kx_RunSession::get().mGameMode = mode;
        mDeck.emplace(packs);
        engine().loadSceneNow("GameScene");
        gm = GameManager::current;
        ASSERT_NE(gm, nullptr);
        gm->setDraws(&*mDeck);
        engine().step(0.0);
        mStart = engine().time();
    }
    // Runs the clock to `t` seconds after the scene start.
    void at(double t) { engine().advanceFast(mStart + t - engine().time()); }
    size_t held(int seat) const { return gm->seat(seat).mCards.size(); }
    SceneObject* firstCard(int seat) const { return gm->seat(seat).mCards.front(); }

    std::optional<table_scene::StackedDeck> mDeck;
    std::optional<ScratchStore> mScratch;
    double mStart = 0.0;
    GameManager* gm = nullptr;
};

TEST_F(DrawScene, DrawDealsOneSeatAtATimeAndRedrawsAgainstOneCardOnly) {
    // You: king. Left: two. Top: a second two is turned away, then a king, which only had to
    // differ from the left seat's two. Right: five.
    open(GameManager::CUT_MODE, {{"SK", "H2", "D2", "DK", "C5"}});
    platform::LogCapture log;

    struct Beat {
        double t;
        size_t you, left, top, right;
    };
    // Each seat's card comes a frame after its moment, the table's first step being a frame in.
    for (const Beat& b : {Beat{0.79, 0, 0, 0, 0}, Beat{0.81, 1, 0, 0, 0}, Beat{1.01, 1, 1, 0, 0},
                          Beat{1.26, 1, 1, 1, 0}, Beat{1.51, 1, 1, 1, 1}}) {
        at(b.t);
        EXPECT_EQ(held(YOU), b.you) << b.t;
        EXPECT_EQ(held(LEFT), b.left) << b.t;
        EXPECT_EQ(held(TOP), b.top) << b.t;
        EXPECT_EQ(held(RIGHT), b.right) << b.t;
    }
    EXPECT_TRUE(gm->handles().deck->activeSelf());
    at(1.76);
    EXPECT_FALSE(gm->handles().deck->activeSelf());
    EXPECT_FALSE(gm->handles().deckImage->activeSelf());
    EXPECT_EQ(gm->shownFirst(), rules::NO_SEAT);
    at(2.01);
    EXPECT_EQ(firstCard(TOP)->name(), "D13");
    EXPECT_EQ(gm->shownFirst(), YOU) << "of two kings the first seat's leads";
    EXPECT_TRUE(log.contains("You will take the first turn"));
    // The card turned away lies face down on the pile.
    int turnedAway = 0;
    for (SceneObject* c : gm->handles().deck->children())
        if (c->name() == "D2") {
            ++turnedAway;
            EXPECT_FALSE(c->findChild("cardFace")->activeSelf());
        }
    EXPECT_EQ(turnedAway, 1);
}

TEST_F(DrawScene, DrawnCardsLandInsideTheTableAndTurnFaceUp) {
    open(GameManager::CUT_MODE, {{"S2", "H3", "DA", "C4"}});
    at(2.4);  // the right seat's card has landed and turned over
    struct Place {
        int seat;
        const SceneObject* target;
        float lower;
    };
    const TableHandles& h = gm->handles();
    const std::vector<Place> places{{YOU, h.yourPick, 0.0f},
                                    {LEFT, h.seats[LEFT].panel, 100.0f},
                                    {TOP, h.seats[TOP].panel, 100.0f},
                                    {RIGHT, h.seats[RIGHT].panel, 100.0f}};
    for (const Place& p : places) {
        SCOPED_TRACE(p.seat);
        const SceneObject* card = firstCard(p.seat);
        EXPECT_EQ(card->parent(), p.seat == YOU ? h.yourPick : p.target);
        const glm::vec3 w = card->worldPosition(), t = p.target->worldPosition();
        EXPECT_NEAR(w.x, t.x, 1e-2);
        EXPECT_NEAR(w.y, t.y - p.lower, 1e-2);
        EXPECT_TRUE(card->findChild("cardFace")->activeSelf()) << "turned face up";
        EXPECT_NEAR(card->localEulerAngles().y, 0.0f, 1e-2);
    }
    EXPECT_EQ(gm->shownFirst(), TOP) << "the ace";
    EXPECT_EQ(table_scene::glowing(gm), rules::NO_SEAT);
}

TEST_F(DrawScene, ComputerFirstInCutModePlaysTwoSecondsAfterTheTurnIsSet) {
    open(GameManager::CUT_MODE, {table_scene::drawLedBy(LEFT)});
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->shownFirst() == LEFT; }, 5.0));
    ASSERT_TRUE(engine().runFastUntil([&] { return table_scene::dealt(gm); }, 10.0));
    const double turnSet = engine().time();
    EXPECT_EQ(table_scene::glowing(gm), LEFT);
    engine().advanceFast(1.95);
    EXPECT_TRUE(gm->match()->trick().empty());
    ASSERT_TRUE(engine().runFastUntil([&] { return !gm->match()->trick().empty(); }, 1.0));
    EXPECT_NEAR(engine().time() - turnSet, 2.0, 0.02);
    EXPECT_EQ(gm->match()->trick().leader, LEFT);
}

// The human's cut (CUT MODE): the indicator waits 0.1 s, grows at its origin in 0.3 s, flies to its
// rest in 0.5 s with its sound, and the trick goes on 0.1 s into the flight.
TEST_F(DrawScene, TrumpIndicatorGrowsAtItsOriginThenFliesToItsRestAndTheTrickGoesOn) {
    // LEFT leads spades, the others follow, and the human, who holds none, cuts with a club.
    std::array<std::vector<std::string>, 4> hands;
    hands[YOU] = {"C2", "C3", "C4", "C5", "C6", "C7", "C8", "H2", "H3", "H4", "H5", "H6", "H7"};
    hands[LEFT] = {"SA", "SK", "SQ", "SJ", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9", "D10"};
    hands[TOP] = {"S10", "S9", "S8", "S7", "C9", "C10", "CJ", "CQ", "CK", "CA", "DJ", "DQ", "DK"};
    hands[RIGHT] = {"S6", "S5", "S4", "S3", "S2", "H8", "H9", "H10", "HJ", "HQ", "HK", "HA", "DA"};
    open(GameManager::CUT_MODE, {table_scene::drawLedBy(LEFT), table_scene::packDealing(hands)});
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->yourMove() == GameManager::YourMove::Play; }, 30.0));
    ASSERT_EQ(gm->match()->trick().size, 3) << "right, left and top have played";
    gm->deck()->mClub = platform::Sprites::make("Club", 1, 1, {0, 0, 0, 0});
    const TableHandles& h = gm->handles();
    h.audioSource->setClip(nullptr);
    const glm::vec3 origin = h.trumpOrigin->worldPosition();
    const glm::vec3 rest = h.trumpDest->worldPosition();
    ASSERT_GT(glm::length(rest - origin), 1.0f) << "the scene keeps the two places apart";

    gm->onCardClicked(table_scene::yourCard(gm, "C2"));
    const double t0 = engine().time();
    auto to = [&](double t) { engine().advanceFast(t0 + t - engine().time()); };
    ASSERT_EQ(gm->trump(), CardSymbols::Club);
    EXPECT_EQ(h.trumpSuiteImg->getComponent<platform::Image>()->mSprite->name, "Club");
    EXPECT_NEAR(h.trumpSuite->worldPosition().x, origin.x, 1e-3);
    EXPECT_NEAR(h.trumpSuite->worldPosition().y, origin.y, 1e-3);
    EXPECT_FLOAT_EQ(h.trumpSuite->localScale().x, 0.0f);
    EXPECT_FALSE(h.trumpSuite->activeSelf()) << "hidden for the new match until the delay";

    to(0.1 + 0.01);
    EXPECT_TRUE(h.trumpSuite->activeSelf());
    EXPECT_GT(h.trumpSuite->localScale().x, 0.0f);
    EXPECT_LT(h.trumpSuite->localScale().x, 1.0f);
    to(0.1 + 0.299);
    EXPECT_NE(h.audioSource->clip(), gm->sounds().clips()[GameManager::TRUMP_SET_SOUND])
        << "the sound comes with the flight";
    to(0.1 + 0.3);
    EXPECT_NEAR(h.trumpSuite->localScale().x, 1.0f, 1e-4);
    EXPECT_NEAR(h.trumpSuite->worldPosition().x, origin.x, 1e-3) << "grown in place";
    to(0.1 + 0.301);
    EXPECT_EQ(h.audioSource->clip(), gm->sounds().clips()[GameManager::TRUMP_SET_SOUND]);
    to(0.1 + 0.3 + 0.25);
    const float halfway = glm::length(h.trumpSuite->worldPosition() - origin);
    EXPECT_GT(halfway, 0.0f);
    EXPECT_LT(halfway, glm::length(rest - origin));
    // The trick is decided 0.5 s after the indicator's pause: who took it is told then.
    platform::LogCapture log;
    to(0.1 + 0.3 + 0.1 + 0.49);
    EXPECT_TRUE(log.withPrefix("Winning Card: ").empty());
    to(0.1 + 0.3 + 0.1 + 0.51);
    EXPECT_EQ(log.withPrefix("Winning Card: ").size(), 1u);
    EXPECT_NEAR(h.trumpSuite->worldPosition().x, rest.x, 1e-2);
    EXPECT_NEAR(h.trumpSuite->worldPosition().y, rest.y, 1e-2);
}

}  // namespace
