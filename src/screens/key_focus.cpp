/*
 * Moves a focus ring over a row of buttons from the keys of the frame and presses the one under
 * it. The caller hands the row to handle() every frame; it compares the row with the one it
 * remembers, starts over when they differ, and then moves, presses or just places the ring again.
 * The ring is one image, created when first needed and moved under the parent of whichever button
 * has the focus.
 */
#include "screens/key_focus.h"

#include <algorithm>

#include "platform/keys.h"
#include "platform/scene_kit.h"
#include "platform/ui.h"

using platform::Key;
using platform::Keys;
using platform::SceneObject;

namespace {
// Added to the whole size, so about 9 units show at each side and 8 above and below.
constexpr glm::vec2 RING_MARGIN{18, 16};
}  // namespace

// Does nothing for a button that is hidden, disabled or without a tap handler, so keys cannot
// press what is not available.
void KeyFocus::press(SceneObject* button) {
    if (!button || !button->activeInHierarchy()) return;
    auto* h = button->getComponent<platform::TapHandler>();
    if (!h || !h->mInteractable || !h->isActiveAndEnabled()) return;
    // Copies: the handler may destroy its object.
    auto byObject = h->onTapObject;
    auto fn = h->onTap;
    if (byObject) byObject(button);
    if (fn) fn();
}

SceneObject* KeyFocus::focused() const {
    if (!mShown || mIndex < 0 || mIndex >= static_cast<int>(mButtons.size())) return nullptr;
    return mButtons[static_cast<size_t>(mIndex)].get();
}

void KeyFocus::hide() {
    mShown = false;
    if (SceneObject* ring = mRing.get()) ring->setActive(false);
}

void KeyFocus::placeRing() {
    SceneObject* button = focused();
    if (!button) {
        hide();
        return;
    }
    SceneObject* ring = mRing.get();
    if (!ring) {
        ring = platform::kit::image(button->parent(), "KeyFocusRing", "rowFocus")->sceneObject();
        mRing = ring;
    }
    // Placed every frame, so only what changed is touched: a ring at rest costs no redraw.
    SceneObject* parent = button->parent();
    if (ring->parent() != parent) ring->setParent(parent, false);
    if (parent && ring->siblingIndex() != static_cast<int>(parent->childCount()) - 1)
        ring->setAsLastSibling();  // over the buttons
    if (ring->localPosition() != button->localPosition()) ring->setLocalPosition(button->localPosition());
    // For a button without an image of its own to take the size from.
    glm::vec2 size{220, 70};
    if (auto* img = button->getComponent<platform::Image>()) size = img->size();
    ring->getComponent<platform::Image>()->mSize = size + RING_MARGIN;
    if (!ring->activeSelf()) ring->setActive(true);
}

bool KeyFocus::handle(const std::vector<SceneObject*>& buttons, int defaultIndex) {
    bool same = buttons.size() == mButtons.size();
    for (size_t i = 0; same && i < buttons.size(); ++i) same = mButtons[i].get() == buttons[i];
    if (!same) {
        mButtons.assign(buttons.begin(), buttons.end());
        // A default beyond the row lands on its last button: 5 in a row of three becomes 2. An
        // empty row gives 0.
        mIndex = std::clamp(defaultIndex, 0, std::max(0, static_cast<int>(buttons.size()) - 1));
        hide();
    }
    if (buttons.empty()) return false;
    const int last = static_cast<int>(buttons.size()) - 1;
    mShown = true;
    const bool back = Keys::pressed(Key::Left) || Keys::pressed(Key::Up);
    const bool on = Keys::pressed(Key::Right) || Keys::pressed(Key::Down);
    if (back || on) {
        // When keys of both directions are pressed in one frame, forward wins. The ends do not
        // wrap round.
        mIndex = std::clamp(mIndex + (on ? 1 : -1), 0, last);
        placeRing();
        return true;
    }
    if (Keys::confirmPressed()) {
        SceneObject* button = buttons[static_cast<size_t>(std::clamp(mIndex, 0, last))];
        // Hidden before the press, as the handler may do away with the row. If the same row is
        // handed in again next frame, the ring returns.
        hide();
        press(button);
        return true;
    }
    // Kept on its button while the panel slides or the row is laid out again.
    placeRing();
    return false;
}
