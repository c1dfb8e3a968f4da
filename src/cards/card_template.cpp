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
    addImage(face, "face_card", nullptr, {0, -12}, {114, 152}, false);
    addImage(face, "char_normal", nullptr, {0, -10}, {100, 100});
    addImage(face, "joker_card", "jokerIcon", {0, -6}, {120, 120}, false);

    SceneObject* rank = SceneObject::create("letter_top_left", face);
    rank->setLocalPosition({-58.0f, 101.0f, 0.0f});
    auto* text = rank->addComponent<Text>();
    text->mText = "";
    text->mFontSize = 55.0f;
    text->mColor = {0.0f, 0.0f, 0.0f, 1.0f};
    text->mAlign = platform::TextAlign::Center;
    text->mBoxWidth = 72.0f;

    addImage(face, "letter_top_right", nullptr, {64, 102}, {46, 46});
    addImage(face, "letter_bottom_left", nullptr, {-66, -106}, {34, 34});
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
