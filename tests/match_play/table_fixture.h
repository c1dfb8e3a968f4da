#pragma once
// A controller with four seats and a few table nodes, but no scene start: the test sets the
// hands and the trick itself and drives the clock. When a turn starts (yourTurn, aiTurn) the
// match model is made from what the table shows and what the test arranged besides.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "match/game_manager.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "screens/result_dialogs.h"
#include "test_cards.h"

class TableFixture : public ::testing::Test {
  protected:
    using SceneObject = platform::SceneObject;

    void SetUp() override {
        platform::Engine::reset();
        GameManager::mGameMode = GameManager::CUT_MODE;
        mRoot = SceneObject::create("GameManager");
        gm = mRoot->addComponent<GameManager>();
        // Kept from starting: the test plays the part of the deal.
        gm->setEnabled(false);
        gm->mWinDialog = mRoot->addComponent<Kx_WinDialog>();
        gm->mLossDialog = mRoot->addComponent<Kx_LossDialog>();
        gm->mYourBase = node("YourBase", {-500, -300});
        gm->mLeftPlayerTarget = node("LeftSeat", {-500, 70});
        gm->mTopPlayerTarget = node("TopSeat", {0, 280});
        gm->mRightPlayerTarget = node("RightSeat", {500, 70});
        gm->mDiscardsParent = node("Discards", {0, 0});
        gm->mYourDiscard = node("YourDiscard", {0, -60});
        gm->mLeftDiscard = node("LeftDiscard", {-125, 25});
        gm->mTopDiscard = node("TopDiscard", {0, 115});
        gm->mRightDiscard = node("RightDiscard", {125, 25});
        gm->mYourTurnGlow = node("YourGlow", {0, 0});
        gm->mLeftTurnGlow = node("LeftGlow", {0, 0});
        gm->mTopTurnGlow = node("TopGlow", {0, 0});
        gm->mRightTurnGlow = node("RightGlow", {0, 0});
        gm->mCurrentMode = GameManager::PLAY_MODE;
        gm->initPlayers();
        gm->initDiscardAngles();
        gm->mFirstTurn = seat(0);
    }

    void TearDown() override {
        platform::Engine::reset();
        GameManager::mGameMode = mSavedMode;
        mArranged = Arranged{};
    }

    SceneObject* node(const std::string& name, glm::vec2 pos) {
        SceneObject* o = SceneObject::create(name);
        o->setLocalPosition({pos.x, pos.y, 0.0f});
        return o;
    }

    Player* seat(int position) { return gm->mPlayers.at(static_cast<size_t>(position)).get(); }

    // Deals the named cards to a seat, in hand order. A computer seat's hand lies inactive.
    std::vector<SceneObject*> give(int position, const std::string& names) {
        std::vector<SceneObject*> out;
        SceneObject* holder = position == 0 ? gm->mYourBase : seat(position)->mProfile;
        for (const std::string& n : testcards::split(names)) {
            SceneObject* card = testcards::makeCardObject(n, holder);
            Card* c = card->getComponent<Card>();
            c->mIsPlayerCard = position == 0;
            if (position != 0) card->setActive(false);
            seat(position)->addCard(card);
            out.push_back(card);
        }
        return out;
    }

    // Puts cards on the table as played by the seats from `firstSeat` on.
    void trick(const std::string& names, int firstSeat) {
        int p = firstSeat;
        for (const std::string& n : testcards::split(names)) {
            SceneObject* card = testcards::makeCardObject(n, gm->mDiscardsParent);
            card->getComponent<Card>()->mPlayerID = p;
            gm->addToDiscardPile(card);
            p = (p + 1) % 4;
        }
    }

    // Puts cards on the table as played by the seats just before `next`, which plays after them.
    void trickBefore(int next, const std::string& names) {
        const int n = static_cast<int>(testcards::split(names).size());
        trick(names, ((next - n) % 4 + 4) % 4);
    }

    // The hand's greyed cards, by name, in hand order.
    std::string greyed(int position = 0) {
        std::string out;
        for (SceneObject* obj : seat(position)->mCards) {
            const Card* c = obj->getComponent<Card>();
            if (!c->mSelected) continue;
            // The overlay and the flag always agree.
            EXPECT_TRUE(obj->findChild("cardFace/colorTint")->activeSelf()) << obj->name();
            if (!out.empty()) out += ' ';
            out += testcards::nameOf(c);
        }
        return out;
    }

    SceneObject* find(int position, const std::string& name) {
        for (SceneObject* obj : seat(position)->mCards)
            if (testcards::nameOf(obj->getComponent<Card>()) == name) return obj;
        ADD_FAILURE() << name << " is not in the hand of seat " << position;
        return nullptr;
    }

    // The match as the table shows it: the seats' hands, the trick on the table, the hidden card
    // lying aside, and what mArranged says of the trump and the counts. The seat to play is the
    // one after the trick's last card, or `leader` when the trick is empty.
    void makeMatch(int leader) {
        rules::MatchState::Setup s;
        s.mode = GameManager::trumpModeOf(GameManager::mGameMode);
        s.leader = gm->mThrownCards.empty() ? leader : gm->mThrownCards.front()->mPlayerID;
        s.firstSeat = gm->mFirstTurn ? gm->mFirstTurn->mPlayerPosition : s.leader;
        for (int p = 0; p < 4; ++p)
            for (const Card* c : Player::getCardComponents(seat(p)->mCards))
                s.hands[static_cast<size_t>(p)].push_back(c->value());
        for (const Card* c : gm->mThrownCards) s.trick.push_back(c->value());
        for (int p = 0; p < 4; ++p)
            if (SceneObject* hidden = seat(p)->mHiddenCard) {
                s.hiddenOwner = p;
                s.hiddenCard = hidden->getComponent<Card>()->value();
                s.firstSeat = p;
            }
        s.trump = mArranged.trump;
        s.trumpSetThisTurn = mArranged.trumpSetThisTurn;
        s.tricks = mArranged.tricks;
        s.tricksPlayed = mArranged.tricks[0] + mArranged.tricks[1];
        s.tens = mArranged.tens;
        std::string why;
        const std::optional<rules::MatchState> m = rules::MatchState::fromSetup(s, &why);
        ASSERT_TRUE(m.has_value()) << why;
        gm->beginMatch(*m);
    }

    void yourTurn() {
        makeMatch(0);
        gm->setTurn(seat(0), true);
        gm->setYourTurn(true);
    }

    void aiTurn(int position, float delay = 1.0f) {
        makeMatch(position);
        gm->setTurn(seat(position), true);
        gm->startRoutine(gm->playAITurn(delay));
    }

    // What the table does not show: the trump (None: not yet known), whether it was turned up
    // this turn, and the tricks and tens so far by team (ours, theirs).
    struct Arranged {
        CardSymbols trump = CardSymbols::None;
        bool trumpSetThisTurn = false;
        std::array<int, 2> tricks{};
        std::array<int, 2> tens{};
    } mArranged;

    // The model's counts, by team.
    int tricks(rules::Team t) const { return gm->match() ? gm->match()->tricks(t) : -1; }
    int tens(rules::Team t) const { return gm->match() ? gm->match()->tens(t) : -1; }
    int tricksPlayed() const { return gm->match() ? gm->match()->tricksPlayed() : -1; }

    GameManager* gm = nullptr;
    SceneObject* mRoot = nullptr;
    const int mSavedMode = GameManager::mGameMode;
};
