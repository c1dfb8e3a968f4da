// The computer levels at the real table: the seats play at the levels the player chose, the Master
// too (and a fresh player meets the classic table), the table names them, and the hint lifts the
// best level's card without playing it.
#include <gtest/gtest.h>

#include "match/auto_player.h"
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
    ASSERT_EQ(log.withPrefix("hint: ").size(), 1u);
    const std::string hinted = log.withPrefix("hint: ").front().substr(6);
    // Walk the ring elsewhere first, then ask again: the ring comes back to the hint.
    key(platform::Key::Right);
    key(platform::Key::Right);
    if (gm->focusedCard() && gm->focusedCard()->name() == hinted) key(platform::Key::Left);
    ASSERT_NE(gm->focusedCard()->name(), hinted);
    key(platform::Key::H);
    ASSERT_NE(gm->focusedCard(), nullptr);
    EXPECT_EQ(gm->focusedCard()->name(), hinted) << "the ring is on the hinted card";
    key(platform::Key::Enter);
    ASSERT_FALSE(gm->match()->plays().empty());
    EXPECT_EQ(gm->cards().object(gm->match()->plays()[gm->match()->plays().size() - 1].card)->name(), hinted)
        << "Enter played the hinted card";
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
