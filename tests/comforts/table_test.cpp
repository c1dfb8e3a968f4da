// The table's comforts through the real game scene on the virtual clock: the "Your turn" label,
// the result dialog's chips and Menu, the statistics a finished match leaves, and the mouse over
// the hand (a card that may be played lifts under it, and can be carried onto the table), and the
// notes of a profile's first match.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/art_sprites.h"
#include "cards/constants.h"
#include "match/auto_player.h"
#include "match/game_manager.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render_sdl.h"
#include "platform/sprite.h"
#include "scenes/title_scene.h"
#include "screens/first_match_notes.h"
#include "screens/last_trick_view.h"
#include "screens/result_dialogs.h"
#include "support/scratch_store.h"
#include "table_fixture.h"
#include "wallet/first_match_notes.h"
#include "wallet/settings.h"
#include "wallet/stats.h"

namespace {

using platform::engine;

class Table : public TableFixture {
  protected:
    bool resultShowing(GameManager* gm) const {
        return (gm->winDialog() && gm->winDialog()->isShowing) ||
               (gm->lossDialog() && gm->lossDialog()->isShowing);
    }
};

TEST_F(Table, YourTurnIsSaidBesideTheGlowAndOnlyThen) {
    GameManager* gm = start(GameManager::CUT_MODE, 5, true);
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->handles().seats[0].turnGlow->activeSelf(); }, 120.0));
    EXPECT_TRUE(active("YourTurnLabel"));
    EXPECT_EQ(text("YourTurnLabel"), "Your turn");
    shot("your_turn");
    ASSERT_TRUE(engine().runFastUntil([&] { return !gm->handles().seats[0].turnGlow->activeSelf(); }, 30.0));
    EXPECT_FALSE(active("YourTurnLabel"));
}

TEST_F(Table, TheResultSaysWhatChipsMovedAndItsMenuLeavesWithoutAStake) {
    GameManager* gm = start(GameManager::CUT_MODE, 5, true);
    ASSERT_TRUE(engine().runFastUntil([&] { return resultShowing(gm); }, 600.0));
    engine().advanceFast(1.0);
    const bool won = gm->winDialog()->isShowing;
    const std::string prefix = won ? "Win" : "Loss";
    EXPECT_EQ(text(prefix + "ChipsMoved"), won ? "\u2212500 stake   +1,000 win" : "\u2212500 stake");
    EXPECT_TRUE(active(prefix + "Menu"));
    EXPECT_TRUE(active(prefix + "Close")) << "the next game's button stays";
    EXPECT_TRUE(active(prefix + "Reward"));
    shot(won ? "result_win" : "result_loss");

    // The match counts in the statistics as soon as it is decided.
    stats::Stats s = stats::load();
    EXPECT_EQ(s.cut.matches, 1);
    EXPECT_EQ(s.cut.wins, won ? 1 : 0);
    EXPECT_EQ(s.tens, gm->match()->tens(rules::OURS));

    const std::string chips = platform::PrefsStore::instance().getString("chips");
    platform::LogCapture log;
    ASSERT_TRUE(platform::Input::tapObject(prefix + "Menu"));
    engine().step(FRAME);
    engine().advanceFast(1.0);
    engine().step(FRAME);
    EXPECT_EQ(engine().activeScene(), TITLE_SCENE);
    EXPECT_TRUE(log.withPrefix("placeYourChips").empty()) << "no stake for a next match";
    EXPECT_EQ(log.count("createNewGame"), 0);
    EXPECT_EQ(platform::PrefsStore::instance().getString("chips"), chips);
}

// Whichever picture the player chose, no computer seat wears it, and the four seats' pictures
// differ (the partner's used to be the player's own when the player chose the third).
TEST_F(Table, NoSeatWearsThePlayersOwnPicture) {
    for (int i = 1; i <= 6; ++i) {
        const std::string name = "Pick0" + std::to_string(i);
        if (!platform::Sprites::has(name))
            platform::Sprites::add(platform::Sprites::make(name, 1, 1, {0, 0, 0, 255}));
    }
    auto picture = [](const char* seat) {
        return engine()
            .findObject(seat)
            ->findChild("profileMask/profile")
            ->getComponent<platform::Image>()
            ->mSprite;
    };
    for (int chosen = 0; chosen < 6; ++chosen) {
        fresh();
        platform::PrefsStore::instance().setInt("profile", chosen);
        start(GameManager::CUT_MODE, 5);
        const platform::SpritePtr yours = platform::Sprites::get("Pick0" + std::to_string(chosen + 1));
        const char* seats[] = {"YourBase", "LeftPlayer", "TopPlayer", "RightPlayer"};
        EXPECT_EQ(picture("YourBase"), yours) << chosen;
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b)
                EXPECT_NE(picture(seats[a]), picture(seats[b]))
                    << "picture " << chosen << ": " << seats[a] << ", " << seats[b];
    }
}

// A seat's glow says it is to play: once its card is down the glow is gone, whoever the seat is,
// until the next seat's lights (it used to stay on a computer seat until then).
TEST_F(Table, NoGlowStaysOnASeatThatHasPlayed) {
    GameManager* gm = start(GameManager::CUT_MODE, 5, true);
    ASSERT_TRUE(engine().runFastUntil([&] { return table_scene::dealt(gm); }, 60.0));
    const platform::SceneObject* glows[] = {gm->handles().seats[0].turnGlow, gm->handles().seats[1].turnGlow,
                                            gm->handles().seats[2].turnGlow, gm->handles().seats[3].turnGlow};
    size_t seen = 0;
    int checked = 0;
    while (gm->match() && !gm->match()->over() && checked < 40) {
        engine().step(FRAME);
        const size_t plays = gm->match()->plays().size();
        if (plays == seen) continue;
        seen = plays;
        const rules::Seat who = gm->match()->plays()[plays - 1].seat;
        EXPECT_FALSE(glows[who]->activeSelf()) << "seat " << who << " after play " << plays;
        ++checked;
    }
    EXPECT_EQ(checked, 40);
}

// While a finished trick shows, its winning card is ringed and its winner named; the player's
// pause keeps it there: as the table always paced it (the default), a second more, or until a tap
// or a key.
TEST_F(Table, TheFinishedTrickShowsItsWinnerForThePlayersPause) {
    struct Case {
        settings::TrickPause pause;
        double shown;  // seconds the trick stays marked, when it does not wait for the player
    };
    const Case cases[] = {{settings::TrickPause::AsNow, 0.5}, {settings::TrickPause::OneSecond, 1.5}};
    for (const Case& c : cases) {
        fresh();
        settings::Settings s;
        s.trickPause = c.pause;
        settings::save(s);
        GameManager* gm = start(GameManager::CUT_MODE, 5, true);
        mPlayer->mCloseDialogs = false;
        ASSERT_TRUE(engine().runFastUntil([&] { return active("TrickWinner"); }, 120.0));
        const double from = engine().time();
        const rules::MatchState* m = gm->match();
        ASSERT_GE(m->plays().size(), 4u);
        // The last complete trick is the one shown.
        const int tricks = m->tricksPlayed();
        ASSERT_EQ(tricks, 1);
        const std::optional<LastTrick> last = LastTrick::of(m->plays(), m->trump());
        ASSERT_TRUE(last);
        const rules::Seat winner = last->winner;
        EXPECT_EQ(text("TrickWinnerText").find(gm->seat(winner).mName), 0u) << text("TrickWinnerText");
        platform::SceneObject* ring = engine().findObject("WinningCardRing");
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(ring->activeInHierarchy());
        const Card* card = ring->parent()->getComponent<Card>();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->mPlayerID, winner) << "on the winner's card";
        EXPECT_FALSE(active("TrickWinnerGoOn"));
        if (c.pause == settings::TrickPause::OneSecond) {
            engine().advance(0.45);  // the fourth card has landed
            shot("trick_pause");
        }
        ASSERT_TRUE(engine().runFastUntil([&] { return !active("TrickWinner"); }, 10.0));
        EXPECT_NEAR(engine().time() - from, c.shown, 0.05) << static_cast<int>(c.pause);
        EXPECT_FALSE(ring->activeSelf()) << "the ring goes before the cards fly";
    }
}

TEST_F(Table, APauseUntilATapWaitsForATapOrAKey) {
    settings::Settings s;
    s.trickPause = settings::TrickPause::UntilTap;
    settings::save(s);
    GameManager* gm = start(GameManager::CUT_MODE, 5);
    // We play our own cards here (the first we may), and look at each finished trick.
    auto untilPausedOrOurTurn = [&] {
        return engine().runFastUntil(
            [&] { return gm->waitingToGoOn() || gm->yourMove() == GameManager::YourMove::Play; }, 120.0);
    };
    for (int trick = 0; trick < 2;) {
        ASSERT_TRUE(untilPausedOrOurTurn());
        if (!gm->waitingToGoOn()) {
            gm->onCardClicked(gm->keyCards().front());
            engine().step(FRAME);
            continue;
        }
        EXPECT_TRUE(active("TrickWinnerGoOn"));
        EXPECT_EQ(text("TrickWinnerGoOn"), "Tap or press a key to go on");
        const size_t plays = gm->match()->plays().size();
        engine().advance(5.0);
        EXPECT_TRUE(gm->waitingToGoOn()) << "it waits";
        EXPECT_TRUE(active("TrickWinner"));
        EXPECT_EQ(gm->match()->plays().size(), plays) << "and nothing is played meanwhile";
        if (trick == 0) {
            platform::Input::tap({-300, 150});  // anywhere
            engine().step(FRAME);
        } else {
            key(platform::Key::Space);
        }
        EXPECT_FALSE(gm->waitingToGoOn());
        ASSERT_TRUE(engine().runFastUntil([&] { return !active("TrickWinner"); }, 2.0));
        ++trick;
    }
    // The seat that plays itself goes on by itself, as it closes a dialog.
    auto* player = platform::SceneObject::create("AutoPlayer");
    player->addComponent<AutoPlayer>()->mCloseDialogs = false;
    ASSERT_TRUE(engine().runFastUntil([&] { return gm->match()->tricksPlayed() >= 4; }, 120.0));
}

// The trump is said when it is settled: a banner when a seat cuts (CUT MODE) or the hidden card
// is turned (HIDE MODE), and before that in HIDE MODE a "Trump: hidden" badge.
TEST_F(Table, TheTrumpIsSaidWhenItIsSettled) {
    const char* suits[] = {"diamonds", "clubs", "hearts", "spades"};  // by rules::Suit
    {
        GameManager* gm = start(GameManager::CUT_MODE, 5, true);
        mPlayer->mCloseDialogs = false;
        ASSERT_TRUE(engine().runFastUntil(
            [&] { return gm->match() && gm->match()->trump() != rules::Suit::None; }, 600.0));
        engine().step(FRAME);
        // The card that cut: the first of the match off the led suit.
        const rules::PlayLog& plays = gm->match()->plays();
        rules::Seat cutter = rules::NO_SEAT;
        for (size_t i = 0; i < static_cast<size_t>(plays.size()) && cutter == rules::NO_SEAT; ++i)
            if (i % 4 != 0 && plays[i].card.suit() != plays[i - i % 4].card.suit()) cutter = plays[i].seat;
        ASSERT_NE(cutter, rules::NO_SEAT);
        const std::string suit = suits[static_cast<int>(gm->match()->trump())];
        EXPECT_EQ(text("BannerText"), gm->seat(cutter).mName + " cannot follow: " + suit + " are trump");
        EXPECT_FALSE(active("TrumpHiddenBadge")) << "no badge in CUT MODE";
        shot("trump_banner");
    }
    fresh();
    GameManager* gm = start(GameManager::HIDE_MODE, 5, true);
    mPlayer->mCloseDialogs = false;
    ASSERT_TRUE(engine().runFastUntil([&] { return active("TrumpHiddenBadge"); }, 60.0));
    EXPECT_EQ(text("TrumpHiddenText"), "Trump: hidden");
    EXPECT_EQ(gm->match()->trump(), rules::Suit::None);
    engine().advance(0.5);
    shot("trump_hidden_badge");
    ASSERT_TRUE(engine().runFastUntil([&] { return active("BannerText"); }, 600.0));
    const rules::Card hidden = gm->match()->observe(rules::YOU).hiddenCard;
    ASSERT_TRUE(hidden.valid());
    const std::string banner = text("BannerText");
    EXPECT_EQ(banner.rfind("The hidden ", 0), 0u) << banner;
    EXPECT_NE(
        banner.find(std::string(" is turned: ") + suits[static_cast<int>(hidden.suit())] + " are trump"),
        std::string::npos)
        << banner;
    engine().step(FRAME);
    EXPECT_FALSE(active("TrumpHiddenBadge")) << "gone with the reveal";
}

// "hold to see" stands by the player's own hidden card in the first three matches the player
// hides one, until the player presses it.
TEST_F(Table, HoldToSeeTheFirstFewTimes) {
    GameManager* gm = startWhereWeLead();
    ASSERT_NE(gm, nullptr);
    gm->onCardClicked(gm->keyCards().front());
    ASSERT_TRUE(engine().runFastUntil([&] { return active("HoldToSee"); }, 5.0));
    EXPECT_EQ(text("HoldToSee"), "hold to see");
    engine().advance(0.5);  // the card lies aside
    EXPECT_TRUE(active("HoldToSee"));
    shot("hold_to_see");
    const glm::vec2 at = platform::Input::toDesign(engine().findObject("HiddenCardPeek"), {0, 0});
    platform::Input::pointerDown(at);
    engine().step(FRAME);
    platform::Input::pointerUp(at);
    engine().step(FRAME);
    engine().step(FRAME);
    EXPECT_FALSE(active("HoldToSee")) << "seen how it is done";
    // Two more matches may show it, then no more.
    EXPECT_TRUE(first_match::holdHintWanted());
    EXPECT_TRUE(first_match::holdHintWanted());
    EXPECT_FALSE(first_match::holdHintWanted());
}

TEST_F(Table, TheFourColourDeckColoursClubsGreenAndDiamondsBlue) {
    for (const char* name : {"Club", "ClubSmall", "ClubGreen", "ClubGreenSmall", "Diamond", "DiamondBlue"})
        if (!platform::Sprites::has(name))
            platform::Sprites::add(platform::Sprites::make(name, 1, 1, {0, 0, 0, 255}));
    for (bool four : {false, true}) {
        SCOPED_TRACE(four ? "four colours" : "two colours");
        fresh();
        platform::PrefsStore::instance().setInt("four_colour_deck", four ? 1 : 0);
        GameManager* gm = start(GameManager::CUT_MODE, 5, true);
        ASSERT_TRUE(engine().runFastUntil([&] { return table_scene::dealt(gm); }, 120.0));
        int clubs = 0, diamonds = 0;
        for (platform::SceneObject* card : gm->seat(0).mCards) {
            const Card* c = card->getComponent<Card>();
            auto* rank = card->findDescendant("letter_top_left")->getComponent<platform::Text>();
            auto* pip = card->findDescendant("letter_top_right")->getComponent<platform::Image>();
            if (c->mSymbol == CardSymbols::Club) {
                ++clubs;
                EXPECT_GT(rank->mColor.g, four ? 0.5f : -1.0f);
                EXPECT_LT(rank->mColor.g, four ? 2.0f : 0.01f);
                EXPECT_EQ(pip->mSprite->name, four ? "ClubGreen" : "Club");
            } else if (c->mSymbol == CardSymbols::Diamond) {
                ++diamonds;
                EXPECT_GT(rank->mColor.b, four ? 0.5f : -1.0f);
                EXPECT_LT(rank->mColor.b, four ? 2.0f : 0.1f);
                EXPECT_EQ(pip->mSprite->name, four ? "DiamondBlue" : "Diamond");
            }
        }
        EXPECT_GT(clubs + diamonds, 0);
    }
}

TEST_F(Table, ACardThatMayBePlayedLiftsUnderTheMouseAndIsPlayedWhenCarriedOntoTheTable) {
    using platform::Input;
    GameManager* gm = start(GameManager::CUT_MODE, 5);
    // Our turn in a trick led by another seat, with cards we may not play.
    const auto following = [gm] {
        const std::optional<rules::Observation> v = gm->link()->view();
        return gm->yourMove() == GameManager::YourMove::Play && v && !v->trick.empty() &&
               gm->keyCards().size() < gm->seat(GameManager::YOU).mCards.size();
    };
    ASSERT_TRUE(engine().runFastUntil(
        [&] {
            if (!following() && gm->yourMove() == GameManager::YourMove::Play) table_scene::playFirstCard(gm);
            return following();
        },
        600.0));
    engine().runFastUntil([] { return false; }, 1.0);  // the hand at rest
    auto& hand = gm->seat(GameManager::YOU).mCards;
    const std::vector<platform::SceneObject*> playable = gm->keyCards();
    platform::SceneObject* may = playable.front();
    platform::SceneObject* mayNot = nullptr;
    for (platform::SceneObject* c : hand)
        if (std::find(playable.begin(), playable.end(), c) == playable.end()) mayNot = c;
    ASSERT_NE(mayNot, nullptr);
    std::map<const platform::SceneObject*, glm::vec3> rest;
    for (platform::SceneObject* c : hand) rest[c] = c->localPosition();
    // Where a card shows: its left part (the right one lies under its neighbour), low or high.
    const auto onCard = [](const platform::SceneObject* c, float y) {
        return Input::toDesign(c, {-35.0f, y});
    };
    const auto lifted = [&] {
        std::string out;
        for (platform::SceneObject* c : hand)
            if (c->localPosition().y > rest[c].y + 1.0f) out += c->name() + " ";
        return out;
    };

    struct Hover {
        const char* name;
        std::optional<glm::vec2> at;
        std::string lifted;
    };
    const std::vector<Hover> hovers = {
        {"low on a card that may be played", onCard(may, -60.0f), may->name() + " "},
        {"near its lower edge, once it has risen", onCard(may, -66.0f), may->name() + " "},
        {"on a card that may not", onCard(mayNot, 0.0f), ""},
        {"back on the first", onCard(may, 40.0f), may->name() + " "},
        {"off the hand", glm::vec2(0.0f, 200.0f), ""},
        {"the mouse gone", std::nullopt, ""},
    };
    for (const Hover& h : hovers) {
        SCOPED_TRACE(h.name);
        if (h.at)
            Input::pointerHover(*h.at);
        else
            Input::pointerLeave();
        engine().step(FRAME);  // the pointer's news comes with a frame
        engine().runFastUntil([] { return false; }, 0.3);
        EXPECT_EQ(lifted(), h.lifted);
        EXPECT_EQ(gm->hoveredCard() != nullptr, !h.lifted.empty());
        if (&h == &hovers.front()) shot("hover_lift");
    }

    // Carried: let go over the hand or refused, it goes back; let go over the table, it is played.
    const auto carry = [&](platform::SceneObject* c, float rise) {
        const glm::vec2 from = onCard(c, 0.0f);
        Input::pointerDown(from);
        Input::pointerMove(from + glm::vec2(5.0f, rise * 0.5f));
        Input::pointerMove(from + glm::vec2(10.0f, rise));
        engine().step(FRAME);
        if (rise > 200.0f) shot("drag_to_play");
        const glm::vec3 carried = c->localPosition();
        Input::pointerUp(from + glm::vec2(10.0f, rise));
        engine().step(FRAME);
        return carried;
    };
    const size_t before = gm->match()->plays().size();
    EXPECT_EQ(carry(mayNot, 200.0f), rest[mayNot]) << "a card that may not be played stays put";
    engine().runFastUntil([] { return false; }, 0.5);
    EXPECT_EQ(gm->match()->plays().size(), before);
    EXPECT_NEAR(carry(may, 60.0f).y, rest[may].y + 60.0f, 0.5f) << "it follows the mouse";
    engine().runFastUntil([] { return false; }, 0.5);
    EXPECT_EQ(may->localPosition(), rest[may]) << "let go over the hand: back in line";
    EXPECT_EQ(gm->match()->plays().size(), before);

    const rules::Card card = may->getComponent<Card>()->value();
    carry(may, 220.0f);
    ASSERT_EQ(gm->match()->plays().size(), before + 1);
    EXPECT_EQ(gm->match()->plays()[before].card, card);
    EXPECT_EQ(std::find(hand.begin(), hand.end(), may), hand.end());
}

TEST_F(Table, AProfilesFirstMatchTeachesAtThePlayersTurnsAndOnlyThen) {
    using platform::Input;
    // Our seat takes the first card it may (or hides it); a note showing gets "Got it" (or
    // "Skip notes"). Returns the notes shown, in order, and checks each leaves our cards clear.
    const auto play = [&](GameManager* gm, bool skip, const std::function<bool()>& until) {
        std::string shown;
        engine().runFastUntil(
            [&] {
                auto* notes = gm->handles().firstMatchNotes;
                if (until()) return true;
                if (gm->yourMove() == GameManager::YourMove::None) return false;
                // The table looks at our turn in a frame of its own before we act; the notes are
                // read before the card is chosen (nothing else moves meanwhile).
                engine().step(FRAME);
                for (int n = 0; notes->showing() && n < 8; ++n) {
                    shown += std::to_string(static_cast<int>(notes->shown())) + " ";
                    if (!skip) shot("first_match_note_" + std::to_string(static_cast<int>(notes->shown())));
                    const glm::vec2 mid = Input::toDesign(notes->mNote, {0, 0});
                    const glm::vec2 half = notes->mPanel->mSize / 2.0f;
                    for (platform::SceneObject* c : gm->keyCards()) {
                        const glm::vec2 at = Input::toDesign(c, {0, 0});
                        EXPECT_FALSE(std::abs(at.x - mid.x) < half.x + 50.0f &&
                                     std::abs(at.y - mid.y) < half.y + 70.0f)
                            << "note " << static_cast<int>(notes->shown()) << " over " << c->name();
                    }
                    EXPECT_TRUE(Input::tapObject(skip ? "FirstMatchNoteSkip" : "FirstMatchNoteNext"));
                    engine().step(FRAME);
                }
                if (gm->yourMove() != GameManager::YourMove::None && !gm->keyCards().empty())
                    gm->onCardClicked(gm->keyCards().front());
                return false;
            },
            900.0);
        return shown;
    };
    const auto over = [](GameManager* gm) {
        return (gm->winDialog() && gm->winDialog()->isShowing) ||
               (gm->lossDialog() && gm->lossDialog()->isShowing);
    };
    const std::string trumpCut = std::to_string(static_cast<int>(FirstMatchNote::TrumpCut));
    const std::string trumpHide = std::to_string(static_cast<int>(FirstMatchNote::TrumpHide));
    const std::string tens = std::to_string(static_cast<int>(FirstMatchNote::TensDecide));
    const std::string follow = std::to_string(static_cast<int>(FirstMatchNote::FollowSuit));
    const std::string hint = std::to_string(static_cast<int>(FirstMatchNote::Hint));

    struct Case {
        const char* name;
        int mode;
        std::string firstTwo;
    };
    for (const Case& c : {Case{"cut", GameManager::CUT_MODE, trumpCut + " " + tens + " "},
                          Case{"hide", GameManager::HIDE_MODE, trumpHide + " " + tens + " "}}) {
        SCOPED_TRACE(c.name);
        fresh();
        mScratch.emplace(std::string("notes-") + c.name);
        GameManager* gm = start(c.mode, 5);
        ASSERT_TRUE(first_match::pending());
        const std::string shown = play(gm, false, [&] { return over(gm); });
        // The mode's trump and the tens at the first turn; following and the hint when they come.
        EXPECT_EQ(shown.substr(0, c.firstTwo.size()), c.firstTwo);
        EXPECT_NE(shown.find(follow + " "), std::string::npos) << shown;
        EXPECT_NE(shown.find(hint + " "), std::string::npos) << shown;
        EXPECT_EQ(shown.size(), 4 * 2u) << "each once: " << shown;
        EXPECT_FALSE(first_match::pending()) << "done once the match is over";
        // The next match teaches nothing.
        ASSERT_TRUE(Input::tapObject(gm->winDialog()->isShowing ? "WinClose" : "LossClose"));
        engine().step(FRAME);
        EXPECT_EQ(play(gm, false, [&] { return gm->match()->tricksPlayed() >= 3; }), "");
    }

    {
        // Played by the keys, the note showing is put away; the next one waits for the next turn.
        fresh();
        mScratch.emplace("notes-keys");
        GameManager* gm = start(GameManager::CUT_MODE, 5);
        const auto yourTurn = [gm] { return gm->yourMove() == GameManager::YourMove::Play; };
        ASSERT_TRUE(engine().runFastUntil(yourTurn, 300.0));
        engine().step(FRAME);
        auto* notes = gm->handles().firstMatchNotes;
        ASSERT_TRUE(notes->showing());
        const FirstMatchNote first = notes->shown();
        key(platform::Key::Enter);  // the ring
        key(platform::Key::Enter);  // the card under it
        ASSERT_FALSE(yourTurn());
        EXPECT_FALSE(notes->showing());
        ASSERT_TRUE(engine().runFastUntil(yourTurn, 300.0));
        engine().step(FRAME);
        EXPECT_TRUE(notes->showing());
        EXPECT_NE(notes->shown(), first);
    }

    // Skipped: none more.
    fresh();
    mScratch.emplace("notes-skipped");
    GameManager* gm = start(GameManager::CUT_MODE, 5);
    EXPECT_EQ(play(gm, true, [&] { return gm->match() && gm->match()->tricksPlayed() >= 4; }),
              trumpCut + " ");
    EXPECT_FALSE(first_match::pending());
    // ... until the help at the table asks for them again: from the next turn on.
    ASSERT_TRUE(Input::tapObject("TableHelpButton"));
    engine().step(FRAME);
    ASSERT_TRUE(Input::tapObject("HelpReplayNotes"));
    engine().step(FRAME);
    EXPECT_EQ(play(gm, false, [&] { return gm->match()->tricksPlayed() >= 6; }).substr(0, 4),
              trumpCut + " " + tens + " ");

    // A seat that plays itself is taught nothing.
    fresh();
    mScratch.emplace("notes-self");
    platform::LogCapture log;
    gm = start(GameManager::CUT_MODE, 5, true);
    ASSERT_TRUE(
        engine().runFastUntil([&] { return gm->match() && gm->match()->tricksPlayed() >= 4; }, 300.0));
    EXPECT_TRUE(log.withPrefix("first match: note").empty());
    EXPECT_TRUE(first_match::pending());
}

TEST_F(Table, NextGameStillStakesAndDeals) {
    GameManager* gm = start(GameManager::HIDE_MODE, 11, true);
    ASSERT_TRUE(engine().runFastUntil([&] { return resultShowing(gm); }, 600.0));
    const std::string prefix = gm->winDialog()->isShowing ? "Win" : "Loss";
    platform::LogCapture log;
    ASSERT_TRUE(platform::Input::tapObject(prefix + "Close"));
    engine().step(FRAME);
    ASSERT_TRUE(engine().runFastUntil([&] { return !log.withPrefix("placeYourChips after").empty(); }, 30.0));
    EXPECT_EQ(stats::load().hide.matches, 1);
}

}  // namespace
