// The first-turn draw, the deal and the hiding and reveal of the trump card, driven through the
// real game scene on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "cards/run_session.h"
#include "match/auto_player.h"
#include "match/game_manager.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "scenes/game_scene.h"
#include "screens/dialogs.h"
#include "screens/result_dialogs.h"
#include "support/scratch_store.h"
#include "support/table_scene.h"

namespace {

using platform::engine;
using platform::SceneObject;

constexpr double EPS = 1e-6;

bool faceUp(const SceneObject* card) {
    const SceneObject* face = card->findChild("cardFace");
    return face && face->activeSelf();
}

std::pair<CardSymbols, int> identityOf(const SceneObject* card) {
    const Card* c = card->getComponent<Card>();
    return {c->mSymbol, c->mFaceValue};
}

class DealScene : public ::testing::Test {
  protected:
    void SetUp() override { mScratch.emplace("deal"); }
    void TearDown() override {
        platform::Engine::reset();
        mScratch.reset();
    }

    GameManager* open(uint64_t seed, int mode) {
        platform::Engine::reset();
        platform::Input::install();
        registerGameScenes();
        Kx_RunSession::get().mRun.seed = seed;
        Kx_RunSession::get().mGameMode = mode;
        engine().loadSceneNow("GameScene");
        engine().step(0.0);  // the scene starts on its first frame
        mStart = engine().time();
        gm = GameManager::current;
        return gm;
    }

    // A seed whose first-turn draw goes to the human (or to a computer seat).
    uint64_t seedWhere(int mode, bool humanFirst) {
        for (uint64_t s = 1; s < 200; ++s) {
            open(s, mode);
            if (!engine().runFastUntil([&] { return decided(); }, 5.0)) continue;
            if ((gm->shownFirst() == 0) == humanFirst) return s;
        }
        ADD_FAILURE() << "no seed found";
        return 1;
    }

    // The draw has named the seat that leads.
    bool decided() const { return gm->shownFirst() != rules::NO_SEAT; }
    const Player* you() const { return &gm->seat(0); }

    // Plays our seat (the first card it may play, as soon as it may) until the hidden card is
    // turned up; then the seat whose turn it is, or -1 when the match ends first.
    int playUntilReveal() {
        auto revealed = [&] { return gm->match() && gm->match()->revealed(); };
        const bool seen = engine().runFastUntil(
            [&] {
                if (revealed() || (gm->match() && gm->match()->over())) return true;
                table_scene::playFirstCard(gm);
                return false;
            },
            600.0);
        return seen && revealed() ? gm->match()->turn() : -1;
    }

    // A seed whose match in HIDE MODE has the hidden card turned up on our turn (or on a computer
    // seat's), with us (or a computer seat) first; the scene stands at that moment, the hidden card
    // the one we hid (the first of our dealt hand) when we were first.
    uint64_t seedWhereRevealed(bool humanFirst, bool onOurTurn) {
        for (uint64_t s = 1; s < 400; ++s) {
            open(s, GameManager::HIDE_MODE);
            if (!engine().runFastUntil([&] { return decided(); }, 5.0)) continue;
            if ((gm->shownFirst() == 0) != humanFirst) continue;
            if (!runUntilDealt()) continue;
            if (humanFirst) {
                engine().advanceFast(1.0);  // the hand has settled: a tap finds the card it names
                if (!platform::Input::tapObject(you()->mCards[0]->name())) continue;
                engine().step(0.0);
            }
            const int seat = playUntilReveal();
            if (seat >= 0 && (seat == 0) == onOurTurn) return s;
        }
        ADD_FAILURE() << "no seed found";
        return 1;
    }

    bool runUntilDealt() {
        return engine().runFastUntil([&] { return table_scene::dealt(gm); }, 20.0);
    }

    std::optional<ScratchStore> mScratch;
    double mStart = 0.0;
    GameManager* gm = nullptr;
};

TEST_F(DealScene, FirstTurnGoesToTheHighestDrawnCardTwoSecondsAfterTheStart) {
    std::set<int> winners;
    for (uint64_t seed : {3u, 11u, 19u, 42u, 77u, 123u}) {
        open(seed, GameManager::CUT_MODE);
        platform::LogCapture log;
        ASSERT_TRUE(engine().runFastUntil([&] { return decided(); }, 5.0));
        EXPECT_NEAR(engine().time() - mStart, 2.0, 0.02) << seed;

        // The winner holds the highest rank among the four drawn cards (first seat on a tie).
        int best = -1;
        int bestRank = -1;
        for (int p = 0; p < 4; ++p) {
            const Player& seat = gm->seat(p);
            ASSERT_EQ(seat.mCards.size(), 1u) << seed;
            const int rank = seat.mCards[0]->getComponent<Card>()->mRank;
            if (rank > bestRank) {
                bestRank = rank;
                best = p;
            }
        }
        EXPECT_EQ(gm->shownFirst(), best) << seed;
        EXPECT_TRUE(log.contains(gm->seat(best).mName + " will take the first turn")) << seed;
        EXPECT_EQ(table_scene::glowing(gm), rules::NO_SEAT) << seed << " the draw shows no turn glow";
        winners.insert(best);
    }
    EXPECT_GT(winners.size(), 1u) << "the seeds should not all pick the same seat";
}

TEST_F(DealScene, HumanFirstGetsTheGlowOnlyAtTheEndOfTheDeal) {
    open(seedWhere(GameManager::CUT_MODE, true), GameManager::CUT_MODE);
    platform::LogCapture log;
    ASSERT_TRUE(engine().runFastUntil([&] { return decided(); }, 5.0));
    EXPECT_TRUE(log.contains("You will take the first turn"));
    EXPECT_TRUE(log.contains("It is your turn"));
    EXPECT_EQ(table_scene::glowing(gm), rules::NO_SEAT);

    ASSERT_TRUE(runUntilDealt());
    EXPECT_EQ(table_scene::glowing(gm), 0);
    EXPECT_EQ(gm->yourMove(), GameManager::YourMove::Play);
    // CUT MODE with the human first: the match waits for the human's card.
    engine().advanceFast(5.0);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(gm->seat(p).mCards.size(), 13u);
    EXPECT_TRUE(gm->match()->trick().empty());
}

TEST_F(DealScene, EverySeatGetsThirteenCardsInPassOrder) {
    open(5, GameManager::CUT_MODE);
    ASSERT_TRUE(runUntilDealt());
    for (int p = 0; p < 4; ++p) {
        const Player& seat = gm->seat(p);
        ASSERT_EQ(seat.mCards.size(), 13u) << p;
        // The cards in the order the match dealt them to the seat.
        std::vector<std::pair<CardSymbols, int>> expected, got;
        for (rules::Card c : gm->match()->handInOrder(p)) expected.emplace_back(c.suit(), c.faceValue());
        for (const SceneObject* card : seat.mCards) got.push_back(identityOf(card));
        if (p == 0) {  // the human's hand has been sorted since
            std::sort(expected.begin(), expected.end());
            std::sort(got.begin(), got.end());
        }
        EXPECT_EQ(got, expected) << "seat " << p;
        for (const SceneObject* card : seat.mCards) {
            const Card* c = card->getComponent<Card>();
            EXPECT_FALSE(c->mIsDraggable);
            EXPECT_EQ(c->mIsPlayerCard, p == 0);
            if (p == 0) {
                EXPECT_EQ(card->parent(), gm->handles().playerTarget);
                EXPECT_TRUE(card->activeSelf());
            } else {
                EXPECT_EQ(card->parent(), seat.mProfile) << "a computer seat's cards rest at its panel";
                EXPECT_FALSE(card->activeSelf()) << "a computer seat's hand is not shown";
            }
        }
    }
}

TEST_F(DealScene, HumanCardsLandSeventyApartThenCloseUpInSortedOrder) {
    open(7, GameManager::CUT_MODE);
    // The deal's 13th pass starts 3.0 s in; its cards land 0.3 s later and the hand is sorted at 3.55 s.
    ASSERT_TRUE(engine().runFastUntil([&] { return you()->mCards.size() == 13; }, 20.0));
    engine().advanceFast(0.4);
    ASSERT_FALSE(table_scene::dealt(gm)) << "still before the sort";
    const glm::vec3 t = gm->handles().playerTarget->localPosition();
    for (int k = 0; k < 13; ++k) {
        const SceneObject* card = you()->mCards[static_cast<size_t>(k)];
        EXPECT_NEAR(card->localPosition().x, 60.0f + 70.0f * k, 1e-3) << k;
        EXPECT_NEAR(card->localPosition().y, t.y + 75.0f, 1e-3) << k;
    }

    ASSERT_TRUE(runUntilDealt());
    engine().advanceFast(0.6);
    std::vector<Card*> records = Player::getCardComponents(you()->mCards);
    for (size_t k = 0; k < records.size(); ++k) {
        const SceneObject* card = you()->mCards[k];
        EXPECT_NEAR(card->localPosition().x, 60.0f + 70.0f * static_cast<float>(k), 1e-3) << k;
        EXPECT_EQ(card->siblingIndex(), static_cast<int>(k));
        EXPECT_TRUE(faceUp(card)) << "CUT MODE deals the human's cards face up";
        if (k > 0 && records[k]->mSymbol == records[k - 1]->mSymbol) {
            EXPECT_LE(records[k - 1]->mRank, records[k]->mRank) << "ascending within a suit";
        }
    }
}

TEST_F(DealScene, HideModeHumanFirstHidesTheTappedCardAndShowsTheRest) {
    open(seedWhere(GameManager::HIDE_MODE, true), GameManager::HIDE_MODE);
    ASSERT_TRUE(runUntilDealt());
    for (const SceneObject* card : you()->mCards) EXPECT_FALSE(faceUp(card)) << "chosen blind";
    EXPECT_EQ(gm->currentMode(), GameManager::CHOOSE_MODE);
    Kx_MessageBox* box = gm->messageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isShowing);
    EXPECT_EQ(box->mInfoMsg->getComponent<platform::Text>()->text(),
              "Hide one card which will decide the hukum/trump suit. \n Tap on a card to hide card.");
    EXPECT_TRUE(box->mInfoMsg->activeSelf());
    EXPECT_FALSE(box->mOkButton->activeSelf()) << "only a tap on a card closes it";

    // Tap at once, while the end-of-deal layout is still moving the cards.
    SceneObject* chosen = you()->mCards[4];
    ASSERT_TRUE(platform::Input::tapObject(chosen->name()));
    engine().step(0.0);
    EXPECT_EQ(you()->mHiddenCard, chosen);
    EXPECT_FALSE(box->isShowing);
    EXPECT_EQ(gm->currentMode(), GameManager::PLAY_MODE);
    engine().advanceFast(1.0);

    EXPECT_EQ(std::find(you()->mCards.begin(), you()->mCards.end(), chosen), you()->mCards.end());
    EXPECT_FALSE(faceUp(chosen));
    EXPECT_NEAR(chosen->localScale().x, 0.3f, 1e-4);
    EXPECT_NEAR(chosen->localEulerAngles().z, 20.0f, 1e-3);
    const glm::vec3 at = chosen->worldPosition(),
                    place = gm->handles().seats[0].hiddenCardPosition->worldPosition();
    EXPECT_NEAR(at.x, place.x, 1e-2);
    EXPECT_NEAR(at.y, place.y, 1e-2);
    EXPECT_FALSE(chosen->getComponent<Card>()->mIsPlayerCard) << "not playable from where it lies";

    ASSERT_EQ(you()->mCards.size(), 12u);
    for (size_t k = 0; k < 12; ++k) {
        const SceneObject* card = you()->mCards[k];
        EXPECT_TRUE(faceUp(card)) << k;
        EXPECT_NEAR(card->localPosition().x, 90.0f + 70.0f * static_cast<float>(k), 1e-3) << k;
    }
    EXPECT_EQ(gm->trump(), CardSymbols::None);
}

TEST_F(DealScene, RevealOnYourTurnHoldsTapsUntilTheHandIsMarkedAgain) {
    // Headless runs have no art: give the four large symbols names to tell them apart.
    auto nameSymbols = [this] {
        Kx_Deck* deck = gm->deck();
        deck->mHeart = platform::Sprites::make("Heart", 1, 1, {0, 0, 0, 0});
        deck->mDiamond = platform::Sprites::make("Diamond", 1, 1, {0, 0, 0, 0});
        deck->mClub = platform::Sprites::make("Club", 1, 1, {0, 0, 0, 0});
        deck->mSpade = platform::Sprites::make("Spade", 1, 1, {0, 0, 0, 0});
    };
    const uint64_t seed = seedWhereRevealed(true, true);
    // The same match again, to the moment we hide our card, and on to our turn that turns it up.
    open(seed, GameManager::HIDE_MODE);
    ASSERT_TRUE(runUntilDealt());
    engine().advanceFast(1.0);
    SceneObject* chosen = you()->mCards[0];
    ASSERT_TRUE(platform::Input::tapObject(chosen->name()));
    engine().step(0.0);
    engine().advanceFast(1.0);
    ASSERT_EQ(you()->mCards.size(), 12u);
    ASSERT_EQ(gm->yourMove(), GameManager::YourMove::Play);
    nameSymbols();

    platform::LogCapture log;
    ASSERT_EQ(playUntilReveal(), 0);
    // The table turns it up once it shows our turn.
    ASSERT_TRUE(engine().runFastUntil([&] { return faceUp(chosen); }, 3.0));
    const size_t before = you()->mCards.size();
    const CardSymbols suit = chosen->getComponent<Card>()->mSymbol;
    EXPECT_EQ(gm->trump(), suit);
    EXPECT_EQ(gm->yourMove(), GameManager::YourMove::None) << "the cards are not marked yet";
    const int onTable = gm->match()->trick().size;

    // A tap while the card is on its way back plays nothing.
    ASSERT_TRUE(platform::Input::tapObject(you()->mCards[0]->name()));
    engine().step(0.0);
    EXPECT_EQ(gm->match()->trick().size, onTable);

    engine().advanceFast(0.5);
    EXPECT_EQ(gm->yourMove(), GameManager::YourMove::None);
    EXPECT_EQ(you()->mCards.size(), before + 1) << "back in the hand at 0.45 s";
    EXPECT_NE(std::find(you()->mCards.begin(), you()->mCards.end(), chosen), you()->mCards.end());
    EXPECT_TRUE(chosen->getComponent<Card>()->mIsPlayerCard);
    EXPECT_EQ(chosen->parent(), gm->handles().playerTarget);

    engine().advanceFast(0.13);
    EXPECT_EQ(gm->yourMove(), GameManager::YourMove::Play);
    EXPECT_TRUE(log.contains("requestForHiddenCard calling selectEligibleCards"));
    EXPECT_EQ(you()->mHiddenCard, chosen) << "kept until the next match";

    // The indicator ends at its resting place, showing the trump.
    engine().advanceFast(1.5);
    const TableHandles& h = gm->handles();
    EXPECT_TRUE(h.trumpSuite->activeSelf());
    EXPECT_NEAR(h.trumpSuite->localScale().x, 1.0f, 1e-4);
    EXPECT_NEAR(h.trumpSuite->worldPosition().x, h.trumpDest->worldPosition().x, 1e-2);
    EXPECT_NEAR(h.trumpSuite->worldPosition().y, h.trumpDest->worldPosition().y, 1e-2);
    const platform::SpritePtr shown = h.trumpSuiteImg->getComponent<platform::Image>()->mSprite;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->name, cardSymbolName(suit));
}

TEST_F(DealScene, ComputerSeatHidesOneCardAndGetsItBackAtTheReveal) {
    const uint64_t seed = seedWhereRevealed(false, false);
    open(seed, GameManager::HIDE_MODE);
    ASSERT_TRUE(runUntilDealt());
    const int firstSeat = gm->shownFirst();
    ASSERT_NE(firstSeat, 0);
    const Player* first = &gm->seat(firstSeat);
    EXPECT_EQ(gm->currentMode(), GameManager::PLAY_MODE);
    EXPECT_FALSE(gm->messageBox()->isShowing);
    engine().advanceFast(0.5);  // the hidden card settles; the seat plays 2 s after the deal

    SceneObject* hidden = first->mHiddenCard;
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(first->mCards.size(), 12u);
    EXPECT_EQ(std::find(first->mCards.begin(), first->mCards.end(), hidden), first->mCards.end());
    EXPECT_TRUE(hidden->activeSelf());
    EXPECT_FALSE(faceUp(hidden));
    EXPECT_NEAR(hidden->localScale().x, 0.3f, 1e-4);
    EXPECT_NEAR(hidden->worldPosition().x, first->mHiddenCardPosition->worldPosition().x, 1e-2);
    EXPECT_NEAR(hidden->worldPosition().y, first->mHiddenCardPosition->worldPosition().y, 1e-2);
    for (int p = 0; p < 4; ++p)
        if (p != firstSeat) {
            EXPECT_EQ(gm->seat(p).mHiddenCard, nullptr);
        }

    // On to the computer seat's turn that cannot follow.
    ASSERT_GT(playUntilReveal(), 0);
    ASSERT_TRUE(engine().runFastUntil([&] { return faceUp(hidden); }, 3.0));
    const size_t before = first->mCards.size();
    EXPECT_EQ(gm->trump(), hidden->getComponent<Card>()->mSymbol);
    engine().advanceFast(0.5);
    EXPECT_EQ(first->mCards.size(), before + 1);
    EXPECT_NE(std::find(first->mCards.begin(), first->mCards.end(), hidden), first->mCards.end());
    // It lands at 0.65 s; the seat that turned it up plays at 0.7 s.
    engine().advanceFast(0.17);
    EXPECT_FALSE(hidden->activeSelf()) << "back in the hidden hand";
    EXPECT_EQ(hidden->parent(), first->mProfile);
}

TEST_F(DealScene, TheNextMatchPutsTheLastOnesCardsAwayAndPassesTheLeadOn) {
    open(seedWhere(GameManager::CUT_MODE, true), GameManager::CUT_MODE);
    auto* autoPlayer = platform::SceneObject::create("AutoPlayer")->addComponent<AutoPlayer>();
    autoPlayer->mCloseDialogs = false;
    ASSERT_TRUE(engine().runFastUntil(
        [&] { return gm->winDialog()->isShowing || gm->lossDialog()->isShowing; }, 300.0));
    std::vector<platform::ObjectRef> previous;
    for (int p = 0; p < 4; ++p)
        previous.insert(previous.end(), gm->seat(p).mCards.begin(), gm->seat(p).mCards.end());

    platform::LogCapture log;
    if (gm->winDialog()->isShowing)
        gm->closeWinDialog();
    else
        gm->closeLoseDialog();
    for (auto& old : previous) EXPECT_TRUE(!old || !old->activeSelf()) << "last match's cards are put away";
    ASSERT_TRUE(runUntilDealt());
    EXPECT_EQ(log.withPrefix("sortedCards: ").size(), 1u) << "one deal";
    for (int p = 0; p < 4; ++p) EXPECT_EQ(gm->seat(p).mCards.size(), 13u);
    EXPECT_EQ(gm->shownFirst(), 1) << "the lead passes one seat on";
    EXPECT_EQ(gm->match()->firstSeat(), 1);
}

}  // namespace
