#pragma once
// A controller with four seats and a few table nodes, but no scene start: the test sets the
// hands and the trick itself and drives the clock.
#include <gtest/gtest.h>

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

    void yourTurn() {
        gm->setTurn(seat(0), true);
        gm->setYourTurn(true);
    }

    GameManager* gm = nullptr;
    SceneObject* mRoot = nullptr;
    const int mSavedMode = GameManager::mGameMode;
};
