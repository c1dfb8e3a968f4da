/*
 * Shows the last complete trick as it lay on the table: four cards by seat, the order they were
 * played in, a ring on the winner and a caption with the tens. LastTrick::of() works the trick out
 * from the play log, and show() fills the widgets the builder made once, clearing them first.
 * toggle() asks mSource for the trick at the moment of opening. A tap on the backdrop or the panel
 * closes the view; its own key handling in update() runs only with mOwnKeys set.
 */
#include "screens/last_trick_view.h"

#include <fmt/format.h>

#include "platform/catalogue.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/scene_kit.h"
#include "platform/sprite.h"
#include "wallet/settings.h"

using namespace platform::kit;
using platform::Key;
using platform::Keys;
using platform::SceneObject;

namespace {

constexpr glm::vec2 PANEL{680, 600};
constexpr glm::vec2 CARD{84, 118};
// Where each seat's card lies in the panel, as round the table: you at the bottom, the partner
// at the top.
constexpr std::array<glm::vec2, 4> SEAT_POS{{{0, -100}, {-200, 15}, {0, 118}, {200, 15}}};
// Indexed by the place in the order of play, not by seat. Translated when shown.
constexpr const char* ORDINALS[4] = {platform::trMark("1st"), platform::trMark("2nd"),
                                     platform::trMark("3rd"), platform::trMark("4th")};

bool isRed(rules::Suit s) {
    return s == rules::Suit::Heart || s == rules::Suit::Diamond;
}

// Ranks below the jack are shown as their number, so a ten reads "10".
std::string faceText(rules::Card c) {
    switch (c.rank()) {
        case 11:
            return "J";
        case 12:
            return "Q";
        case 13:
            return "K";
        case rules::ACE:
            return "A";
        default:
            return std::to_string(c.rank());
    }
}

// Puts the sprite's name together from suit, deck and size: a small club of the four-colour deck
// is "ClubGreenSmall". Hearts and spades keep their names in both decks. No suit gives an empty
// name, without the suffix.
std::string suitSprite(rules::Suit s, bool fourColours, bool small) {
    std::string name;
    switch (s) {
        case rules::Suit::Heart:
            name = "Heart";
            break;
        case rules::Suit::Diamond:
            name = fourColours ? "DiamondBlue" : "Diamond";
            break;
        case rules::Suit::Club:
            name = fourColours ? "ClubGreen" : "Club";
            break;
        case rules::Suit::Spade:
            name = "Spade";
            break;
        case rules::Suit::None:
            return "";
    }
    return small ? name + "Small" : name;
}

// Has to agree with suitSprite(): in the four-colour deck clubs turn green and diamonds blue, in
// the rank as in the pips.
glm::vec4 rankColour(rules::Suit s, bool fourColours) {
    if (fourColours && s == rules::Suit::Club) return rgb(0x16873A);
    if (fourColours && s == rules::Suit::Diamond) return rgb(0x1C5FD0);
    return isRed(s) ? rgb(0xC8102E) : rgb(0x1C1D24);
}

// Any key, or the back key: the view is looked at until the player does something.
bool anyKey() {
    for (Key k : {Key::Left, Key::Right, Key::Up, Key::Down, Key::Enter, Key::Space, Key::H, Key::L, Key::M,
                  Key::S, Key::T})
        if (Keys::pressed(k)) return true;
    return platform::Input::backPressed();
}

}  // namespace

std::optional<LastTrick> LastTrick::of(const rules::PlayLog& plays, rules::Suit trump) {
    // Whole division drops a trick still being played: after 6 plays one trick is complete, after
    // 9 there are two, and the second one is read from plays 4 to 7.
    const int complete = plays.size() / 4;
    if (complete == 0) return std::nullopt;
    LastTrick t;
    std::array<rules::Card, 4> cards{};
    for (int i = 0; i < 4; ++i) {
        t.plays[static_cast<size_t>(i)] = plays[(complete - 1) * 4 + i];
        cards[static_cast<size_t>(i)] = t.plays[static_cast<size_t>(i)].card;
        if (cards[static_cast<size_t>(i)].isTen()) ++t.tens;
    }
    // The index counts in the order of play, so it is turned into a seat through the play it
    // points to. A negative one means no winner.
    int w = rules::winningIndex(cards.data(), 4, trump);
    t.winner = w < 0 ? rules::NO_SEAT : t.plays[static_cast<size_t>(w)].seat;
    return t;
}

void Kx_LastTrickView::start() {
    // Read here and not at each show(), so the cards keep these colours while the view lives on.
    mFourColours = settings::load().fourColourDeck;
    if (mRoot) mRoot->setActive(false);
}

void Kx_LastTrickView::update() {
    // Without a table that reads the keys for it (a view on its own), it reads them itself.
    if (!mOwnKeys) return;
    const uint64_t frame = platform::engine().frameCount();
    if (mShowing) {
        // The key press that opened the view still counts as pressed during that frame, and L is
        // among the keys that close it; without the frame check it could close at once.
        if (frame != mShownFrame && anyKey()) hide();
        return;
    }
    if (Keys::pressed(Key::L)) toggle();
}

void Kx_LastTrickView::toggle() {
    if (mShowing) {
        hide();
        return;
    }
    // Without a source the view still opens and says that no trick has been played.
    show(mSource ? mSource() : std::nullopt);
}

// Fills one seat's card, or hides it when the card is not valid. The parts are found by the names
// the builder gives them, so a renamed child would silently stay unfilled.
void Kx_LastTrickView::setCard(SceneObject* slot, rules::Card card) {
    if (!slot) return;
    slot->setActive(card.valid());
    if (!card.valid()) return;
    const rules::Suit s = card.suit();
    if (auto* rank = slot->findChild("Rank")) {
        auto* t = rank->getComponent<platform::Text>();
        t->setText(faceText(card));
        t->mColor = rankColour(s, mFourColours);
    }
    if (auto* pip = slot->findChild("Pip"))
        pip->getComponent<platform::Image>()->setSprite(suitSprite(s, mFourColours, true));
    if (auto* big = slot->findChild("Suit"))
        big->getComponent<platform::Image>()->setSprite(suitSprite(s, mFourColours, false));
}

void Kx_LastTrickView::show(const std::optional<LastTrick>& trick) {
    mShowing = true;
    mShownFrame = platform::engine().frameCount();
    if (mRoot) mRoot->setActive(true);
    // All four seats are cleared first, so nothing of an earlier trick stays behind. The names are
    // set even when there is no trick to show.
    for (size_t i = 0; i < 4; ++i) {
        setCard(mCards[i], rules::Card());
        if (mOrder[i]) mOrder[i]->setText("");
        if (mNames[i]) mNames[i]->setText(mSeatName ? mSeatName(static_cast<rules::Seat>(i)) : "");
    }
    if (mWinnerRing) mWinnerRing->setActive(false);
    if (!trick) {
        if (mCaption) mCaption->setText(platform::tr("No trick has been played yet"));
        return;
    }
    // Here i is the order of play, while p.seat decides where the card goes: if seat 2 led, the
    // card at seat 2 is marked as the 1st.
    for (size_t i = 0; i < 4; ++i) {
        const rules::Play& p = trick->plays[i];
        // The seat indexes the arrays below, so one outside the table is passed over.
        if (p.seat < 0 || p.seat >= rules::NUM_SEATS) continue;
        setCard(mCards[static_cast<size_t>(p.seat)], p.card);
        if (mOrder[static_cast<size_t>(p.seat)])
            mOrder[static_cast<size_t>(p.seat)]->setText(platform::tr(ORDINALS[i]));
    }
    std::string who = platform::tr("Nobody");
    // With no winning seat the caption keeps "Nobody" and the ring stays hidden.
    if (trick->winner >= 0 && trick->winner < rules::NUM_SEATS) {
        who = mSeatName ? mSeatName(trick->winner) : "";
        if (mWinnerRing) {
            mWinnerRing->setActive(true);
            // The ring and the cards share the panel as parent, so the position the card was built
            // at fits the ring too.
            glm::vec2 at = SEAT_POS[static_cast<size_t>(trick->winner)];
            mWinnerRing->setLocalPosition({at.x, at.y, 0});
        }
    }
    // No tens has a sentence of its own; trn() chooses between one and several by the count.
    if (mCaption)
        mCaption->setText(trick->tens == 0 ? platform::tr("{name} took it, with no tens", {{"name", who}})
                                           : platform::trn("{name} took it, with {count} ten",
                                                           "{name} took it, with {count} tens", trick->tens,
                                                           {{"name", who}}));
}

void Kx_LastTrickView::hide() {
    mShowing = false;
    if (mRoot) mRoot->setActive(false);
}

Kx_LastTrickView* buildLastTrickView() {
    SceneObject* root = node(nullptr, "LastTrick");
    // Over the table and its effects, under the dialogs and the ads.
    root->setSortingOrder(9);
    auto* view = root->addComponent<Kx_LastTrickView>();
    // The part that is switched on and off. The component sits on the root above it, which is not
    // switched off with it.
    SceneObject* shown = node(root, "LastTrickShown");
    view->mRoot = shown;
    auto close = [view] { view->hide(); };
    // Backdrop and panel are both buttons with the same action, so a tap on either closes the
    // view.
    auto* backdrop = button(shown, "LastTrickBackdrop", "dialogBackdrop", "", {0, 0}, {1280, 720}, 24, close);
    backdrop->sceneObject()->getComponent<platform::Image>()->setAlpha(0.55f);
    SceneObject* panel =
        button(shown, "LastTrickPanel", "dialogPanel", "", {0, 0}, PANEL, 24, close)->sceneObject();
    // Everything stays inside the panel's stitching: the table beneath is only dimmed.
    text(panel, "LastTrickTitle", platform::tr("Last trick"), 34, {0, PANEL.y / 2 - 90}, GOLD,
         platform::TextAlign::Center, 0, true);

    // The winner's ring lies under the cards.
    view->mWinnerRing =
        image(panel, "LastTrickWinner", "cardFocus", {0, 0}, {CARD.x * 1.24f, CARD.y * 1.17f})->sceneObject();
    // The loop index is the seat, the same one that show() uses for cards, names and order labels.
    for (size_t s = 0; s < 4; ++s) {
        glm::vec2 at = SEAT_POS[s];
        SceneObject* card =
            image(panel, fmt::format("LastTrickCard{}", s), "cardFace", at, CARD)->sceneObject();
        // Placed from the card's middle: the rank at (-24, 39), near the top left corner, with the
        // small pip 24 units below it.
        text(card, "Rank", "", 26, {-CARD.x / 2 + 18, CARD.y / 2 - 20}, CREAM);
        image(card, "Pip", "", {-CARD.x / 2 + 18, CARD.y / 2 - 44}, {18, 18});
        image(card, "Suit", "", {4, -12}, {46, 46});
        view->mCards[s] = card;
        // The seat's name beside its card, the order it played in under the name.
        const bool side = s == 1 || s == 3;
        // The side seats have their names under the card, moved 8 units outwards: seat 1 gets
        // (-208, -64). The top and bottom seats have them to the right of the card, seat 0 at
        // (112, -88).
        glm::vec2 nameAt = side ? glm::vec2(at.x + (s == 1 ? -8.0f : 8.0f), at.y - CARD.y / 2 - 20)
                                : glm::vec2(at.x + CARD.x / 2 + 70, at.y + 12);
        view->mNames[s] = text(panel, fmt::format("LastTrickName{}", s), "", 20, nameAt, CREAM,
                               platform::TextAlign::Center, 0, true);
        view->mOrder[s] = text(panel, fmt::format("LastTrickOrder{}", s), "", 16, nameAt - glm::vec2(0, 22),
                               SOFT, platform::TextAlign::Center, 0, true);
    }
    // At y = -188, below the bottom card, whose lower edge is at -159; the hint follows 30 units
    // further down.
    view->mCaption = text(panel, "LastTrickCaption", "", 22, {0, -PANEL.y / 2 + 112}, GOLD,
                          platform::TextAlign::Center, 0, true);
    text(panel, "LastTrickHint", platform::tr("Tap or press any key to go back"), 16, {0, -PANEL.y / 2 + 82},
         SOFT, platform::TextAlign::Center, 0, true);
    shown->setActive(false);
    return view;
}
