// Many seeded matches through the real game scene on the fast clock, the human seat played by
// the automatic player. After every card, trick and match the table is checked against the
// rules, independently of the code that runs it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cards/run_session.h"
#include "match/auto_player.h"
#include "match/game_manager.h"
#include "match/match_result.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "scenes/game_scene.h"
#include "test_cards.h"

using platform::engine;
using platform::SceneObject;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Address checking slows each match and takes more memory, so that build plays fewer of them.
constexpr int DEFAULT_MATCHES = 16;
#else
constexpr int DEFAULT_MATCHES = 200;
#endif
// Matches per scene load: each load starts from its own seed and a fresh store.
constexpr int MATCHES_PER_SCENE = 50;

// The variable overrides the default only if the whole text is a number from 1 to 99999. Values
// such as "", "0", "12x" or "100000" record a failure and fall back to the default; the test then
// stops after its first scene, where it checks for failures.
int soakMatches() {
    if (const char* env = std::getenv("MINDI_SOAK_MATCHES")) {
        char* end = nullptr;
        long n = std::strtol(env, &end, 10);
        if (end != env && *end == '\0' && n > 0 && n < 100000) return static_cast<int>(n);
        ADD_FAILURE() << "MINDI_SOAK_MATCHES must be a positive number, not \"" << env << "\"";
    }
    return DEFAULT_MATCHES;
}

using Identity = std::pair<CardSymbols, int>;  // suit, rank

// Comparing by suit and rank, not by address, lets two separate card objects with the same face
// show up as a duplicate.
Identity identityOf(const Card* c) {
    return {c->mSymbol, c->mRank};
}

// Watches one game scene: every card as it is played (each frame) and every trick and result
// as the controller logs it.
class Referee : public platform::Component {
  public:
    bool wantsUpdate() const override { return true; }

    int mMatches = 0;
    int mTricks = 0;
    int mCardsChecked = 0;
    int mStakes = 0;
    int mOurWins = 0;
    int64_t mBaseline = 10000;   // the wallet before this match's stake
    double mLastResultAt = 0.0;  // game time of the last result, or of the scene's start

    // A match that runs far longer than any match can has stopped: a seat waits for ever.
    bool stalled() const { return platform::engine().time() - mLastResultAt > MAX_MATCH_SECONDS; }
    // A stalled match is caught here well before the time allowed for a full scene: 600 against
    // 240 for each match, or 12,000 for fifty.
    static constexpr double MAX_MATCH_SECONDS = 600.0;

    GameManager* gm() const { return GameManager::current; }

    void update() override {
        GameManager* g = gm();
        if (!g || !g->match()) return;
        // The cards of the match as they are played; a new match starts its own.
        const rules::PlayLog& plays = g->match()->plays();
        const size_t n = static_cast<size_t>(plays.size());
        if (n < mSeen) mSeen = 0;
        for (size_t i = mSeen; i < n; ++i) checkPlay(g, plays, static_cast<int>(i));
        mSeen = n;
    }

    void onLine(const std::string& line) {
        GameManager* g = gm();
        if (!g) return;
        if (line == "createNewGame") {
            // Logged also for a request while the next match is set up, which does nothing.
            if (g->link()->waiting().kind == match::WaitKind::NextMatch) newMatch();
        } else if (line.rfind("Winning Card: ", 0) == 0) {
            checkTrick(g, line);
        } else if (line.rfind("mOurScore: ", 0) == 0 && mScorePending) {
            EXPECT_EQ(line, fmt::format("mOurScore: {}, mOurMindiScore: {}", mOurHands, mOurTens));
        } else if (line.rfind("mTheirScore: ", 0) == 0 && mScorePending) {
            mScorePending = false;
            EXPECT_EQ(line, fmt::format("mTheirScore: {}, mTheirMindiScore: {}", mTheirHands, mTheirTens));
            checkScore(g);
        } else if (line.rfind("placeYourChips after -500: ", 0) == 0) {
            ++mStakes;
            ++mStakesThisMatch;
        } else if (line == "showScoreCard") {
            EXPECT_TRUE(mExpectOver) << "a result before the match was over";
            EXPECT_FALSE(mResultShown) << "a second result for one match";
            mResultShown = true;
        } else if (line.rfind("Our team won with ", 0) == 0 || line.rfind("You Lost.", 0) == 0) {
            checkResult(g, line.rfind("Our team won", 0) == 0);
        }
    }

  private:
    // Forgets the last match's counts. The result flag starts false, so hearing of a new match
    // before any result is a failure. The stake count is zeroed too, so a stake must be logged
    // after this point to count for its match.
    void newMatch() {
        EXPECT_TRUE(mResultShown) << "a new match before the result";
        mWon.clear();
        mOurHands = mTheirHands = mOurTens = mTheirTens = 0;
        mExpectOver = false;
        mResultShown = false;
        mLeader = -1;
        mStakesThisMatch = 0;
        mFirstTrick = true;
    }

    void checkPlay(GameManager* g, const rules::PlayLog& plays, int i) {
        ++mCardsChecked;
        const rules::Play play = plays[i];
        EXPECT_FALSE(mExpectOver) << "a card played after the match was decided";
        const int seat = play.seat;
        ASSERT_TRUE(seat >= 0 && seat < 4);
        // The card's object shows it on the table, for the seat that played it.
        const platform::SceneObject* obj = g->cards().object(play.card);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->parent(), g->handles().discardsParent);
        EXPECT_EQ(obj->getComponent<Card>()->mPlayerID, seat);
        if (i % 4 == 0) {
            const int expected = mFirstTrick ? g->match()->firstSeat() : mLeader;
            EXPECT_EQ(seat, expected) << "the wrong seat led";
        } else {
            EXPECT_EQ(seat, (plays[i - 1].seat + 1) % 4) << "played out of turn";
            // The hand as the table shows it: what is left (the card just played has gone).
            const CardSymbols led = plays[i - i % 4].card.suit();
            bool couldFollow = play.card.suit() == led;
            for (const Card* c : Player::getCardComponents(g->seat(seat).mCards))
                if (c && c->mSymbol == led) couldFollow = true;
            EXPECT_TRUE(!couldFollow || play.card.suit() == led)
                << g->seat(seat).mName << " did not follow suit with " << play.card.name();
        }
    }

    void checkTrick(GameManager* g, const std::string& line) {
        ++mTricks;
        EXPECT_FALSE(mExpectOver) << "a trick after the match was over";
        const rules::PlayLog& plays = g->match()->plays();
        ASSERT_EQ(plays.size() % 4, 0) << "a trick decided before its fourth card";
        std::vector<const Card*> trick;
        for (int i = plays.size() - 4; i < plays.size(); ++i)
            trick.push_back(g->cards().object(plays[i].card)->getComponent<Card>());
        const CardSymbols led = trick.front()->mSymbol;
        const CardSymbols trump = g->trump();
        const Card* best = nullptr;
        int tens = 0;
        std::set<int> seats;
        for (const Card* c : trick) {
            seats.insert(c->mPlayerID);
            if (c->mRank == 10) ++tens;
            // Before the trump is known nobody can have played outside the led suit.
            if (trump == CardSymbols::None) {
                EXPECT_EQ(c->mSymbol, led) << "off-suit card with no trump";
            }
            auto beats = [&](const Card* a, const Card* b) {
                if (!b) return a->mSymbol == led || a->mSymbol == trump;
                const bool aTrump = a->mSymbol == trump, bTrump = b->mSymbol == trump;
                if (aTrump != bTrump) return aTrump;
                return a->mSymbol == b->mSymbol && a->mRank > b->mRank;
            };
            if (beats(c, best)) best = c;
        }
        EXPECT_EQ(seats.size(), 4u) << "a seat played twice";
        ASSERT_NE(best, nullptr);
        const Player* winner = &g->seat(best->mPlayerID);
        EXPECT_EQ(line, "Winning Card: " + best->sceneObject()->name() + ", winner: " + winner->mName);

        // Every card of the pack is somewhere, once: in a hand, hidden, in this trick or won before.
        std::map<Identity, int> seen;
        std::map<const Player*, size_t> outOfHand;  // a hidden card not yet turned up
        for (int s = 0; s < 4; ++s) {
            const Player* p = &g->seat(s);
            for (const Card* c : Player::getCardComponents(p->mCards)) ++seen[identityOf(c)];
            if (p->mHiddenCard) {
                const Card* h = p->mHiddenCard->getComponent<Card>();
                const bool back =
                    std::find(p->mCards.begin(), p->mCards.end(), p->mHiddenCard) != p->mCards.end() ||
                    std::find(trick.begin(), trick.end(), h) != trick.end() ||
                    std::find(mWonCards.begin(), mWonCards.end(), h) != mWonCards.end();
                if (!back) {
                    ++seen[identityOf(h)];
                    outOfHand[p] = 1;
                }
            }
        }
        for (const Card* c : trick) ++seen[identityOf(c)];
        for (const Identity& id : mWon) ++seen[id];
        EXPECT_EQ(seen.size(), 52u);
        for (auto& [id, count] : seen) EXPECT_EQ(count, 1) << "card " << int(id.first) << "/" << id.second;

        // The hands left add up: 13 minus the tricks done, less the card now on the table.
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(g->seat(s).mCards.size() + outOfHand[&g->seat(s)] + mWon.size() / 4 + 1, 13u)
                << g->seat(s).mName << " after trick " << mWon.size() / 4;

        for (const Card* c : trick) {
            mWon.push_back(identityOf(c));
            mWonCards.push_back(c);
        }
        if (seats::isOurTeam(best->mPlayerID)) {
            ++mOurHands;
            mOurTens += tens;
        } else {
            ++mTheirHands;
            mTheirTens += tens;
        }
        mLeader = best->mPlayerID;
        mFirstTrick = false;
        mScorePending = true;
    }

    void checkScore(GameManager* g) {
        // The match the table presents counts as the referee does.
        const rules::MatchState* m = g->match();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->tricks(rules::OURS), mOurHands);
        EXPECT_EQ(m->tricks(rules::THEIRS), mTheirHands);
        EXPECT_EQ(m->tens(rules::OURS), mOurTens);
        EXPECT_EQ(m->tens(rules::THEIRS), mTheirTens);
        EXPECT_EQ(m->tricksPlayed(), mOurHands + mTheirHands);
        // Two tens each do not end a match; one side needs all four, or thirteen tricks must be
        // done.
        EXPECT_EQ(m->over(), mOurHands + mTheirHands == 13 || mOurTens == 4 || mTheirTens == 4);
        // Once set, any further card or trick is a failure, and only then is a score card
        // accepted.
        mExpectOver = mOurHands + mTheirHands == 13 || mOurTens == 4 || mTheirTens == 4;
    }

    void checkResult(GameManager* g, bool weWon) {
        ++mMatches;
        mLastResultAt = platform::engine().time();
        EXPECT_TRUE(mResultShown);
        EXPECT_EQ(weWon, match_result::ourTeamWins(mOurHands, mTheirHands, mOurTens, mTheirTens));
        EXPECT_EQ(mStakesThisMatch, 1) << "one stake per match";
        if (mBaseline <= 0) mBaseline = 10000;  // the broke player's gift came before the stake
        EXPECT_EQ(g->chips(), mBaseline - 500 + (weWon ? 1000 : 0));
        mBaseline = g->chips();
        if (weWon) ++mOurWins;
        mWonCards.clear();
    }

    // How many of the cards now on the table have been checked, so that each is checked once
    // although update runs every frame.
    size_t mSeen = 0;
    bool mFirstTrick = true;
    int mLeader = -1;
    std::vector<Identity> mWon;
    std::vector<const Card*> mWonCards;
    int mOurHands = 0, mTheirHands = 0, mOurTens = 0, mTheirTens = 0;
    // Set by a checked trick and cleared by their score line, so each trick is compared with the
    // match once.
    bool mScorePending = false;
    bool mExpectOver = false;
    bool mResultShown = false;
    int mStakesThisMatch = 0;
};

class Soak : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        mDir = std::filesystem::temp_directory_path() /
               ("mindi_soak_" + std::to_string(::getpid()) + "_" + std::to_string(GetParam()));
        std::filesystem::create_directories(mDir);
    }
    void TearDown() override {
        platform::Engine::reset();
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }

    std::filesystem::path mDir;
};

TEST_P(Soak, SeededMatchesKeepTheRules) {
    const int mode = GetParam();
    const int total = soakMatches();
    int played = 0, tricks = 0, cards = 0, wins = 0, hides = 0, gifts = 0;
    for (int scene = 0; played < total; ++scene) {
        const int matches = std::min(MATCHES_PER_SCENE, total - played);
        SCOPED_TRACE(::testing::Message() << "mode " << mode << ", scene " << scene);
        platform::Engine::reset();
        platform::Input::install();
        platform::PrefsStore::instance().open((mDir / ("prefs" + std::to_string(scene))).string());
        platform::PrefsStore::instance().deleteAll();
        Kx_RunSession::get().mRun.seed = static_cast<uint64_t>(1000 * mode + scene);
        Kx_RunSession::get().mGameMode = mode;
        registerGameScenes();
        engine().loadSceneNow("GameScene");
        ASSERT_NE(GameManager::current, nullptr);

        auto* referee = SceneObject::create("Referee")->addComponent<Referee>();
        referee->mLastResultAt = engine().time();
        const int sink = platform::Log::addSink(
            [referee](platform::LogLevel, const std::string& line) { referee->onLine(line); });
        auto* player = SceneObject::create("AutoPlayer")->addComponent<AutoPlayer>();

        // A match takes about a minute of game time; allow plenty, and stop at the first one
        // that does not end.
        const bool done = engine().runFastUntil(
            [&] {
                return referee->mMatches >= matches || referee->stalled() ||
                       ::testing::Test::HasFatalFailure();
            },
            240.0 * matches);
        platform::Log::removeSink(sink);
        ASSERT_FALSE(referee->stalled()) << "match " << referee->mMatches + 1 << " of the scene did not end";
        ASSERT_TRUE(done) << "only " << referee->mMatches << " of " << matches << " matches finished";
        ASSERT_FALSE(::testing::Test::HasFailure()) << "stopping at the first scene with a fault";
        EXPECT_GE(referee->mStakes, matches);
        played += referee->mMatches;
        tricks += referee->mTricks;
        cards += referee->mCardsChecked;
        wins += referee->mOurWins;
        hides += player->mHides;
        gifts += player->mGifts;
    }
    // Sanity of the run itself: every match had its tricks, and our side won some and lost some.
    EXPECT_GE(tricks, played * 6);
    EXPECT_EQ(cards, tricks * 4);
    if (played >= 40) {
        EXPECT_GT(wins, 0);
        EXPECT_LT(wins, played);
    }
    if (mode == GameManager::HIDE_MODE && played >= 8) {
        EXPECT_GT(hides, 0);
    }
    std::printf("[ soak     ] mode %d: %d matches, %d tricks, %d cards, %d won, %d hides, %d gifts\n", mode,
                played, tricks, cards, wins, hides, gifts);
}

INSTANTIATE_TEST_SUITE_P(BothModes, Soak, ::testing::Values(GameManager::CUT_MODE, GameManager::HIDE_MODE),
                         [](const auto& info) {
                             // The mode's name replaces a bare index in the test name, so one mode
                             // can be picked out by name.
                             return info.param == GameManager::CUT_MODE ? "Cut" : "Hide";
                         });

}  // namespace
