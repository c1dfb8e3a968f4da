// A match in progress survives the end of the program: the title offers to continue it, and the
// table comes back exactly where it was, stake and all. Leaving by the quit dialog forfeits it, a
// new match (from the title, or Ctrl+N at the table) asks first, and a saved match that cannot be
// read is dropped without touching the rest of the store.
#include <fmt/format.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "match/saved_match.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/prefs.h"
#include "screens/dialogs.h"
#include "screens/result_dialogs.h"
#include "table_fixture.h"
#include "wallet/wallet.h"

using platform::engine;
using platform::Input;
using platform::PrefsStore;

namespace {

// Everything the table and its model say about the match in play: the hands, the trick, the
// trump, the scores, whose turn it is, and the chips.
std::string snapshot(const GameManager* gm) {
    const rules::MatchState* m = gm->match();
    if (!m) return "no match";
    std::string out;
    for (int s = 0; s < 4; ++s) out += fmt::format("hand {}: {:x}\n", s, m->hand(s).bits());
    std::string trick;
    for (int i = 0; i < m->trick().size; ++i) trick += m->trick().cards[static_cast<size_t>(i)].name() + " ";
    out += fmt::format("trick led by {}: {}\n", m->trick().leader, trick);
    out += fmt::format("trump {} known {} hidden by {} revealed {}\n", static_cast<int>(m->trump()),
                       m->trumpKnown(), m->hiddenOwner(), m->revealed());
    out += fmt::format("tricks {}-{} tens {}-{} played {} turn {}\n", m->tricks(rules::OURS),
                       m->tricks(rules::THEIRS), m->tens(rules::OURS), m->tens(rules::THEIRS),
                       m->plays().size(), m->turn());
    // What the table shows of it.
    const TableHandles& h = gm->handles();
    std::string yours;
    for (const platform::SceneObject* c : gm->seat(rules::YOU).mCards) yours += c->name() + " ";
    out += "your cards shown: " + yours + "\n";
    int onTable = 0;
    for (const platform::SceneObject* c : h.discardsParent->children())
        if (c->activeSelf() && c->getComponent<Card>() && c->localScale().x > 0.79f) ++onTable;
    out += fmt::format("cards shown on the table {}\n", onTable);
    out += fmt::format("scores shown: {} | {} | {} | {}\n", h.ourHandScoreLbl->text(),
                       h.theirHandScoreLbl->text(), h.ourMindiScoreLbl->text(), h.theirMindiScoreLbl->text());
    out += fmt::format("trump shown {}\n", h.trumpSuite->activeSelf());
    out += fmt::format("glowing {}\n", table_scene::glowing(gm));
    out += fmt::format("chips {} shown {} stake {} pot shown {}\n", gm->chips(), h.coinText->text(),
                       gm->stakeOnTable(), h.betPosition->activeSelf());
    return out;
}

class SavedMatchTable : public TableFixture {
  protected:
    // Our seat takes the first card it may (or hides it) whenever it is asked, until `done`.
    bool playUntil(const std::function<bool()>& done, double seconds = 900.0) {
        return engine().runFastUntil(
            [&] {
                GameManager* gm = GameManager::current;
                if (done()) return true;
                if (gm && gm->yourMove() != GameManager::YourMove::None)
                    if (const auto cards = gm->keyCards(); !cards.empty()) gm->onCardClicked(cards.front());
                return false;
            },
            seconds);
    }
    // The table of a new match, played until it is our turn with cards on the table in the
    // fifth trick or later.
    GameManager* midMatch(int mode) {
        GameManager* gm = start(mode, 7);
        EXPECT_TRUE(playUntil([gm] {
            const rules::MatchState* m = gm->match();
            return m && m->tricksPlayed() >= 4 && !m->trick().empty() &&
                   gm->yourMove() == GameManager::YourMove::Play && table_scene::glowing(gm) == rules::YOU;
        }));
        return gm;
    }
    // The program ends without a word (the window closed, a crash) and starts again at the title:
    // the store is read back from the disk.
    void restart() {
        PrefsStore::instance().open(mScratch->prefsPath());
        fresh();
        engine().loadSceneNow("TitleScene");
        engine().step(0.0);
        engine().step(FRAME);
    }
    void tap(const std::string& name) {
        ASSERT_TRUE(Input::tapObject(name)) << name;
        engine().step(FRAME);
    }
    // Continue the match, and wait until the table shows it.
    GameManager* continueMatch() {
        tap("ContinueButton");
        engine().step(FRAME);
        EXPECT_TRUE(engine().runFastUntil(
            [] {
                return GameManager::current && table_scene::glowing(GameManager::current) != rules::NO_SEAT;
            },
            30.0));
        return GameManager::current;
    }
    // Lets the table's slides and moves run their course.
    static void settle(double seconds = 1.0) {
        engine().runFastUntil([] { return false; }, seconds);
    }
};

class Resume : public SavedMatchTable, public ::testing::WithParamInterface<int> {};

}  // namespace

TEST_P(Resume, TheTableComesBackExactlyWhereItWasAndPlaysOn) {
    GameManager* gm = midMatch(GetParam());
    ASSERT_NE(gm, nullptr);
    const std::string before = snapshot(gm);
    ASSERT_GT(gm->stakeOnTable(), 0);
    const int64_t chipsBefore = gm->chips();

    restart();
    EXPECT_TRUE(active("ContinueButton"));
    shot(GetParam() == GameManager::CUT_MODE ? "title_continue" : "title_continue_hide");
    gm = continueMatch();
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(snapshot(gm), before);
    EXPECT_EQ(gm->yourMove(), GameManager::YourMove::Play);
    shot(GetParam() == GameManager::CUT_MODE ? "resumed_match" : "resumed_match_hide");

    // It goes on to its end; the result pays out of the stake taken before the restart, and the
    // finished match is no longer kept.
    ASSERT_TRUE(playUntil([gm] { return gm->match() && gm->match()->over(); }));
    ASSERT_TRUE(engine().runFastUntil([] { return !PrefsStore::instance().hasKey(SAVED_MATCH_KEY); }, 60.0));
    const int64_t stake = gm->stakeOnTable();
    const int64_t paid = gm->match()->ourTeamWon() ? 2 * stake : 0;
    EXPECT_TRUE(engine().runFastUntil([&] { return gm->chips() == chipsBefore + paid; }, 60.0))
        << gm->chips() << " " << chipsBefore << " " << paid;

    restart();
    EXPECT_FALSE(active("ContinueButton"));
}

TEST_P(Resume, EveryStepIsKeptAndAResumedMatchCanBeResumedAgain) {
    GameManager* gm = start(GetParam(), 11);
    // Saved from the first step on, in the setup's mode.
    ASSERT_TRUE(engine().runFastUntil([] { return PrefsStore::instance().hasKey(SAVED_MATCH_KEY); }, 30.0));
    const nlohmann::json kept = nlohmann::json::parse(PrefsStore::instance().getString(SAVED_MATCH_KEY));
    EXPECT_EQ(kept["setup"]["mode"], GetParam() == GameManager::CUT_MODE ? "cut" : "hide");

    ASSERT_TRUE(playUntil([gm] { return gm->match() && gm->match()->tricksPlayed() >= 2; }));
    restart();
    gm = continueMatch();
    ASSERT_NE(gm, nullptr);
    ASSERT_TRUE(playUntil([gm] {
        const rules::MatchState* m = gm->match();
        return m && m->tricksPlayed() >= 6 && gm->yourMove() == GameManager::YourMove::Play;
    }));
    const std::string before = snapshot(gm);
    restart();
    gm = continueMatch();
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(snapshot(gm), before);
}

TEST_P(Resume, TheQuitDialogForfeitsTheMatch) {
    GameManager* gm = midMatch(GetParam());
    ASSERT_NE(gm, nullptr);
    const int64_t chips = gm->chips();
    ASSERT_TRUE(PrefsStore::instance().hasKey(SAVED_MATCH_KEY));
    platform::LogCapture log;
    Input::pressBack();
    engine().step(FRAME);
    settle();
    tap("QuitYes");
    EXPECT_TRUE(log.contains("saved match: left; its stake is lost"));
    EXPECT_FALSE(PrefsStore::instance().hasKey(SAVED_MATCH_KEY));
    EXPECT_TRUE(engine().runFastUntil([] { return engine().activeScene() == "TitleScene"; }, 10.0));

    restart();
    EXPECT_FALSE(active("ContinueButton"));
    EXPECT_TRUE(active("PlayButton"));
    // The stake stays lost, and nothing is paid back.
    EXPECT_EQ(PrefsStore::instance().getString(wallet::CHIPS_KEY, ""), std::to_string(chips));
    EXPECT_EQ(text("WalletLabel"), platform::formatNumber(chips));
}

TEST_P(Resume, ANewMatchAsksBeforeItGivesUpTheSavedOne) {
    ASSERT_NE(midMatch(GetParam()), nullptr);
    restart();
    ASSERT_TRUE(active("ContinueButton"));

    // No: the saved match stays, the title as it was.
    tap("PlayButton");
    settle();
    EXPECT_NEAR(engine().findObject("NewMatchDialog", true)->worldPosition().y, 0.0f, 1.0f);
    tap("NewMatchNo");
    settle();
    EXPECT_TRUE(PrefsStore::instance().hasKey(SAVED_MATCH_KEY));
    EXPECT_TRUE(active("ContinueButton"));
    auto* modes = engine().findObject("TitleScreen", true)->getComponent<Kx_ChooseModeDialog>();
    ASSERT_NE(modes, nullptr);
    EXPECT_FALSE(modes->isShowing);

    // Back closes the question as No does.
    tap("PlayButton");
    settle();
    Input::pressBack();
    engine().step(FRAME);
    settle();
    EXPECT_TRUE(PrefsStore::instance().hasKey(SAVED_MATCH_KEY));
    EXPECT_FALSE(modes->isShowing);
    EXPECT_GT(engine().findObject("NewMatchDialog", true)->worldPosition().y, 300.0f);

    // Yes: given up, and on to the choice of mode.
    platform::LogCapture log;
    tap("PlayButton");
    settle();
    tap("NewMatchYes");
    EXPECT_FALSE(PrefsStore::instance().hasKey(SAVED_MATCH_KEY));
    EXPECT_TRUE(log.contains("saved match: left; its stake is lost"));
    EXPECT_FALSE(active("ContinueButton"));
    EXPECT_TRUE(modes->isShowing);
}

TEST_P(Resume, CtrlNAtTheTableAsksFirstAndANewMatchGivesThisOneUp) {
    GameManager* gm = midMatch(GetParam());
    ASSERT_NE(gm, nullptr);
    const std::string before = snapshot(gm);
    const std::string kept = PrefsStore::instance().getString(SAVED_MATCH_KEY);
    const int64_t chips = gm->chips();
    ASSERT_GT(gm->stakeOnTable(), 0);

    // Enter on the question keeps the match (its safe answer has the ring); so do Esc and NO.
    struct Keep {
        const char* name;
        std::function<void()> answer;
    };
    const std::vector<Keep> keeps = {
        {"Enter", [&] { key(platform::Key::Enter); }},
        {"Esc",
         [] {
             Input::pressBack();
             engine().step(FRAME);
         }},
        {"NO", [&] { tap("NewMatchNo"); }},
    };
    for (const Keep& k : keeps) {
        SCOPED_TRACE(k.name);
        key(platform::Key::NewMatch);
        settle();
        ASSERT_TRUE(gm->handles().newMatchDialog->isShowing);
        EXPECT_NEAR(engine().findObject("NewMatchDialog", true)->worldPosition().y, 0.0f, 1.0f);
        if (GetParam() == GameManager::CUT_MODE && k.name == keeps.front().name) shot("new_match_question");
        k.answer();
        settle();
        EXPECT_FALSE(gm->handles().newMatchDialog->isShowing);
        EXPECT_FALSE(active("DialogBackdrop"));
        EXPECT_EQ(snapshot(gm), before);
        EXPECT_EQ(PrefsStore::instance().getString(SAVED_MATCH_KEY), kept);
    }

    // YES: this match and its stake are given up, and a new one in the same mode is dealt.
    platform::LogCapture log;
    key(platform::Key::NewMatch);
    settle();
    tap("NewMatchYes");
    EXPECT_TRUE(log.contains("saved match: left; its stake is lost"));
    EXPECT_TRUE(engine().runFastUntil(
        [] {
            const GameManager* now = GameManager::current;
            return now && now->match() && table_scene::dealt(now);
        },
        60.0));
    gm = GameManager::current;
    EXPECT_EQ(gm->gameMode(), GetParam());
    EXPECT_EQ(gm->match()->plays().size(), 0);
    EXPECT_EQ(gm->chips(), chips - gm->stakeOnTable()) << "the old stake stays lost; the new one is staked";
    EXPECT_NE(PrefsStore::instance().getString(SAVED_MATCH_KEY, ""), kept);

    // Once a match is over, Ctrl+N is its result's NEXT GAME: nothing to ask.
    ASSERT_TRUE(playUntil([gm] {
        return (gm->winDialog() && gm->winDialog()->isShowing) ||
               (gm->lossDialog() && gm->lossDialog()->isShowing);
    }));
    settle();
    key(platform::Key::NewMatch);
    settle();
    EXPECT_FALSE(gm->handles().newMatchDialog->isShowing);
    EXPECT_FALSE(gm->winDialog()->isShowing || gm->lossDialog()->isShowing);
    EXPECT_TRUE(engine().runFastUntil([gm] { return gm->match() && table_scene::dealt(gm); }, 60.0));
    EXPECT_EQ(gm->match()->plays().size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, Resume, ::testing::Values(GameManager::CUT_MODE, GameManager::HIDE_MODE),
                         [](const auto& info) {
                             return info.param == GameManager::CUT_MODE ? "Cut" : "Hide";
                         });

// A saved match that cannot go on is dropped with a warning; the player's chips and everything
// else in the store stay, and the title offers only a new match.
TEST_F(SavedMatchTable, ADamagedOneIsDroppedAndNothingElseIsLost) {
    GameManager* gm = start(GameManager::CUT_MODE, 5);
    ASSERT_TRUE(playUntil([gm] { return gm->match() && gm->match()->plays().size() >= 3; }));
    const std::string good = PrefsStore::instance().getString(SAVED_MATCH_KEY);
    ASSERT_FALSE(good.empty());
    const nlohmann::json doc = nlohmann::json::parse(good);

    auto edited = [&](const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json d = doc;
        edit(d);
        return d.dump();
    };
    // The first card played swapped for the next seat's: one its seat does not hold.
    auto badPlay = [&](nlohmann::json& d) {
        std::vector<nlohmann::json*> plays;
        for (nlohmann::json& e : d["events"])
            if (e.value("type", "") == "played") plays.push_back(&e);
        ASSERT_GE(plays.size(), 2u);
        (*plays[0])["card"] = (*plays[1])["card"];
    };
    const struct {
        const char* name;
        std::string text;
        const char* why;
    } cases[] = {
        {"not JSON", good.substr(0, good.size() / 2), "not JSON"},
        {"another version", edited([](nlohmann::json& d) { d["v"] = 99; }), "another version"},
        {"no events", edited([](nlohmann::json& d) { d["events"] = nlohmann::json::array(); }), "no events"},
        {"the player's seat a computer's",
         edited([](nlohmann::json& d) { d["setup"]["seats"][0]["person"] = false; }), "its setup"},
        {"an unknown level", edited([](nlohmann::json& d) { d["setup"]["seats"][1]["level"] = "Godlike"; }),
         "its setup"},
        {"a card its seat does not hold", edited(badPlay), ""},
        {"a stranger event", edited([](nlohmann::json& d) {
             d["events"].push_back({{"type", "Boom"}});
         }),
         "event"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        PrefsStore& store = PrefsStore::instance();
        store.open(mScratch->prefsPath());
        const std::string chips = store.getString(wallet::CHIPS_KEY, "none");
        store.setString("unrelated", "kept");
        store.setString(SAVED_MATCH_KEY, c.text);
        store.save();
        platform::LogCapture log;
        engine().loadSceneNow("TitleScene");
        engine().step(0.0);
        const std::vector<std::string> warned = log.withPrefix("saved match: cannot be resumed (");
        ASSERT_EQ(warned.size(), 1u);
        EXPECT_NE(warned[0].find(c.why), std::string::npos) << warned[0];
        EXPECT_FALSE(active("ContinueButton"));
        EXPECT_TRUE(active("PlayButton"));
        // Dropped from the disk as well, and the rest is there.
        store.open(mScratch->prefsPath());
        EXPECT_FALSE(store.hasKey(SAVED_MATCH_KEY));
        EXPECT_EQ(store.getString("unrelated", ""), "kept");
        EXPECT_EQ(store.getString(wallet::CHIPS_KEY, "none"), chips);
    }
}

// A match that was never begun, or one that ended, leaves nothing to continue.
TEST_F(SavedMatchTable, AFinishedMatchIsNotKept) {
    GameManager* gm = start(GameManager::HIDE_MODE, 3, true);
    ASSERT_TRUE(engine().runFastUntil([gm] { return gm->match() && gm->match()->over(); }, 900.0));
    ASSERT_TRUE(engine().runFastUntil([] { return !PrefsStore::instance().hasKey(SAVED_MATCH_KEY); }, 30.0));
    PrefsStore::instance().open(mScratch->prefsPath());
    EXPECT_FALSE(PrefsStore::instance().hasKey(SAVED_MATCH_KEY));
}

// Kept step by step (each event written once), the record is at every step the text of the whole
// record written at once, across the end of a match, the next one, a resume and a forfeit.
TEST_F(SavedMatchTable, TheRecordKeptStepByStepIsTheWholeRecord) {
    PrefsStore& store = PrefsStore::instance();
    match::DriverSetup setup;
    setup.seed = 5;
    for (match::SeatControl& s : setup.seats) s.person = false;
    match::Driver driver(setup);
    setup.seats[rules::YOU].person = true;  // as the desktop's table names it
    SavedMatch saved(store);
    // The match in play as the record should hold it: what the driver said since its first event.
    std::vector<match::Event> ours;
    bool between = true;
    auto begins = [](const match::Event& e) {
        const auto* c = std::get_if<match::Credited>(&e);
        return (c && c->reason == match::CreditReason::Gift) ||
               std::holds_alternative<match::FirstTurnDrawn>(e) || std::holds_alternative<match::Staked>(e) ||
               std::holds_alternative<match::Dealt>(e);
    };
    auto whole = [&] {
        nlohmann::json events = nlohmann::json::array();
        for (const match::Event& e : ours) events.push_back(match::toJson(e));
        nlohmann::json seats = nlohmann::json::array();
        for (const match::SeatControl& c : setup.seats)
            seats.push_back({{"person", c.person}, {"level", ai::levelName(c.level)}});
        const nlohmann::json doc{{"v", SAVED_MATCH_VERSION},
                                 {"setup",
                                  {{"mode", setup.mode == rules::TrumpMode::Cut ? "cut" : "hide"},
                                   {"seats", seats},
                                   {"seed", setup.seed},
                                   {"decisionSeed", setup.decisionSeed}}},
                                 {"events", events}};
        return doc.dump();
    };
    int steps = 0, matches = 0;
    bool resumed = false;
    // One step at a time, as the desktop's table takes them.
    while (matches < 2 && steps < 1000) {
        if (driver.waitingFor().kind == match::WaitKind::NextMatch) {
            driver.nextMatch();
            ++matches;
        }
        std::vector<match::Event> step;
        driver.step(step);
        ++steps;
        saved.record(setup, step);
        for (const match::Event& e : step) {
            if (between && !begins(e)) continue;
            if (between) ours.clear();
            between = false;
            ours.push_back(e);
            if (std::holds_alternative<match::MatchOver>(e)) between = true;
        }
        if (between) {
            EXPECT_FALSE(store.hasKey(SAVED_MATCH_KEY)) << "step " << steps;
            continue;
        }
        ASSERT_EQ(store.getString(SAVED_MATCH_KEY), whole()) << "step " << steps;
        // Half-way through the first match the record is carried on as a resumed table does.
        if (!resumed && ours.size() > 20) {
            resumed = true;
            saved.resumeWith(ours);
        }
    }
    EXPECT_TRUE(resumed);
    EXPECT_EQ(matches, 2);
    saved.forfeit();
    EXPECT_FALSE(store.hasKey(SAVED_MATCH_KEY));
}
