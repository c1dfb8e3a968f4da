#include "app/web/accessible.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "cards/card.h"
#include "cards/player.h"
#include "match/game_manager.h"
#include "platform/catalogue.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace app::web {

namespace {

using platform::SceneObject;

// The screen reader's words are the player's language's, as the screen's are.
std::string suitName(CardSymbols s) {
    switch (s) {
        case CardSymbols::Diamond:
            return platform::tr("diamonds");
        case CardSymbols::Club:
            return platform::tr("clubs");
        case CardSymbols::Heart:
            return platform::tr("hearts");
        case CardSymbols::Spade:
            return platform::tr("spades");
        case CardSymbols::None:
            break;
    }
    return "";
}

// A card as the players name it; one text a rank, since the word joining the suit to it follows
// the rank's gender in Hindi, Gujarati and Marathi.
std::string cardName(const Card& c) {
    static constexpr const char* NAMES[] = {
        platform::trMark("Two of {suit}"),   platform::trMark("Three of {suit}"),
        platform::trMark("Four of {suit}"),  platform::trMark("Five of {suit}"),
        platform::trMark("Six of {suit}"),   platform::trMark("Seven of {suit}"),
        platform::trMark("Eight of {suit}"), platform::trMark("Nine of {suit}"),
        platform::trMark("Ten of {suit}"),   platform::trMark("Jack of {suit}"),
        platform::trMark("Queen of {suit}"), platform::trMark("King of {suit}"),
        platform::trMark("Ace of {suit}")};
    if (c.mRank < 2 || c.mRank > 14) return "";
    return platform::tr(NAMES[c.mRank - 2], {{"suit", suitName(c.mSymbol)}});
}

// The controls drawn as pictures only: what they do.
struct IconName {
    const char* object;
    const char* name;
};
constexpr IconName ICONS[] = {
    {"StatsButton", platform::trMark("Statistics")},
    {"SettingsButton", platform::trMark("Settings")},
    {"HelpButton", platform::trMark("Help")},
    {"SoundToggle", platform::trMark("Sound on or off")},
    {"ProfilePicture", platform::trMark("Profile picture")},
    {"TableMenuButton", platform::trMark("Menu")},
};

// "ChooseModeClose", "HelpCloseButton" -> "Close"; "ProfilePic3" -> "Profile pic 3" (a control
// with neither caption nor icon name, in English: its object's name is all there is).
std::string spokenName(const std::string& object) {
    if (object.find("Close") != std::string::npos) return platform::tr("Close");
    std::string out;
    for (size_t i = 0; i < object.size(); ++i) {
        const char ch = object[i];
        const bool breakHere = i > 0 && ((std::isupper(static_cast<unsigned char>(ch)) &&
                                          !std::isupper(static_cast<unsigned char>(object[i - 1]))) ||
                                         (std::isdigit(static_cast<unsigned char>(ch)) &&
                                          !std::isdigit(static_cast<unsigned char>(object[i - 1]))));
        if (breakHere) out += ' ';
        out += out.empty() ? ch : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return out;
}

// The first label drawn on a control (a button's caption), if any.
std::string captionOf(SceneObject* o) {
    std::string found;
    o->visit([&](SceneObject* c) {
        if (!found.empty() || !c->activeInHierarchy()) return;
        if (auto* t = c->getComponent<platform::Text>(); t && !t->mText.empty() && t->mColor.a > 0.0f)
            found = t->mText;
    });
    return found;
}

// Half the design screen (1280 x 720, origin at the middle): dialogs wait beyond it.
constexpr glm::vec2 HALF_SCREEN{640.0f, 360.0f};

// A control the player can reach now: active, enabled, on the screen, and the one a tap on its
// middle would hit (a dialog on top hides the screen's own buttons).
bool reachable(SceneObject* o) {
    auto* tap = o->getComponent<platform::TapHandler>();
    if (!tap || !tap->mInteractable || !tap->isActiveAndEnabled()) return false;
    if (!tap->onTap && !tap->onTapObject) return false;
    const glm::vec2 middle = platform::Input::toDesign(o, {0.0f, 0.0f});
    if (std::abs(middle.x) > HALF_SCREEN.x || std::abs(middle.y) > HALF_SCREEN.y) return false;
    return platform::Input::hitTest(middle) == o;
}

// A card of the hand a finger could touch now: the hand's cards overlap, so some part of it
// across its width must be its own (a dialog over the hand leaves none).
bool touchable(SceneObject* card) {
    auto* tap = card->getComponent<platform::TapHandler>();
    if (!tap || !tap->mInteractable || !tap->isActiveAndEnabled()) return false;
    const float half = tap->hitSize().x * 0.5f;
    for (const float x : {-half + 2.0f, 0.0f, half - 2.0f})
        if (platform::Input::hitTest(platform::Input::toDesign(card, {x, 0.0f})) == card) return true;
    return false;
}

bool inside(const SceneObject* o, const SceneObject* ancestor) {
    for (const SceneObject* p = o ? o->parent() : nullptr; p; p = p->parent())
        if (p == ancestor) return true;
    return false;
}

}  // namespace

nlohmann::json describe() {
    nlohmann::json out = {{"scene", platform::engine().activeScene()}};
    nlohmann::json controls = nlohmann::json::array();
    GameManager* gm = GameManager::current;
    std::vector<SceneObject*> cardObjects;
    if (gm) cardObjects = gm->seat(GameManager::YOU).mCards;

    std::vector<SceneObject*> found;
    for (auto& root : platform::engine().roots()) {
        root->visit([&](SceneObject* o) {
            if (o->isDestroyed() || !o->activeInHierarchy() || o->getComponent<Card>()) return;
            if (reachable(o)) found.push_back(o);
        });
    }
    for (SceneObject* o : found) {
        // A dialog's panel takes the taps that miss its buttons: its buttons are the controls.
        if (std::any_of(found.begin(), found.end(), [&](SceneObject* c) { return inside(c, o); })) continue;
        std::string name = captionOf(o);
        for (const IconName& icon : ICONS)
            if (name.empty() && o->name() == icon.object) name = platform::tr(icon.name);
        if (name.empty()) name = spokenName(o->name());
        controls.push_back({{"object", o->name()}, {"name", name}});
    }
    out["controls"] = std::move(controls);
    if (!gm) return out;

    // The table: the human's cards as shown, which may be played (or hidden) now, whose turn it is,
    // the trump and the trick on the table.
    const std::vector<SceneObject*> keys = gm->keyCards();
    const GameManager::YourMove move = gm->yourMove();
    nlohmann::json hand = nlohmann::json::array();
    for (SceneObject* o : cardObjects) {
        const Card* c = o ? o->getComponent<Card>() : nullptr;
        if (!c || !o->activeInHierarchy()) continue;
        const bool playable = std::find(keys.begin(), keys.end(), o) != keys.end() && touchable(o);
        hand.push_back({{"object", o->name()}, {"name", cardName(*c)}, {"playable", playable}});
    }
    out["hand"] = std::move(hand);
    out["move"] = move == GameManager::YourMove::Play   ? "play"
                  : move == GameManager::YourMove::Hide ? "hide"
                                                        : "";
    int turn = -1;
    for (int p = 0; p < GameManager::NUM_OF_PLAYERS; ++p)
        if (SceneObject* glow = gm->handles().seats[static_cast<size_t>(p)].turnGlow;
            glow && glow->activeSelf())
            turn = p;
    out["turn"] = turn;
    nlohmann::json seats = nlohmann::json::array();
    for (int p = 0; p < GameManager::NUM_OF_PLAYERS; ++p)
        seats.push_back(platform::tr(p == GameManager::YOU ? "You" : gm->seat(p).mName));
    out["seats"] = std::move(seats);
    out["trump"] = suitName(gm->trump());
    nlohmann::json trick = nlohmann::json::array();
    if (SceneObject* played = gm->handles().discardsParent)
        for (size_t i = 0; i < played->childCount(); ++i) {
            SceneObject* o = played->child(i);
            const Card* c = o->getComponent<Card>();
            if (c && o->activeInHierarchy())
                trick.push_back({{"seat", c->mPlayerID}, {"name", cardName(*c)}, {"object", o->name()}});
        }
    out["trick"] = std::move(trick);
    if (const rules::MatchState* m = gm->match()) {
        out["tens"] = {m->tens(rules::OURS), m->tens(rules::THEIRS)};
        out["tricks"] = {m->tricks(rules::OURS), m->tricks(rules::THEIRS)};
    }
    return out;
}

bool activate(const std::string& object) {
    SceneObject* o = platform::engine().findObject(object);
    if (!o || !o->activeInHierarchy()) return false;
    // A card of the hand goes to the table's own tap on a card (the hand's cards overlap, so a tap
    // on a card's middle could land on its neighbour); the table refuses a card it may not play.
    if (o->getComponent<Card>()) {
        GameManager* gm = GameManager::current;
        if (!gm) return false;
        const auto& hand = gm->seat(GameManager::YOU).mCards;
        if (std::find(hand.begin(), hand.end(), o) == hand.end() || !touchable(o)) return false;
        gm->onCardClicked(o);
        return true;
    }
    // A control a tap on its middle reaches: as if the finger touched it.
    if (!reachable(o)) return false;
    platform::Input::tap(platform::Input::toDesign(o, {0.0f, 0.0f}));
    return true;
}

}  // namespace app::web
