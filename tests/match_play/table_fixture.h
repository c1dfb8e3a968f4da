#pragma once
// The real game scene sat down at a match in the middle of play: the test sets the hands, the
// trick and what else the position needs; the table's own match goes on from there (the human a
// person, the others the computer's Classic), shown as the table shows any match, on the virtual
// clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cards/constants.h"
#include "cards/run_session.h"
#include "match/driver.h"
#include "match/game_manager.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "scenes/game_scene.h"
#include "screens/dialogs.h"
#include "screens/result_dialogs.h"
#include "support/scratch_store.h"
#include "test_cards.h"

class TableFixture : public ::testing::Test {
  protected:
    using SceneObject = platform::SceneObject;

    void SetUp() override {
        mScratch.emplace("table");
        platform::Engine::reset();
        platform::Input::install();
        registerGameScenes();
        mMode = GameManager::CUT_MODE;
        mArranged = Arranged{};
        mHands = {};
        mTrick.clear();
        mLeader = 0;
        gm = nullptr;
    }

    void TearDown() override {
        platform::Engine::reset();
        mScratch.reset();
    }

    // The seat's hand, in its order.
    void give(int position, const std::string& names) {
        for (const std::string& n : testcards::split(names))
            mHands[static_cast<size_t>(position)].push_back(rules::Card::parse(n));
    }
    // Cards on the table as played by the seats from `firstSeat` on.
    void trick(const std::string& names, int firstSeat) {
        mTrick.clear();
        for (const std::string& n : testcards::split(names)) mTrick.push_back(rules::Card::parse(n));
        mLeader = firstSeat;
    }
    // Cards on the table as played by the seats just before `next`, which plays after them.
    void trickBefore(int next, const std::string& names) {
        const int n = static_cast<int>(testcards::split(names).size());
        trick(names, ((next - n) % 4 + 4) % 4);
    }
    // HIDE MODE: the seat hid this card (and leads the match).
    void hide(int position, const std::string& name) {
        mArranged.hiddenOwner = position;
        mArranged.hidden = rules::Card::parse(name);
    }

    // The table sits down at the position, with `leader` to lead when no trick is on the table,
    // and shows it on its first frames.
    void sitDown(int leader) {
        rules::MatchState::Setup s;
        s.mode = GameManager::trumpModeOf(mMode);
        s.leader = mTrick.empty() ? leader : mLeader;
        s.firstSeat = mArranged.hiddenOwner != rules::NO_SEAT ? mArranged.hiddenOwner
                      : mArranged.firstSeat != rules::NO_SEAT ? mArranged.firstSeat
                                                              : s.leader;
        s.hands = mHands;
        s.trick = mTrick;
        s.hiddenOwner = mArranged.hiddenOwner;
        s.hiddenCard = mArranged.hidden;
        s.trump = mArranged.trump;
        s.trumpSetThisTurn = mArranged.trumpSetThisTurn;
        s.tricks = mArranged.tricks;
        s.tricksPlayed = mArranged.tricks[0] + mArranged.tricks[1];
        s.tens = mArranged.tens;
        std::string why;
        const std::optional<rules::MatchState> m = rules::MatchState::fromSetup(s, &why);
        ASSERT_TRUE(m.has_value()) << why;
        match::DriverSetup setup;
        setup.mode = s.mode;
        Kx_RunSession::get().mRun.seed = 3;
        Kx_RunSession::get().mGameMode = mMode;
        platform::engine().loadSceneNow("GameScene");
        gm = GameManager::current;
        ASSERT_NE(gm, nullptr);
        gm->resumeMatch(match::Driver::atPosition(setup, *m));
        platform::engine().step(0.0);
    }
    void yourTurn() { sitDown(0); }
    void aiTurn(int position) { sitDown(position); }

    const Player* seat(int position) const { return &gm->seat(position); }
    const TableHandles& h() const { return gm->handles(); }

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
    // The object of a card wherever it lies.
    SceneObject* object(const std::string& name) const {
        return gm->cards().object(rules::Card::parse(name));
    }

    // The cards on the table in the trick now, by name.
    std::string onTable() const {
        std::string out;
        const rules::Trick& t = gm->match()->trick();
        for (int i = 0; i < t.size; ++i)
            out += (out.empty() ? "" : " ") + t.cards[static_cast<size_t>(i)].name();
        return out;
    }

    // The played cards the table shows in the trick's places: on the table, not yet cleared away.
    int shownOnTable() const {
        int n = 0;
        for (const SceneObject* c : h().discardsParent->children())
            if (c->activeSelf() && c->getComponent<Card>() && c->localScale().x > 0.79f) ++n;
        return n;
    }
    // The tricks the score labels show, both teams.
    int shownTricks() const {
        auto count = [](const platform::Text* t) {
            return t ? std::stoi(t->text().substr(t->text().find(':') + 1)) : 0;
        };
        return count(h().ourHandScoreLbl) + count(h().theirHandScoreLbl);
    }
    // The seat whose turn glows, or NO_SEAT.
    int glowing() const {
        for (int p = 0; p < 4; ++p)
            if (h().seats[static_cast<size_t>(p)].turnGlow->activeSelf()) return p;
        return rules::NO_SEAT;
    }
    std::string hand(int position) const {
        std::string out;
        for (SceneObject* obj : seat(position)->mCards) {
            if (!out.empty()) out += ' ';
            out += testcards::nameOf(obj->getComponent<Card>());
        }
        return out;
    }

    // What the table does not show: the trump (None: not yet known), whether it was turned up
    // this turn, the tricks and tens so far by team (ours, theirs), and a hidden card.
    struct Arranged {
        CardSymbols trump = CardSymbols::None;
        bool trumpSetThisTurn = false;
        std::array<int, 2> tricks{};
        std::array<int, 2> tens{};
        int hiddenOwner = rules::NO_SEAT;
        rules::Card hidden;
        int firstSeat = rules::NO_SEAT;  // led the match's first trick (else the leader now)
    } mArranged;

    // The model's counts, by team.
    int tricks(rules::Team t) const { return gm->match() ? gm->match()->tricks(t) : -1; }
    int tens(rules::Team t) const { return gm->match() ? gm->match()->tens(t) : -1; }
    int tricksPlayed() const { return gm->match() ? gm->match()->tricksPlayed() : -1; }

    GameManager* gm = nullptr;
    std::array<std::vector<rules::Card>, 4> mHands;
    std::vector<rules::Card> mTrick;
    int mLeader = 0;
    std::optional<ScratchStore> mScratch;
    // The title's mode the table is opened in (CUT_MODE or HIDE_MODE).
    int mMode = GameManager::CUT_MODE;
};
