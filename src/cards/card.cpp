/*
 * Turns a card's front up, raises or tints it, and compares and names cards. The rotation handlers
 * lead to changeFace, which shows the front and hides the back, while the ends of rotations and
 * moves are passed on through class-wide events. Child lookups go through namedChild, so an
 * incomplete template costs a warning and the step is skipped.
 */
#include "cards/card.h"

#include <fmt/format.h>

#include "platform/log.h"

using platform::SceneObject;

const char* cardSymbolName(CardSymbols s) {
    switch (s) {
        case CardSymbols::Diamond:
            return "Diamond";
        case CardSymbols::Club:
            return "Club";
        case CardSymbols::Heart:
            return "Heart";
        case CardSymbols::Spade:
            return "Spade";
        case CardSymbols::None:
            return "None";
    }
    return "None";
}

void Card::awake() {
    mTransform = sceneObject();
}

void Card::start() {
    mSelected = false;
}

// A missing child means a malformed template: warn once per call and carry on rather than crash.
static SceneObject* namedChild(SceneObject* parent, const char* name) {
    // A null parent passes silently, so in faceChild a missing "cardFace" gives one warning
    // instead of two.
    if (!parent) return nullptr;
    SceneObject* c = parent->findChild(name);
    if (!c) platform::Log::warning(fmt::format("Card '{}' has no child \"{}\"", parent->name(), name));
    return c;
}

SceneObject* Card::faceChild(const char* name) const {
    return namedChild(namedChild(sceneObject(), "cardFace"), name);
}

void Card::changeFace() {
    SceneObject* obj = sceneObject();
    if (!obj) return;
    if (auto* face = namedChild(obj, "cardFace")) face->setActive(true);
    if (auto* back = namedChild(obj, "cardBack")) back->setActive(false);
}

void Card::setFaceVisible() {
    changeFace();
}

void Card::onRotateComplete() {
    changeFace();
}

void Card::onRotate() {
    // mIsFaceUpdated works as a latch: at 84 degrees nothing happens, at 85 the face is shown, and
    // later calls stop here.
    if (mIsFaceUpdated || !sceneObject()) return;
    float y = sceneObject()->localEulerAngles().y;
    if (y >= FACE_TURN_ANGLE && mIsFaceVisible) {
        changeFace();
        mIsFaceUpdated = true;
    }
}

void Card::onRotateAnimComplete() {}

void Card::onRotationCompleted() {
    // The face is turned up before the event, so listeners already find the front showing.
    changeFace();
    onRotationComplete.raise(sceneObject());
}

void Card::onMoveComplete() {
    onCardDealAnimComplete.raise(sceneObject());
}

void Card::setSelected(bool selectedState, bool /*isDiscard*/) {
    if (auto* tint = faceChild("colorTint")) tint->setActive(selectedState);
    mSelected = selectedState;
}

bool Card::select() {
    if (!mSelectable || !mIsPlayerCard) return state;
    if (SceneObject* obj = sceneObject()) {
        glm::vec3 p = obj->localPosition();
        // The shift is relative to the present position: y 5 becomes 25, and the next call brings
        // it back to 5.
        p.y += state ? -20.0f : 20.0f;
        obj->setLocalPosition(p);
    }
    state = !state;
    mSelected = state;
    return state;
}

bool Card::compare(const Card* other) const {
    return other != nullptr && other->mFaceValue == mFaceValue && other->mSymbol == mSymbol &&
           other->mValue == mValue;
}

std::string Card::toString() const {
    // Court cards print as numbers, so the jack of diamonds is "D11".
    return fmt::format("{}{}", cardSymbolName(mSymbol)[0], mFaceValue);
}

void Card::showJokerIcon() {
    if (auto* icon = faceChild("jokerIcon")) icon->setActive(true);
}
