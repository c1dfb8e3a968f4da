/*
 * Keeps a shuffled pile of identity strings and turns identities into card objects by copying a
 * scene template. getCard takes the next string of the pile, which createDeck fills, while
 * makeCard writes an identity for a given model card and leaves the pile alone. From there both
 * take the same path: copyTemplate, then setCardValues for the suit's art and colours, then
 * setCardNumberValue for the rank, the pips or court picture and the fields of the Card. The
 * helpers at the top find a template's children by name and pass over null objects.
 */
#include "cards/deck.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "cards/card_template.h"
#include "cards/run_session.h"
#include "platform/log.h"
#include "platform/sprite.h"
#include "platform/ui.h"

using platform::Image;
using platform::Log;
using platform::SceneObject;
using platform::Text;

namespace {

const glm::vec4 BLACK_TEXT{0.0f, 0.0f, 0.0f, 1.0f};
const glm::vec4 RED_TEXT{201.0f / 255.0f, 0.0f, 15.0f / 255.0f, 1.0f};
// The four-colour deck's clubs and diamonds, as their pips are drawn.
const glm::vec4 GREEN_TEXT{0x16 / 255.0f, 0x87 / 255.0f, 0x3A / 255.0f, 1.0f};
const glm::vec4 BLUE_TEXT{0x1C / 255.0f, 0x5F / 255.0f, 0xD0 / 255.0f, 1.0f};

// A null parent gives null without a warning, so a nested lookup such as "face_card" inside
// "cardFace" reports a missing "cardFace" once and not again for what lies under it.
SceneObject* child(SceneObject* parent, const char* name) {
    if (!parent) return nullptr;
    SceneObject* c = parent->findChild(name);
    if (!c) Log::warning(fmt::format("Card template '{}' has no child \"{}\"", parent->name(), name));
    return c;
}

void setActive(SceneObject* obj, bool on) {
    if (obj) obj->setActive(on);
}

void setSprite(SceneObject* obj, const platform::SpritePtr& sprite) {
    if (!obj) return;
    if (auto* img = obj->getComponent<Image>()) img->setSprite(sprite);
}

// The rank in both corners of the index; a "10" is drawn a little smaller, so it keeps to the
// corner (narrowed instead, its letters would be drawn differently by each back end).
void setCorner(SceneObject* face, const std::string& text, float size) {
    for (const char* name : {"letter_top_left", "letter_bottom_right"})
        if (auto* label = child(face, name)) {
            if (auto* t = label->getComponent<Text>()) {
                t->mText = text;
                t->mFontSize = size;
            }
            const float scale = text.size() > 1 ? INDEX_SCALE * 0.85f : INDEX_SCALE;
            label->setLocalScale({scale, scale, 1.0f});
        }
}

// Where a number card's pips lie, as printed packs have them (in the face art's units, y up):
// two or three columns, pips below the middle upside down, so a 6 and a 9 never look alike.
struct PipLayout {
    int count;
    glm::vec2 at[MAX_PIPS];
};
// Columns and rows mirror about the middle. The plain heights in the table are midpoints: 40 lies
// halfway between TOP (80) and 0, and 54 is 53.5 rounded up, halfway between TOP and UPPER (27).
constexpr float L = -34.0f, C = 0.0f, R = 34.0f;
constexpr float TOP = 80.0f, UPPER = 27.0f, LOWER = -27.0f, BOTTOM = -80.0f;
// Indexed by number - 2, so a 7 is entry 5. The entries must stay in order without gaps, since
// count is not used to find them.
constexpr PipLayout PIP_LAYOUTS[9] = {
    {2, {{C, TOP}, {C, BOTTOM}}},
    {3, {{C, TOP}, {C, 0}, {C, BOTTOM}}},
    {4, {{L, TOP}, {R, TOP}, {L, BOTTOM}, {R, BOTTOM}}},
    {5, {{L, TOP}, {R, TOP}, {C, 0}, {L, BOTTOM}, {R, BOTTOM}}},
    {6, {{L, TOP}, {R, TOP}, {L, 0}, {R, 0}, {L, BOTTOM}, {R, BOTTOM}}},
    {7, {{L, TOP}, {R, TOP}, {C, 40}, {L, 0}, {R, 0}, {L, BOTTOM}, {R, BOTTOM}}},
    {8, {{L, TOP}, {R, TOP}, {C, 40}, {L, 0}, {R, 0}, {C, -40}, {L, BOTTOM}, {R, BOTTOM}}},
    {9,
     {{L, TOP}, {R, TOP}, {L, UPPER}, {R, UPPER}, {C, 0}, {L, LOWER}, {R, LOWER}, {L, BOTTOM}, {R, BOTTOM}}},
    {10,
     {{L, TOP},
      {R, TOP},
      {C, 54},
      {L, UPPER},
      {R, UPPER},
      {L, LOWER},
      {R, LOWER},
      {C, -54},
      {L, BOTTOM},
      {R, BOTTOM}}},
};

// A face's mark of a suit drawn at a pip's size, upright or upside down ("HeartPip",
// "HeartPipDown"); without one, the suit's large symbol (turned round by the caller).
platform::SpritePtr pipSprite(const platform::SpritePtr& large, bool down) {
    if (!large) return nullptr;
    // The lookup goes by name, so a suit's large sprite must carry the stem of its pips' names:
    // "Heart" leads to "HeartPipDown". setCardValues recognises the fallback by comparing the
    // result with the large sprite.
    platform::SpritePtr pip = platform::Sprites::get(large->name + (down ? "PipDown" : "Pip"));
    return pip ? pip : large;
}

// Shows the first `number` pips in their places with the suit, hides the rest (none for 0).
void setPips(SceneObject* face, int number, const platform::SpritePtr* suit) {
    // A number outside 2..10 has no layout and hides the pips just as 0 does; the test also keeps
    // number - 2 within the nine entries.
    const PipLayout* layout = number >= 2 && number <= 10 ? &PIP_LAYOUTS[number - 2] : nullptr;
    for (int i = 0; i < MAX_PIPS; ++i) {
        SceneObject* pip = face ? face->findChild(pipName(i)) : nullptr;
        if (!pip) continue;
        const bool shown = layout && i < layout->count;
        pip->setActive(shown);
        if (!shown) continue;
        const glm::vec2 at = layout->at[i];
        pip->setLocalPosition({at.x, at.y, 0.0f});
        // Height 0 counts as upright: in a 7 the five pips at 80, 40 and 0 stand upright and the
        // two at -80 are upside down.
        const bool down = at.y < 0.0f;
        if (suit) setSprite(pip, pipSprite(*suit, down));
        // A mark drawn upside down already is not turned again.
        const auto* img = pip->getComponent<Image>();
        // Reads the sprite the pip has now, so it also works when suit is null and the old picture
        // stays. The length test comes first because size() - 7 is unsigned and would wrap for a
        // shorter name.
        const bool drawnDown = img && img->mSprite && img->mSprite->name.size() > 7 &&
                               img->mSprite->name.compare(img->mSprite->name.size() - 7, 7, "PipDown") == 0;
        pip->setLocalEulerAngles({0.0f, 0.0f, down && !drawnDown ? 180.0f : 0.0f});
    }
}

bool isBlack(CardSymbols s) {
    return s == CardSymbols::Club || s == CardSymbols::Spade;
}

}  // namespace

std::string Kx_Deck::identityString(const std::string& face, const std::string& suit, int32_t pack) {
    return fmt::format("{},{}, {}", face, suit, pack);
}

// "10,h, 0" splits into "10", "h" and " 0", and the blank before the pack is trimmed before the
// number is read. A missing suit stays empty, a missing or blank pack is 0, and pieces after the
// third are ignored. An empty string still yields one piece, so pieces[0] exists.
CardIdentity Kx_Deck::parseIdentity(const std::string& identity) {
    std::vector<std::string> pieces;
    size_t from = 0;
    while (true) {
        size_t comma = identity.find(',', from);
        pieces.push_back(
            identity.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    CardIdentity id;
    id.face = pieces[0];
    if (pieces.size() > 1) id.suit = pieces[1];
    if (pieces.size() > 2) {
        const std::string& p = pieces[2];
        size_t b = p.find_first_not_of(' ');
        size_t e = p.find_last_not_of(' ');
        int32_t n = 0;
        if (b != std::string::npos) {
            auto [end, ec] = std::from_chars(p.data() + b, p.data() + e + 1, n);
            // The whole piece must be a number; anything else (or an overflow) counts as pack 0.
            if (ec != std::errc{} || end != p.data() + e + 1) n = 0;
        }
        id.pack = n;
    }
    return id;
}

CardSymbols Kx_Deck::suitOfLetter(const std::string& letter) {
    if (letter == "c") return CardSymbols::Club;
    if (letter == "s") return CardSymbols::Spade;
    if (letter == "h") return CardSymbols::Heart;
    if (letter == "d") return CardSymbols::Diamond;
    return CardSymbols::None;
}

// The defaults give 3 packs x 4 suits x 13 faces = 156 strings. ShuffleList empties the list it is
// given, so its result has to be assigned back to mDeck. The "deck" stream goes on from where the
// last shuffle left it: a second deck takes later draws, and a seeded run repeats the whole
// series.
void Kx_Deck::createDeck() {
    Log::info("createDeck");
    mDeck.clear();
    mDeckTopPtr = 0;
    for (int pack = 0; pack < NUM_OF_DECK; ++pack)
        for (const std::string& suit : mCardSymbols)
            for (const std::string& face : mCardFaceValues) mDeck.push_back(identityString(face, suit, pack));
    // The deck's own draws (the table deals from its match's).
    mDeck = ShuffleList(mDeck, Kx_RunSession::get().stream("deck"));
    Log::info(fmt::format("Cards in Deck: {}", mDeck.size()));
}

// mDeckTopPtr keeps its value: with an empty list getCard returns nullptr whatever it is, and
// createDeck sets it back to 0.
void Kx_Deck::destroyDeck() {
    mDeck.clear();
}

// The face must be in mCardFaceValues and the suit letter known; the pack is not checked.
// setCardNumberValue relies on this test when it reads a pile card's number without looking at the
// error code.
bool Kx_Deck::isValidIdentity(const std::string& identity) const {
    CardIdentity id = parseIdentity(identity);
    bool faceKnown =
        std::find(mCardFaceValues.begin(), mCardFaceValues.end(), id.face) != mCardFaceValues.end();
    if (faceKnown && suitOfLetter(id.suit) != CardSymbols::None) {
        // Number faces must read as a number card 2..10 (the face list is a public field).
        if (id.face == "j" || id.face == "q" || id.face == "k" || id.face == "a") return true;
        int n = 0;
        auto [end, ec] = std::from_chars(id.face.data(), id.face.data() + id.face.size(), n);
        // A face such as "5x" stops short of the end and fails, and "11" fails the range, beyond
        // which PIP_LAYOUTS has no entry.
        if (ec == std::errc{} && end == id.face.data() + id.face.size() && n >= 2 && n <= 10) return true;
    }
    Log::warning(fmt::format("Skipping card \"{}\": not a card of the deck", identity));
    return false;
}

SceneObject* Kx_Deck::getCard() {
    while (mDeckTopPtr >= 0 && static_cast<size_t>(mDeckTopPtr) < mDeck.size()) {
        const std::string identity = mDeck[static_cast<size_t>(mDeckTopPtr)];
        if (!isValidIdentity(identity)) {
            ++mDeckTopPtr;
            continue;
        }
        SceneObject* copy = copyTemplate();
        // The position has not moved yet, so a failed copy does not use up the card: the next call
        // tries the same one again.
        if (!copy) return nullptr;
        setCardValues(copy, identity);
        ++mDeckTopPtr;
        return copy;
    }
    return nullptr;
}

SceneObject* Kx_Deck::makeCard(rules::Card card) {
    if (!card.valid()) return nullptr;
    static constexpr const char* SUIT_LETTERS[] = {"d", "c", "h", "s"};  // by the suit's number
    SceneObject* copy = copyTemplate();
    if (!copy) return nullptr;
    // Rank 2 is index 0 and the ace, rank 14, is index 12 ("a"), so mCardFaceValues must keep its
    // order from 2 up to the ace for this to name the right card.
    setCardValues(copy, identityString(mCardFaceValues[static_cast<size_t>(card.rank() - 2)],
                                       SUIT_LETTERS[static_cast<int>(card.suit())], 0));
    return copy;
}

SceneObject* Kx_Deck::copyTemplate() {
    if (CARD_THEME < 0 || static_cast<size_t>(CARD_THEME) >= mCardTemplates.size() ||
        !mCardTemplates[static_cast<size_t>(CARD_THEME)]) {
        Log::warning(fmt::format("No card template for theme {}", CARD_THEME));
        return nullptr;
    }
    SceneObject* copy = mCardTemplates[static_cast<size_t>(CARD_THEME)]->instantiate(nullptr);
    // Templates are kept inactive in the scene so they never draw; a dealt card is live.
    copy->setActive(true);
    // Clears the place and scale copied from the template, so where the template stands in its
    // scene does not shift the dealt card.
    copy->setLocalPosition(glm::vec3(0.0f));
    copy->setLocalScale(glm::vec3(1.0f));
    return copy;
}

void Kx_Deck::turnFaceUp(SceneObject* card) {
    if (!card) return;
    setActive(child(card, "cardFace"), true);
    setActive(child(card, "cardBack"), false);
}

void Kx_Deck::turnFaceDown(SceneObject* card) {
    if (!card) return;
    setActive(child(card, "cardBack"), true);
    setActive(child(card, "cardFace"), false);
}

// Adds the Card that setCardNumberValue then fetches, and puts the suit's large symbol on
// "char_normal", from which a number card's pips take their picture. Both must be done before the
// call at the end.
void Kx_Deck::setCardValues(SceneObject* card, const std::string& identity) {
    Card* c = card->addComponent<Card>();
    c->mIsDeckCard = false;
    SceneObject* face = child(card, "cardFace");
    CardSymbols suit = suitOfLetter(parseIdentity(identity).suit);

    const platform::SpritePtr* small = nullptr;
    const platform::SpritePtr* large = nullptr;
    switch (suit) {
        case CardSymbols::Club:
            small = &mClubSmall, large = &mClub;
            break;
        case CardSymbols::Spade:
            small = &mSpadeSmall, large = &mSpade;
            break;
        case CardSymbols::Heart:
            small = &mHeartSmall, large = &mHeart;
            break;
        case CardSymbols::Diamond:
            small = &mDiamondSmall, large = &mDiamond;
            break;
        case CardSymbols::None:
            break;
    }
    if (small) {
        setSprite(child(face, "letter_bottom_left"), *small);
        setSprite(child(face, "char_normal"), *large);
        setSprite(child(face, "letter_top_right"), *large);
        // The other corner's mark is drawn upside down, or turned when there is no such picture.
        if (SceneObject* other = child(face, "suit_bottom_right")) {
            platform::SpritePtr down = pipSprite(*large, true);
            // pipSprite hands back *large when there is no inverted picture, so a different result
            // means the mark is upside down already and must not be turned a second time.
            const bool drawnDown = down != *large;
            setSprite(other, drawnDown ? down : *small);
            other->setLocalEulerAngles({0.0f, 0.0f, drawnDown ? 0.0f : 180.0f});
        }
    }
    for (const char* name : {"letter_top_left", "letter_bottom_right"})
        if (auto* label = child(face, name))
            if (auto* t = label->getComponent<Text>()) {
                // With four colours spades stay black and hearts red; the two lines below
                // overwrite clubs and diamonds only.
                t->mColor = isBlack(suit) ? BLACK_TEXT : RED_TEXT;
                if (mFourColours && suit == CardSymbols::Club) t->mColor = GREEN_TEXT;
                if (mFourColours && suit == CardSymbols::Diamond) t->mColor = BLUE_TEXT;
            }
    setCardNumberValue(card, identity, suit);
}

void Kx_Deck::setCardNumberValue(SceneObject* card, const std::string& identity, CardSymbols suit) {
    Card* c = card->getComponent<Card>();
    SceneObject* face = child(card, "cardFace");
    CardIdentity id = parseIdentity(identity);
    c->mSymbol = suit;
    c->mDeck = id.pack;

    struct Court {
        const char* text;
        FaceCards face;
        const char* corner;
    };
    static const Court COURTS[] = {
        {"j", FaceCards::Jack, "J"}, {"q", FaceCards::Queen, "Q"}, {"k", FaceCards::King, "K"}};
    const Court* court = nullptr;
    for (const Court& k : COURTS)
        if (id.face == k.text) court = &k;

    if (court) {
        c->mFaceCard = court->face;
        c->mValue = 10;
        c->mFaceValue = static_cast<int32_t>(court->face);
        // Kx_RankSorter orders by this number, so the enumerators must rise from Jack to King
        // between 10 and the ace's 14.
        c->mRank = static_cast<int32_t>(court->face);
        setActive(child(face, "char_normal"), false);
        setActive(child(face, "joker_card"), false);
        setPips(face, 0, nullptr);
        setCardCharacterSprite(card, suit, court->face);
        setCorner(face, court->corner, 50.0f);
    } else if (id.face == "a") {
        // The ace's one large suit in the middle.
        setActive(child(face, "char_normal"), true);
        setPips(face, 0, nullptr);
        c->mFaceCard = FaceCards::Ace;
        c->mValue = 10;
        c->mFaceValue = 1;
        // The ace counts high in rank, above the king for Kx_RankSorter, although its mFaceValue
        // is 1.
        c->mRank = 14;
        setCorner(face, "A", 50.0f);
    } else {
        // getCard only passes number faces 2..10 here. A number card shows its pips instead of
        // one large suit.
        setActive(child(face, "char_normal"), false);
        int n = 0;
        std::from_chars(id.face.data(), id.face.data() + id.face.size(), n);
        // The suit's picture is borrowed from "char_normal", where setCardValues put it; hiding
        // that object does not take its sprite away. Without such a child the pointer is null and
        // the pips keep the pictures they have.
        const auto* large = face && face->findChild("char_normal")
                                ? &face->findChild("char_normal")->getComponent<Image>()->mSprite
                                : nullptr;
        setPips(face, n, large);
        c->mValue = n;
        c->mFaceValue = n;
        c->mRank = n;
        c->mFaceCard = static_cast<FaceCards>(n);
        setCorner(face, fmt::format("{}", n), n == 10 ? 50.0f : 55.0f);
    }
    setActive(child(card, "cardBack"), false);
    card->setName(c->toString());
}

// Two suits share each picture: a jack of clubs or spades gets mJackB, one of hearts or diamonds
// mJackR. mFourColours plays no part here.
void Kx_Deck::setCardCharacterSprite(SceneObject* card, CardSymbols suit, FaceCards face) {
    if (!card) return;
    SceneObject* picture = child(child(card, "cardFace"), "face_card");
    // Shown before suit and face are looked at, so with no suit, or a face other than jack, queen
    // or king, the object appears with the picture it already had.
    setActive(picture, true);
    if (suit == CardSymbols::None) return;
    const bool black = isBlack(suit);
    const platform::SpritePtr* sprite = nullptr;
    switch (face) {
        case FaceCards::Jack:
            sprite = black ? &mJackB : &mJackR;
            break;
        case FaceCards::Queen:
            sprite = black ? &mQueenB : &mQueenR;
            break;
        case FaceCards::King:
            sprite = black ? &mKingB : &mKingR;
            break;
        default:
            break;
    }
    if (sprite) setSprite(picture, *sprite);
}
