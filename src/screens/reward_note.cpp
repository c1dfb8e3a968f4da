/*
 * Shows a short-lived text that pops up, drifts, fades and then destroys itself. The tweens are
 * all started at once and timed by delay, so the caller has nothing to update or clean up.
 */
#include "screens/reward_note.h"

#include "platform/input.h"
#include "platform/scene_kit.h"
#include "platform/tween.h"
#include "platform/ui.h"

using platform::SceneObject;

namespace {
constexpr double RISE_SECONDS = 0.6;
constexpr double HOLD_SECONDS = 1.6;
constexpr double FADE_SECONDS = 0.5;
}  // namespace

SceneObject* showRewardNote(const std::string& text, bool paid, const SceneObject* near) {
    // Without a label to stand by, the note starts at (-420, 244) once the 48 is taken off.
    glm::vec2 at = near ? platform::Input::toDesign(near, {0, 0}) : glm::vec2(-420, 292);
    at.y -= 48;
    SceneObject* note = platform::kit::node(nullptr, "RewardNote", at);
    // Over the scene and its dialogs, under a full-screen ad.
    note->setSortingOrder(50);
    auto* label = platform::kit::text(note, "RewardNoteText", text, paid ? 30.0f : 22.0f, {0, 0},
                                      platform::kit::rgb(paid ? 0xFFD36A : 0xFFF4D6),
                                      platform::TextAlign::Center, 0.0f, true);
    note->setLocalScale({0.6f, 0.6f, 1.0f});
    platform::tween::scale(note, {1, 1, 1}, RISE_SECONDS)->setEase(platform::Ease::OutBack);
    platform::tween::moveLocal(note, {at.x, at.y - 18, 0}, RISE_SECONDS + HOLD_SECONDS);
    // The fade waits 2.2 seconds, just as the drift ends, and the note is destroyed at about 2.7;
    // don't keep the returned pointer past that.
    platform::tween::value(
        1.0f, 0.0f, FADE_SECONDS, [label](float a) { label->mColor.a = a; }, note)
        ->setDelay(RISE_SECONDS + HOLD_SECONDS)
        .onComplete([note] { note->destroy(); });
    return note;
}
