// The timeline and places of the first-turn draw, the redraw rule, and the trump indicator's run,
// on a stacked deck and the virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cards/constants.h"
#include "match/game_manager.h"
#include "platform/audio_source.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "scenes/game_scene.h"
#include "support/scratch_store.h"

namespace {

using platform::engine;
using platform::SceneObject;
using seats::LEFT;
using seats::RIGHT;
using seats::TOP;
using seats::YOU;

bool faceUp(const SceneObject* card) {
    const SceneObject* face = card->findChild("cardFace");
    return face && face->activeSelf();
}

class DrawScene : public ::testing::Test {
  protected:
    void SetUp() override { mScratch.emplace("draw"); }
    void TearDown() override {
        platform::Engine::reset();
        mScratch.reset();
    }

    // The game scene on its first frame, with the top of the deck replaced by `top`.
    void open(int mode, const std::vector<std::string>& top = {}) {
        platform::Engine::reset();
        platform::Input::install();
        registerGameScenes();
        platform::Random::seed(9);
        GameManager::mGameMode = mode;
        Constants::IS_GUEST = true;
        engine().loadSceneNow("GameScene");
        engine().step(0.0);
        mStart = engine().time();
        gm = GameManager::current;
        ASSERT_NE(gm, nullptr);
        ASSERT_EQ(gm->mCardsDeck->mDeckTopPtr, 0);
        for (size_t i = 0; i < top.size(); ++i) gm->mCardsDeck->mDeck[i] = top[i];
    }
    // Runs the clock to `t` seconds after the scene start.
    void at(double t) { engine().advanceFast(mStart + t - engine().time()); }
    size_t held(int seat) const { return gm->mPlayers[static_cast<size_t>(seat)]->mCards.size(); }

    // The match on the table with its trump already known, as after a cut.
    void knowTrump(CardSymbols suit) {
        const rules::MatchState* m = gm->match();
        ASSERT_NE(m, nullptr);
        rules::MatchState::Setup s;
        s.mode = m->mode();
        s.firstSeat = m->firstSeat();
        s.leader = m->trick().leader;
        for (int p = 0; p < rules::NUM_SEATS; ++p)
            for (rules::Card c : m->handInOrder(p)) s.hands[static_cast<size_t>(p)].push_back(c);
        for (int i = 0; i < m->trick().size; ++i) s.trick.push_back(m->trick().cards[static_cast<size_t>(i)]);
        s.trump = suit;
        const auto known = rules::MatchState::fromSetup(s);
        ASSERT_TRUE(known.has_value());
        gm->beginMatch(*known);
    }
    SceneObject* firstCard(int seat) const { return gm->mPlayers[static_cast<size_t>(seat)]->mCards.front(); }

    std::optional<ScratchStore> mScratch;
    double mStart = 0.0;
    GameManager* gm = nullptr;
};

TEST_F(DrawScene, DrawDealsOneSeatAtATimeAndRedrawsAgainstOneCardOnly) {
    // You: king. Left: two. Top: a second two is turned away, then a king, which only had to
    // differ from the left seat's two. Right: five.
    open(GameManager::CUT_MODE, {"k,s, 0", "2,h, 0", "2,d, 0", "k,d, 0", "5,c, 0"});
    platform::LogCapture log;

    struct Beat {
        double t;
        size_t you, left, top, right;
    };
    for (const Beat& b : {Beat{0.79, 0, 0, 0, 0}, Beat{0.81, 1, 0, 0, 0}, Beat{1.01, 1, 1, 0, 0},
                          Beat{1.26, 1, 1, 1, 0}, Beat{1.51, 1, 1, 1, 1}}) {
        at(b.t);
        EXPECT_EQ(held(YOU), b.you) << b.t;
        EXPECT_EQ(held(LEFT), b.left) << b.t;
        EXPECT_EQ(held(TOP), b.top) << b.t;
        EXPECT_EQ(held(RIGHT), b.right) << b.t;
    }
    EXPECT_TRUE(gm->mDeck->activeSelf());
    at(1.76);
    EXPECT_FALSE(gm->mDeck->activeSelf());
    EXPECT_FALSE(gm->mDeckImage->activeSelf());
    EXPECT_EQ(gm->mFirstTurn, nullptr);

    at(2.01);
    const Card* top = firstCard(TOP)->getComponent<Card>();
    EXPECT_EQ(top->mSymbol, CardSymbols::Diamond);
    EXPECT_EQ(top->mFaceValue, 13);
    EXPECT_EQ(gm->mCardsDeck->mDeckTopPtr, 5) << "one card was turned away";
    // Two kings: the seat first in seat order wins.
    EXPECT_EQ(gm->mFirstTurn, gm->mPlayers[YOU].get());
    EXPECT_TRUE(log.contains("You will take the first turn"));

    // The turned-away two lies face down on the pile.
    bool found = false;
    for (SceneObject* c : gm->mDeck->children()) {
        const Card* rec = c->getComponent<Card>();
        if (!rec || rec->mFaceValue != 2 || rec->mSymbol != CardSymbols::Diamond) continue;
        found = true;
        EXPECT_FALSE(faceUp(c));
    }
    EXPECT_TRUE(found);
}

TEST_F(DrawScene, DrawnCardsLandInsideTheTableAndTurnFaceUp) {
    open(GameManager::CUT_MODE, {"3,s, 0", "9,h, 0", "a,d, 0", "5,c, 0"});
    // Where each seat's card must land: its target's local place, taken in the pile's frame,
    // lowered for the computer seats below their names (the right seat's as far as the left's).
    const glm::mat4 frame = gm->mDeck->worldMatrix();
    struct Place {
        int seat;
        SceneObject* target;
        float drop;
    };
    const std::vector<Place> places{{YOU, gm->mYourPick, 0.0f},
                                    {LEFT, gm->mLeftPlayerTarget, 100.0f},
                                    {TOP, gm->mTopPlayerTarget, 100.0f},
                                    {RIGHT, gm->mRightPlayerTarget, 100.0f}};
    std::vector<glm::vec3> expected;
    for (const Place& p : places) {
        glm::vec3 local = p.target->localPosition();
        local.y -= p.drop;
        expected.push_back(glm::vec3(frame * glm::vec4(local, 1.0f)));
    }

    at(2.0);
    for (size_t i = 0; i < places.size(); ++i) {
        const SceneObject* card = firstCard(places[i].seat);
        EXPECT_EQ(card->parent(), places[i].target) << i;
        EXPECT_NEAR(card->worldPosition().x, expected[i].x, 1e-2) << i;
        EXPECT_NEAR(card->worldPosition().y, expected[i].y, 1e-2) << i;
        EXPECT_TRUE(faceUp(card)) << i;
        EXPECT_TRUE(card->activeSelf()) << i;
    }
    EXPECT_EQ(gm->mFirstTurn, gm->mPlayers[TOP].get()) << "the ace";
    EXPECT_EQ(gm->mTurn, gm->mPlayers[TOP].get());
    EXPECT_FALSE(gm->mTopTurnGlow->activeSelf());
}

TEST_F(DrawScene, ComputerFirstInCutModePlaysTwoSecondsAfterTheTurnIsSet) {
    open(GameManager::CUT_MODE, {"3,s, 0", "a,h, 0", "9,d, 0", "5,c, 0"});
    at(2.01);
    ASSERT_EQ(gm->mFirstTurn, gm->mPlayers[LEFT].get());
    platform::LogCapture log;
    // The first-turn notice stays 2.5 s; the deal then starts at once.
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->mPlayers[YOU]->mCards.size() == 13; }, 10.0));
    ASSERT_TRUE(engine().runFastUntil([&] { return !gm->mDealing; }, 2.0));
    const double turnSet = engine().time();
    EXPECT_TRUE(log.contains("it is ai's turn"));
    EXPECT_TRUE(gm->mLeftTurnGlow->activeSelf());
    engine().advanceFast(1.95);
    EXPECT_TRUE(gm->mThrownCards.empty());
    ASSERT_TRUE(engine().runFastUntil([&] { return !gm->mThrownCards.empty(); }, 1.0));
    EXPECT_NEAR(engine().time() - turnSet, 2.0, 0.05);
    EXPECT_EQ(gm->mThrownCards.front()->mPlayerID, LEFT);
}

TEST_F(DrawScene, TrumpIndicatorGrowsAtItsOriginThenFliesToItsRest) {
    open(GameManager::CUT_MODE);
    ASSERT_TRUE(
        engine().runFastUntil([&] { return gm->mFirstTurn && !gm->mDealing && held(YOU) == 13; }, 20.0));
    knowTrump(CardSymbols::Club);
    gm->mCardsDeck->mClub = platform::Sprites::make("Club", 1, 1, {0, 0, 0, 0});
    gm->mAudioSource->setClip(nullptr);
    const glm::vec3 origin = gm->mTrumpOrigin->worldPosition();
    const glm::vec3 rest = gm->mTrumpDest->worldPosition();
    ASSERT_GT(glm::length(rest - origin), 1.0f) << "the scene keeps the two places apart";

    const double delay = 0.1;
    const double t0 = engine().time();
    auto to = [&](double t) { engine().advanceFast(t0 + t - engine().time()); };
    gm->startRoutine(gm->showTrumpSetAnimation(static_cast<float>(delay), false));
    EXPECT_EQ(gm->sprite->name, "Club");
    EXPECT_NEAR(gm->mTrumpSuite->worldPosition().x, origin.x, 1e-3);
    EXPECT_NEAR(gm->mTrumpSuite->worldPosition().y, origin.y, 1e-3);
    EXPECT_FLOAT_EQ(gm->mTrumpSuite->localScale().x, 0.0f);
    EXPECT_FALSE(gm->mTrumpSuite->activeSelf()) << "hidden for the new match until the delay";

    to(delay + 0.01);
    EXPECT_TRUE(gm->mTrumpSuite->activeSelf());
    EXPECT_GT(gm->mTrumpSuite->localScale().x, 0.0f);
    EXPECT_LT(gm->mTrumpSuite->localScale().x, 1.0f);
    to(delay + 0.305);
    EXPECT_NEAR(gm->mTrumpSuite->localScale().x, 1.0f, 1e-4);
    EXPECT_NEAR(gm->mTrumpSuite->worldPosition().x, origin.x, 1e-3) << "grows in place";
    EXPECT_EQ(gm->mAudioSource->clip(), nullptr) << "the sound comes with the flight";

    to(delay + 0.315);
    EXPECT_EQ(gm->mAudioSource->clip(), gm->mAudioClips[GameManager::TRUMP_SET_SOUND]);
    to(delay + 0.31 + 0.25);
    const float halfway = glm::length(gm->mTrumpSuite->worldPosition() - origin);
    EXPECT_GT(halfway, 0.0f);
    EXPECT_LT(halfway, glm::length(rest - origin));
    to(delay + 0.31 + 0.51);
    EXPECT_NEAR(gm->mTrumpSuite->worldPosition().x, rest.x, 1e-2);
    EXPECT_NEAR(gm->mTrumpSuite->worldPosition().y, rest.y, 1e-2);
}

TEST_F(DrawScene, TrumpIndicatorDecidesTheTrickOnlyWhenAsked) {
    // With the trick not full, deciding passes the turn 0.7 s later: a witness of the decision.
    for (bool decide : {false, true}) {
        open(GameManager::CUT_MODE, {"a,s, 0", "3,h, 0", "4,d, 0", "5,c, 0"});
        ASSERT_TRUE(
            engine().runFastUntil([&] { return gm->mFirstTurn && !gm->mDealing && held(YOU) == 13; }, 20.0));
        ASSERT_EQ(gm->mTurn, gm->mPlayers[YOU].get()) << "the ace leads: nothing plays by itself";
        knowTrump(CardSymbols::Spade);
        const double t0 = engine().time();
        gm->startRoutine(gm->showTrumpSetAnimation(0.05f, decide));
        engine().advanceFast(t0 + 0.05 + 0.41 + 0.69 - engine().time());
        EXPECT_EQ(gm->mTurn, gm->mPlayers[YOU].get()) << decide;
        engine().advanceFast(0.03);
        EXPECT_EQ(gm->mTurn == gm->mPlayers[YOU].get(), !decide) << decide;
    }
}

}  // namespace
