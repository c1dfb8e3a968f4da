#include "cards/card_template.h"

#include "platform/sprite.h"
#include "platform/ui.h"

using platform::Image;
using platform::SceneObject;
using platform::Sprites;
using platform::Text;

namespace {

// The face and back art is drawn for 200 x 280; their groups are scaled by half to card size,
// so the positions below are in that 200 x 280 space (origin at the centre, y up).
constexpr float ART_SCALE = CARD_WIDTH / 200.0f;

SceneObject* addImage(SceneObject* parent, const char* name, const char* sprite, glm::vec2 pos,
                      glm::vec2 size, bool active = true) {
    SceneObject* o = SceneObject::create(name, parent);
    o->setLocalPosition({pos.x, pos.y, 0.0f});
    auto* img = o->addComponent<Image>();
    if (sprite) img->setSprite(Sprites::get(sprite));
    img->mSize = size;
    o->setActive(active);
    return o;
}

}  // namespace

SceneObject* makeCardTemplate(SceneObject* parent) {
    SceneObject* card = SceneObject::create("CardTemplate", parent);

    SceneObject* face = addImage(card, "cardFace", "cardFace", {0, 0}, {200, 280});
    face->setLocalScale(glm::vec3(ART_SCALE, ART_SCALE, 1.0f));
    // Draw order: pictures first, corner marks over them, the grey tint over everything.
    addImage(face, "face_card", nullptr, {0, 0}, {110, 146}, false);
    addImage(face, "char_normal", nullptr, {0, 0}, {90, 90});
    addImage(face, "joker_card", "jokerIcon", {0, -6}, {120, 120}, false);
    // A number card's pips, placed and shown by the deck for its number.
    for (int i = 0; i < MAX_PIPS; ++i)
        addImage(face, pipName(i).c_str(), nullptr, {0, 0}, {PIP_SIZE, PIP_SIZE}, false);

    // The index, rank over suit, in the top-left corner and again, upside down, in the bottom
    // right: the card reads the same either way up. The rank keeps its font size and is drawn
    // smaller, as an index is.
    for (bool bottom : {false, true}) {
        const float flip = bottom ? -1.0f : 1.0f;
        SceneObject* rank = SceneObject::create(bottom ? "letter_bottom_right" : "letter_top_left", face);
        rank->setLocalPosition({-76.0f * flip, 112.0f * flip, 0.0f});
        rank->setLocalScale(glm::vec3(INDEX_SCALE, INDEX_SCALE, 1.0f));
        if (bottom) rank->setLocalEulerAngles({0.0f, 0.0f, 180.0f});
        auto* text = rank->addComponent<Text>();
        text->mText = "";
        text->mFontSize = 55.0f;
        text->mColor = {0.0f, 0.0f, 0.0f, 1.0f};
        text->mAlign = platform::TextAlign::Center;
        text->mBoxWidth = 72.0f;
        addImage(face, bottom ? "suit_bottom_right" : "letter_bottom_left", nullptr,
                 {-80.0f * flip, 76.0f * flip}, {26, 26});
    }
    // The large suit the deck puts in the other corner; the index carries the suit there now.
    addImage(face, "letter_top_right", nullptr, {64, 102}, {46, 46}, false);
    addImage(face, "jokerIcon", "jokerIcon", {64, -102}, {44, 44}, false);
    addImage(face, "colorTint", "colorTint", {0, 0}, {200, 280}, false);

    SceneObject* back = addImage(card, "cardBack", "cardBack", {0, 0}, {200, 280}, false);
    back->setLocalScale(glm::vec3(ART_SCALE, ART_SCALE, 1.0f));

    card->setActive(false);
    return card;
}

void loadDeckSprites(Kx_Deck& deck) {
    deck.mHeart = Sprites::get("Heart");
    deck.mDiamond = Sprites::get("Diamond");
    deck.mSpade = Sprites::get("Spade");
    deck.mClub = Sprites::get("Club");
    deck.mHeartSmall = Sprites::get("HeartSmall");
    deck.mDiamondSmall = Sprites::get("DiamondSmall");
    deck.mSpadeSmall = Sprites::get("SpadeSmall");
    deck.mClubSmall = Sprites::get("ClubSmall");
    deck.mJackR = Sprites::get("JackR");
    deck.mQueenR = Sprites::get("QueenR");
    deck.mKingR = Sprites::get("KingR");
    deck.mJackB = Sprites::get("JackB");
    deck.mQueenB = Sprites::get("QueenB");
    deck.mKingB = Sprites::get("KingB");
    // The deck holds no joker; the joker marker doubles as its picture.
    deck.mJoker = Sprites::get("jokerIcon");
    deck.mJokerTop = deck.mJoker;
}

void fillDeckSprites(Kx_Deck* deck) {
    if (deck) loadDeckSprites(*deck);
}
