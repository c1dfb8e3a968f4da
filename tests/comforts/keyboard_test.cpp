// The table with the keyboard, through the real game scene on the virtual clock: the ring over the
// playable cards, playing and hiding by key, the dialogs' buttons, the last trick; and a whole
// match played with keys alone through the program.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/app.h"
#include "app/art_sprites.h"
#include "app/options.h"
#include "cards/constants.h"
#include "cards/run_session.h"
#include "match/auto_player.h"
#include "match/game_manager.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/log.h"
#include "platform/render_sdl.h"
#include "scenes/title_scene.h"
#include "screens/dialogs.h"
#include "screens/last_trick_view.h"
#include "support/scratch_store.h"
#include "table_fixture.h"

namespace {

using platform::engine;
using platform::Key;
using platform::Keys;
using platform::SceneObject;

class Keyboard : public TableFixture {
  protected:
    static bool yourTurn(GameManager* gm) { return !gm->keyCards().empty(); }
    static SceneObject* ring() { return engine().findObject("CardFocusRing", true); }
};

TEST_F(Keyboard, ArrowsMoveARingOverThePlayableCardsAndEnterPlaysIt) {
    GameManager* gm = start(GameManager::CUT_MODE, 5);
    // A turn with a led suit, so that not every card may be played.
    ASSERT_TRUE(engine().runFastUntil(
        [&] { return yourTurn(gm) && gm->keyCards().size() < gm->seat(0).mCards.size(); }, 300.0));
    const std::vector<SceneObject*> playable = gm->keyCards();
    EXPECT_EQ(ring(), nullptr) << "no ring before a key is used";
    key(Key::Right);
    ASSERT_NE(ring(), nullptr);
    EXPECT_TRUE(ring()->activeInHierarchy());
    EXPECT_EQ(gm->focusedCard(), playable.front());
    EXPECT_EQ(ring()->worldPosition(), playable.front()->worldPosition()) << "the ring sits on the card";
    shot("keyboard_ring");
    for (size_t i = 0; i + 1 < playable.size() + 2; ++i) key(Key::Right);  // past the end it stays
    EXPECT_EQ(gm->focusedCard(), playable.back());
    key(Key::Left);
    SceneObject* chosen = gm->focusedCard();
    ASSERT_NE(chosen, nullptr);
    EXPECT_NE(std::find(playable.begin(), playable.end(), chosen), playable.end()) << "only playable cards";

    platform::LogCapture log;
    const std::string name = chosen->name();
    key(Key::Enter);
    EXPECT_TRUE(log.contains("discardCard: card: " + name));
    EXPECT_EQ(gm->yourMove(), GameManager::YourMove::None) << "played";
    EXPECT_FALSE(ring()->activeInHierarchy()) << "the ring does not fly off with the card";

    // On the next turn the ring is back on a card that may be played, and Space plays too.
    ASSERT_TRUE(engine().runFastUntil([&] { return yourTurn(gm); }, 60.0));
    key(Key::Left);
    ASSERT_NE(gm->focusedCard(), nullptr);
    const std::string next = gm->focusedCard()->name();
    key(Key::Space);
    EXPECT_TRUE(log.contains("discardCard: card: " + next));
}

TEST_F(Keyboard, TheCardToHideIsChosenAndHiddenByKey) {
    GameManager* gm = startWhereWeLead();
    ASSERT_NE(gm, nullptr);
    ASSERT_TRUE(engine().runFastUntil(
        [&] { return yourTurn(gm) && gm->currentMode() == GameManager::CHOOSE_MODE; }, 30.0));
    EXPECT_EQ(gm->keyCards().size(), 13u) << "any card may be hidden";
    platform::LogCapture log;
    key(Key::Enter);  // the first Enter shows the ring
    key(Key::Right);
    const std::string name = gm->focusedCard()->name();
    key(Key::Enter);
    EXPECT_EQ(log.withPrefix("hideCard: ").size(), 1u);
    EXPECT_FALSE(gm->match()->hideDue());
    EXPECT_EQ(gm->match()->hiddenOwner(), rules::YOU);
    EXPECT_EQ(gm->seat(0).mHiddenCard->name(), name);
}

TEST_F(Keyboard, PressingYourHiddenCardShowsItWhileThePressLasts) {
    GameManager* gm = startWhereWeLead();
    ASSERT_NE(gm, nullptr);
    ASSERT_TRUE(engine().runFastUntil([&] { return yourTurn(gm); }, 30.0));
    key(Key::Enter);
    key(Key::Enter);  // hides the first card
    ASSERT_EQ(gm->match()->hiddenOwner(), rules::YOU);
    engine().advanceFast(1.0);
    SceneObject* card = gm->seat(0).mHiddenCard;
    SceneObject* peek = engine().findObject("HiddenCardPeek", true);
    ASSERT_TRUE(peek && peek->activeInHierarchy());
    auto faceUp = [&] { return card->findChild("cardFace")->activeSelf(); };
    EXPECT_FALSE(faceUp()) << "it lies face down";

    const glm::vec2 at = platform::Input::toDesign(card, {0, 0});
    const size_t hand = gm->seat(0).mCards.size();
    platform::Input::pointerDown(at);
    engine().step(FRAME);
    EXPECT_TRUE(faceUp()) << "shown while pressed";
    EXPECT_GT(card->localScale().x, 0.5f) << "large enough to read";
    shot("hidden_peek");
    engine().step(FRAME);
    EXPECT_TRUE(faceUp());
    platform::Input::pointerUp(at + glm::vec2(200, 0));  // let go anywhere
    engine().step(FRAME);
    EXPECT_FALSE(faceUp()) << "and face down again";
    EXPECT_NEAR(card->localScale().x, 0.3f, 1e-6);
    EXPECT_EQ(platform::Input::toDesign(card, {0, 0}), at) << "back where it lay";
    EXPECT_EQ(gm->seat(0).mCards.size(), hand) << "a press plays nothing";
    EXPECT_TRUE(gm->match()->cardHidden());
}

TEST_F(Keyboard, DialogButtonsAnswerToEnterAndTheArrows) {
    GameManager* gm = start(GameManager::CUT_MODE, 5);
    ASSERT_TRUE(engine().runFastUntil([&] { return yourTurn(gm); }, 300.0));
    back();
    ASSERT_TRUE(gm->quitDialog()->isShowing);
    platform::LogCapture log;
    key(Key::Enter);  // staying is what Enter does
    EXPECT_FALSE(gm->quitDialog()->isShowing);
    EXPECT_EQ(log.count("quitGame"), 0);
    EXPECT_TRUE(yourTurn(gm)) << "and the keys went no further";

    back();
    engine().step(FRAME);  // the ring shows where Enter would go at once: No
    SceneObject* focus = engine().findObject("KeyFocusRing", true);
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus->activeInHierarchy());
    EXPECT_EQ(focus->localPosition(), engine().findObject("QuitNo", true)->localPosition());
    key(Key::Left);
    EXPECT_EQ(focus->localPosition(), engine().findObject("QuitYes", true)->localPosition());
    key(Key::Left);  // stays on Yes
    key(Key::Enter);
    EXPECT_EQ(log.count("quitGame"), 1);
}

TEST_F(Keyboard, LShowsTheTrickBeforeUntilTheNextKey) {
    GameManager* gm = start(GameManager::CUT_MODE, 5);
    // Our seat plays itself for two tricks, then waits for us.
    SceneObject* player = SceneObject::create("AutoPlayer");
    player->addComponent<AutoPlayer>();
    ASSERT_TRUE(
        engine().runFastUntil([&] { return gm->match() && gm->match()->tricksPlayed() >= 2; }, 300.0));
    player->destroy();
    ASSERT_TRUE(engine().runFastUntil([&] { return yourTurn(gm); }, 60.0));
    const rules::MatchState* m = gm->match();
    const int last = m->tricksPlayed() - 1;
    key(Key::L);
    ASSERT_TRUE(gm->handles().lastTrickView->isShowing());
    // The four cards of the last trick taken, each where its seat sits, and who took it.
    for (int i = 0; i < 4; ++i) {
        const rules::Play p = m->plays()[last * 4 + i];
        SceneObject* card = engine().findObject("LastTrickCard" + std::to_string(p.seat), true);
        ASSERT_TRUE(card->activeInHierarchy());
        const std::string rank = card->findChild("Rank")->getComponent<platform::Text>()->text();
        const std::string face = p.card.rank() == 14   ? "A"
                                 : p.card.rank() == 13 ? "K"
                                 : p.card.rank() == 12 ? "Q"
                                 : p.card.rank() == 11 ? "J"
                                                       : std::to_string(p.card.rank());
        EXPECT_EQ(rank, face) << "seat " << p.seat;
    }
    auto t = LastTrick::of(m->plays(), m->trump());
    ASSERT_TRUE(t);
    const std::string caption =
        engine().findObject("LastTrickCaption", true)->getComponent<platform::Text>()->text();
    EXPECT_EQ(caption.rfind(gm->seat(t->winner).mName + " took it", 0), 0u) << caption;
    shot("last_trick");

    const size_t cards = gm->seat(0).mCards.size();
    key(Key::Enter);  // closes the view, plays nothing
    EXPECT_FALSE(gm->handles().lastTrickView->isShowing());
    EXPECT_EQ(gm->seat(0).mCards.size(), cards);

    // The trick pile opens it too; the back key only puts it away.
    ASSERT_TRUE(platform::Input::tapObject(m->tricks(rules::OURS) > 0 ? "OurTrickPile" : "TheirTrickPile"));
    engine().step(FRAME);
    EXPECT_TRUE(gm->handles().lastTrickView->isShowing());
    back();
    EXPECT_FALSE(gm->handles().lastTrickView->isShowing());
    EXPECT_FALSE(gm->quitDialog()->isShowing);
}

TEST_F(Keyboard, TheTitleStartsAMatchByKey) {
    engine().loadSceneNow(TITLE_SCENE);
    engine().step(0.0);
    key(Key::Enter);  // Play
    auto* mode = engine().findComponent<Kx_ChooseModeDialog>(true);
    ASSERT_TRUE(mode && mode->isShowing);
    engine().advanceFast(0.5);
    key(Key::Right);  // the ring shows on CUT MODE
    key(Key::Right);  // and moves to HIDE MODE
    key(Key::Enter);
    engine().step(FRAME);
    EXPECT_EQ(engine().activeScene(), "GameScene");
    EXPECT_EQ(Kx_RunSession::gameMode(), GameManager::HIDE_MODE);
}

TEST(KeyboardProgram, AWholeMatchIsPlayedWithKeysAlone) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("mindi_keys_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "settings.json") << R"({"ads": {}})";
    {
        // Enter, again and again: it shows the ring, plays the card under it, and starts the
        // next match from the result.
        std::ofstream steps(dir / "steps.txt");
        steps << "wait 1\n";
        for (int i = 0; i < 160; ++i) steps << "key Enter\nwait 0.6\nkey Right\nwait 0.4\n";
        steps << "quit\n";
    }
    app::ParseResult parsed = app::parseOptions(
        std::vector<std::string>{"--data-dir", (dir / "data").string(), "--headless", "--scene", "GameScene",
                                 "--mode", "hide", "--seed", "3", "--script", (dir / "steps.txt").string()});
    ASSERT_TRUE(parsed.run);
    std::ostringstream out, err;
    ASSERT_EQ(app::runApp(parsed.options, out, err), 0) << err.str();
    std::ifstream in(dir / "data" / "mindi.log");
    std::stringstream log;
    log << in.rdbuf();
    const std::string text = log.str();
    EXPECT_NE(text.find("showScoreCard"), std::string::npos) << "a match was played to its end";
    EXPECT_NE(text.find("createNewGame"), std::string::npos) << "and the next one started from the result";
    fs::remove_all(dir);
}

}  // namespace
