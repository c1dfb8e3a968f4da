// The computer levels at the real table: the seats play at the levels the player chose, the Master
// too (and a fresh player meets the classic table), the table names them, and the hint lifts the
// best level's card without playing it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ai/thinker.h"
#include "match/auto_player.h"
#include "match/local_table.h"
#include "match/scene_fixture.h"
#include "platform/keys.h"
#include "platform/tween.h"
#include "wallet/level_settings.h"

using platform::engine;
using platform::LogCapture;
using platform::SceneObject;

namespace {

class LevelsAtTheTable : public GameSceneTest {
  protected:
    void setLevels(const std::string& opponents, const std::string& partner) {
        auto& store = platform::PrefsStore::instance();
        store.setString(settings::LEVEL_OPPONENTS, opponents);
        store.setString(settings::LEVEL_PARTNER, partner);
        store.save();
    }
    // Plays the first match through with the automatic player in our seat.
    void playOneMatch(GameManager* gm) {
        auto* player = SceneObject::create("AutoPlayer")->addComponent<AutoPlayer>();
        player->mCloseDialogs = false;
        ASSERT_TRUE(runUntil([&] { return gm->match() && gm->match()->over(); }, 400.0))
            << "the match did not end";
    }
    // Frames go on until the hint's answer has come and been used, or dropped (the best level
    // thinks in real time on a thread of its own while the virtual clock runs).
    bool hintSettled(GameManager* gm) {
        return runUntil([&] { return !gm->hintThinker().busy(); }, 600.0);
    }
    // The one card of our hand that stands out of the line (none, or two: a fault).
    SceneObject* liftedCard(GameManager* gm) {
        const Player& you = gm->seat(0);
        const int n = static_cast<int>(you.mCards.size());
        SceneObject* lifted = nullptr;
        int count = 0;
        for (int k = 0; k < n; ++k) {
            SceneObject* card = you.mCards[static_cast<size_t>(k)];
            if (card->localPosition().y - gm->handSlot(k, n).y > 1.0f) {
                lifted = card;
                ++count;
            }
        }
        return count == 1 ? lifted : nullptr;
    }
};

// A hint's decision the test holds back: it waits until let go (then answers as the best level
// would) or until it is told to stop. Shared with the thinking thread, which may outlive the test's
// body until the table is gone.
struct HeldDecision {
    std::atomic<bool> go{false};
    std::atomic<int> started{0}, stopped{0}, answered{0};
    std::atomic<bool> onTheFrameThread{false};
    std::thread::id frameThread = std::this_thread::get_id();

    static std::shared_ptr<HeldDecision> install(ai::Thinker& thinker) {
        auto held = std::make_shared<HeldDecision>();
        thinker.setDecide([held](const ai::DecisionRequest& r, const std::atomic<bool>& stop) {
            ++held->started;
            // Thought over on the frame's own thread the table would stand still: answer at once
            // so the test fails instead of hanging.
            if (std::this_thread::get_id() == held->frameThread) {
                held->onTheFrameThread = true;
                return ai::decide(r);
            }
            while (!held->go && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (stop) {
                ++held->stopped;
                return rules::Card();
            }
            ++held->answered;
            return ai::decide(r);
        });
        return held;
    }
    // Waits (in real time, a few seconds at most) until `count` reaches n.
    static bool reaches(const std::atomic<int>& count, int n) {
        for (int i = 0; i < 5000 && count < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return count >= n;
    }
};

TEST_F(LevelsAtTheTable, SeatsPlayAtTheChosenLevels) {
    for (int mode : {GameManager::CUT_MODE, GameManager::HIDE_MODE}) {
        SCOPED_TRACE(mode);
        setLevels("Expert", "Master");
        LogCapture log;
        // Seed 2 gives the first turn to a computer seat in both modes, so a level hides the card.
        GameManager* gm = start(mode, 2);
        ASSERT_NE(gm, nullptr);
        playOneMatch(gm);
        EXPECT_EQ(gm->handles().levelText->text(), "Opponents: Expert  \u00b7  Partner: Master");
        EXPECT_TRUE(log.contains("levels: opponents Expert, partner Master"));
        int expert = 0, master = 0;
        for (const std::string& line : log.lines()) {
            expert +=
                line.rfind("Lily (Expert) plays ", 0) == 0 || line.rfind("Robert (Expert) plays ", 0) == 0;
            master += line.rfind("Thomas (Master) plays ", 0) == 0;
        }
        EXPECT_GT(expert, 6);
        EXPECT_GT(master, 3);
        // The classic rules' own lines are gone with them, and the model took every card.
        EXPECT_TRUE(log.withPrefix("pickLeadinCard").empty());
        EXPECT_TRUE(log.withPrefix("the match refused").empty());
        const int first = gm->match()->firstSeat();
        if (mode == GameManager::HIDE_MODE && first != 0) {
            EXPECT_TRUE(log.contains(gm->seat(first).mName +
                                     std::string(first == 2 ? " (Master)" : " (Expert)") + " hides a card"));
            EXPECT_TRUE(log.withPrefix("random card: ").empty());
        }
        TearDown();
        SetUp();
    }
}

TEST_F(LevelsAtTheTable, ANewPlayerMeetsTheClassicTable) {
    LogCapture log;
    GameManager* gm = start(GameManager::CUT_MODE, 4);
    playOneMatch(gm);
    EXPECT_EQ(gm->handles().levelText->text(), "Opponents: Classic  \u00b7  Partner: Classic");
    EXPECT_FALSE(log.withPrefix("pickBestProbableCard: ").empty());
    EXPECT_TRUE(log.withPrefix("levels: ").empty());
}

TEST_F(LevelsAtTheTable, HintLiftsTheBestLevelsCardAndPlaysNothing) {
    GameManager* gm = start(GameManager::CUT_MODE, 3);
    ASSERT_TRUE(runUntil([&] { return gm->hintAvailable(); }, 120.0));
    // Let the hand settle where it is laid out.
    engine().advance(1.0);
    const Player* you = &gm->seat(0);
    const size_t handBefore = you->mCards.size();
    const int trickBefore = gm->match()->trick().size;
    EXPECT_TRUE(gm->handles().hintButton->activeSelf());

    LogCapture log;
    platform::Keys::press(platform::Key::H);
    engine().step(1.0 / 60);
    ASSERT_TRUE(hintSettled(gm));
    engine().advance(0.5);
    EXPECT_EQ(you->mCards.size(), handBefore) << "the hint played a card";
    EXPECT_EQ(gm->match()->trick().size, trickBefore);
    EXPECT_TRUE(gm->hintAvailable()) << "still our turn";
    ASSERT_EQ(log.withPrefix("hint: ").size(), 1u);

    // Exactly one card stands out of the line, and it is one we may play.
    const int n = static_cast<int>(you->mCards.size());
    SceneObject* lifted = nullptr;
    for (int k = 0; k < n; ++k) {
        SceneObject* card = you->mCards[static_cast<size_t>(k)];
        const float rise = card->localPosition().y - gm->handSlot(k, n).y;
        if (rise > 1.0f) {
            EXPECT_EQ(lifted, nullptr) << "two cards lifted";
            lifted = card;
            EXPECT_NEAR(rise, 34.0f, 0.5f);
        } else {
            EXPECT_NEAR(rise, 0.0f, 0.5f);
        }
    }
    ASSERT_NE(lifted, nullptr);
    EXPECT_EQ(log.withPrefix("hint: ").front(), "hint: " + lifted->name());
    EXPECT_TRUE(gm->match()->legalCards(0).contains(Player::getCardComponent(lifted)->value()));

    // The button asks the same; the card stays up. Playing it goes on as any tap does.
    log.clear();
    ASSERT_TRUE(platform::Input::tapObject("HintButton"));
    engine().step(1.0 / 60);
    ASSERT_TRUE(hintSettled(gm));
    EXPECT_EQ(log.withPrefix("hint: "), std::vector<std::string>{"hint: " + lifted->name()});
    gm->onCardClicked(lifted);
    EXPECT_EQ(you->mCards.size(), handBefore - 1);
    engine().step(1.0 / 60);
    EXPECT_FALSE(gm->handles().hintButton->activeSelf()) << "no hint off our turn";
    platform::Keys::press(platform::Key::H);
    log.clear();
    engine().step(1.0 / 60);
    EXPECT_TRUE(log.withPrefix("hint: ").empty());
}

// H lifts the hinted card and moves the keyboard's ring onto it: Enter then plays that card, not
// the one the ring was on before (which it used to).
TEST_F(LevelsAtTheTable, HThenEnterPlaysTheHintedCard) {
    GameManager* gm = start(GameManager::CUT_MODE, 3);
    ASSERT_TRUE(runUntil([&] { return gm->hintAvailable() && gm->keyCards().size() >= 3; }, 300.0));
    engine().advance(1.0);
    auto key = [](platform::Key k) {
        platform::Keys::press(k);
        engine().step(1.0 / 60);
    };
    LogCapture log;
    key(platform::Key::H);
    ASSERT_TRUE(hintSettled(gm));
    ASSERT_EQ(log.withPrefix("hint: ").size(), 1u);
    const std::string hinted = log.withPrefix("hint: ").front().substr(6);
    // Walk the ring elsewhere first, then ask again: the ring comes back to the hint.
    key(platform::Key::Right);
    key(platform::Key::Right);
    if (gm->focusedCard() && gm->focusedCard()->name() == hinted) key(platform::Key::Left);
    ASSERT_NE(gm->focusedCard()->name(), hinted);
    key(platform::Key::H);
    ASSERT_TRUE(hintSettled(gm));
    ASSERT_NE(gm->focusedCard(), nullptr);
    EXPECT_EQ(gm->focusedCard()->name(), hinted) << "the ring is on the hinted card";
    key(platform::Key::Enter);
    ASSERT_FALSE(gm->match()->plays().empty());
    EXPECT_EQ(gm->cards().object(gm->match()->plays()[gm->match()->plays().size() - 1].card)->name(), hinted)
        << "Enter played the hinted card";
}

// The hint is thought over on a thread of its own: the frames go on meanwhile (and the loop keeps
// looking for the answer instead of resting), and the card lifted when the answer comes is the one
// the best level plays in our place.
TEST_F(LevelsAtTheTable, TheHintIsThoughtOverWhileTheFramesGoOn) {
    GameManager* gm = start(GameManager::CUT_MODE, 3);
    ASSERT_TRUE(runUntil([&] { return gm->hintAvailable(); }, 120.0));
    engine().advance(1.0);
    auto* local = dynamic_cast<LocalTable*>(gm->link());
    ASSERT_NE(local, nullptr);
    const rules::Card best = local->driver().adviceFor(rules::YOU, ai::BEST_LEVEL);
    ASSERT_TRUE(best.valid());
    auto held = HeldDecision::install(gm->hintThinker());

    LogCapture log;
    platform::Keys::press(platform::Key::H);
    const double asked = engine().time();
    engine().step(1.0 / 60);
    ASSERT_TRUE(HeldDecision::reaches(held->started, 1));
    engine().advance(2.0);
    EXPECT_FALSE(held->onTheFrameThread) << "the hint was thought over on the frame's thread";
    EXPECT_GE(engine().time() - asked, 2.0);
    EXPECT_TRUE(gm->hintThinker().busy());
    EXPECT_TRUE(engine().externalPending()) << "a resting loop would not look for the answer";
    EXPECT_EQ(liftedCard(gm), nullptr);
    EXPECT_TRUE(log.withPrefix("hint").empty());

    held->go = true;
    ASSERT_TRUE(hintSettled(gm));
    engine().advance(0.5);
    EXPECT_EQ(held->answered, 1);
    SceneObject* lifted = liftedCard(gm);
    ASSERT_NE(lifted, nullptr);
    EXPECT_EQ(Player::getCardComponent(lifted)->value(), best);
    EXPECT_EQ(log.withPrefix("hint"), std::vector<std::string>{"hint: " + lifted->name()});
    EXPECT_EQ(gm->focusedCard(), lifted);
    engine().step(1.0 / 60);
    EXPECT_FALSE(engine().externalPending()) << "the loop may rest again";
}

// Asked again while it thinks, the question before is told to stop and only the last one's card
// is lifted; a card played meanwhile drops the question (nothing is lifted, the next turn's hint
// works as ever).
TEST_F(LevelsAtTheTable, AHintAskedAgainOrOvertakenByAPlayIsDropped) {
    GameManager* gm = start(GameManager::CUT_MODE, 3);
    ASSERT_TRUE(runUntil([&] { return gm->hintAvailable(); }, 120.0));
    engine().advance(1.0);
    auto held = HeldDecision::install(gm->hintThinker());
    LogCapture log;
    platform::Keys::press(platform::Key::H);
    engine().step(1.0 / 60);
    ASSERT_TRUE(HeldDecision::reaches(held->started, 1));
    ASSERT_TRUE(platform::Input::tapObject("HintButton"));
    engine().step(1.0 / 60);
    ASSERT_TRUE(HeldDecision::reaches(held->stopped, 1)) << "the first question goes on";
    ASSERT_TRUE(HeldDecision::reaches(held->started, 2));
    held->go = true;
    ASSERT_TRUE(hintSettled(gm));
    engine().advance(0.5);
    EXPECT_EQ(held->answered, 1);
    SceneObject* lifted = liftedCard(gm);
    ASSERT_NE(lifted, nullptr);
    EXPECT_EQ(log.withPrefix("hint"), std::vector<std::string>{"hint: " + lifted->name()});

    // Our next turn: a card played while the hint thinks.
    gm->onCardClicked(lifted);
    ASSERT_TRUE(runUntil([&] { return gm->hintAvailable(); }, 120.0));
    engine().advance(1.0);
    held = HeldDecision::install(gm->hintThinker());
    log.clear();
    platform::Keys::press(platform::Key::H);
    engine().step(1.0 / 60);
    ASSERT_TRUE(HeldDecision::reaches(held->started, 1));
    const std::vector<SceneObject*> playable = gm->keyCards();
    ASSERT_FALSE(playable.empty());
    const size_t plays = gm->match()->plays().size();
    gm->onCardClicked(playable.back());
    ASSERT_EQ(gm->match()->plays().size(), plays + 1) << "the card was not played";
    engine().step(1.0 / 60);
    EXPECT_TRUE(HeldDecision::reaches(held->stopped, 1)) << "the question outlived its position";
    EXPECT_EQ(log.withPrefix("hint"), std::vector<std::string>{"hint dropped: the table went on"});
    held->go = true;
    engine().advance(1.0);
    EXPECT_FALSE(gm->hintThinker().busy());
    EXPECT_EQ(held->answered, 0);

    // The next turn's hint comes from the best level again.
    gm->hintThinker().setDecide(nullptr);
    ASSERT_TRUE(runUntil([&] { return gm->hintAvailable(); }, 120.0));
    engine().advance(1.0);
    log.clear();
    platform::Keys::press(platform::Key::H);
    engine().step(1.0 / 60);
    ASSERT_TRUE(hintSettled(gm));
    engine().advance(0.5);
    ASSERT_NE(liftedCard(gm), nullptr);
    EXPECT_EQ(log.withPrefix("hint"), std::vector<std::string>{"hint: " + liftedCard(gm)->name()});
}

// The table left while the hint thinks: the question is told to stop and its thread is gone with
// the table; nothing is lifted and the next scene runs on.
TEST_F(LevelsAtTheTable, LeavingTheTableWhileTheHintThinksStopsIt) {
    engine().registerScene("TitleScene", [] { SceneObject::create("TitleRoot"); });
    GameManager* gm = start(GameManager::CUT_MODE, 3);
    ASSERT_TRUE(runUntil([&] { return gm->hintAvailable(); }, 120.0));
    auto held = HeldDecision::install(gm->hintThinker());
    LogCapture log;
    platform::Keys::press(platform::Key::H);
    engine().step(1.0 / 60);
    ASSERT_TRUE(HeldDecision::reaches(held->started, 1));
    engine().loadSceneNow("TitleScene");
    engine().step(1.0 / 60);
    EXPECT_EQ(GameManager::current, nullptr);
    // The table's end waited for its thinking to stop: no decision runs for a table that is gone.
    EXPECT_EQ(held->stopped, 1);
    held->go = true;
    engine().advance(1.0);
    EXPECT_EQ(held->answered, 0);
    EXPECT_EQ(engine().activeScene(), "TitleScene");
    EXPECT_FALSE(engine().externalPending());
    EXPECT_TRUE(log.withPrefix("hint:").empty());
}

TEST(LevelSettings, DamagedEntriesReadAsClassicWithAWarning) {
    ScratchStore scratch("levels");
    auto& store = platform::PrefsStore::instance();
    EXPECT_EQ(settings::loadLevels(), settings::Levels{});
    store.setString(settings::LEVEL_OPPONENTS, "Grandmaster");
    store.setInt(settings::LEVEL_PARTNER, 3);
    LogCapture log;
    const settings::Levels l = settings::loadLevels(true);
    EXPECT_EQ(l.opponents, "Classic");
    EXPECT_EQ(l.partner, "Classic");
    EXPECT_TRUE(
        log.contains("settings: stored level_opponents is 'Grandmaster', not Classic, Strong, Expert or "
                     "Master; using Classic"));
    EXPECT_TRUE(
        log.contains("settings: stored level_partner is the number 3, not Classic, Strong, Expert or Master; "
                     "using Classic"));
    // Chosen again, both are stored and read back; the store file holds them.
    ASSERT_TRUE(settings::saveLevels({"Strong", "Expert"}));
    store.open(store.path());
    EXPECT_EQ(settings::loadLevels(), (settings::Levels{"Strong", "Expert"}));
    EXPECT_EQ(settings::stepLevel("Classic", 1), "Strong");
    EXPECT_EQ(settings::stepLevel("Expert", 1), "Master");
    EXPECT_EQ(settings::stepLevel("Master", 1), "Master");
    EXPECT_EQ(settings::stepLevel("Strong", -1), "Classic");
    // The names offered are the names the computer player knows.
    for (const std::string& name : settings::levelNames())
        EXPECT_TRUE(ai::parseLevel(name).has_value()) << name;
}

}  // namespace
