/*
 * Runs the splash, the help screen, a spinning object and a random name label as components that
 * the engine starts and updates. The splash component reaches its end state either at once in
 * start() or through a single timed routine. Both ways set mDone, which update() reads on later
 * frames to keep the content in front. The spinning object carries its angles from frame to frame,
 * while the name label picks once at start.
 */
#include "screens/decorations.h"

#include <cmath>

#include "cards/run_session.h"
#include "platform/catalogue.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/log.h"
#include "screens/toast.h"
#include "wallet/first_match_notes.h"

// ---- loading ----------------------------------------------------------------------------------

void loading::start() {
    // With 4 seconds already shown there is nothing left to wait for, so the content appears
    // without a routine.
    if (mShownBefore >= SPLASH_SECONDS) {
        mDone = true;
        applyDone();
        return;
    }
    startRoutine(splashTimer());
}

platform::TimedRoutine loading::splashTimer() {
    // With 1.5 seconds shown before, this waits 2.5. start() has already dealt with a wait of zero
    // or less.
    co_await platform::waitSeconds(SPLASH_SECONDS - mShownBefore);
    mDone = true;
    applyDone();
}

void loading::update() {
    if (mDone) applyDone();
}

void loading::applyDone() {
    // Testing activeSelf() first keeps the calls from update() from setting a state that already
    // holds.
    if (Flashscrenn && Flashscrenn->activeSelf()) Flashscrenn->setActive(false);
    if (trueobj && !trueobj->activeSelf()) trueobj->setActive(true);
}

// ---- help screen ------------------------------------------------------------------------------

void Kx_HelpSceneScript::update() {
    // Esc, or the key that opened it.
    if (platform::Input::backPressed() || platform::Keys::pressed(platform::Key::Help)) onClose();
}

void Kx_HelpSceneScript::onClose() {
    platform::engine().loadScene("TitleScene");
}

void Kx_HelpSceneScript::replayNotes() {
    first_match::replay();
    showToast(platform::tr("The notes come again in your next match"));
}

// ---- Rotate -----------------------------------------------------------------------------------

void Rotate::start() {
    angle = sceneObject()->localEulerAngles();
}

void Rotate::update() {
    // At speed 1, a frame of 0.02 seconds turns the object by 2 degrees.
    float step = speed * static_cast<float>(platform::engine().deltaTime()) * 100.0f;
    // Kept within one turn so a long run does not lose float precision; the pose is the same.
    if (isXAxis) angle.x = std::fmod(angle.x + step, 360.0f);
    if (isYAxis) angle.y = std::fmod(angle.y + step, 360.0f);
    if (isZAxis) angle.z = std::fmod(angle.z + step, 360.0f);
    sceneObject()->setLocalEulerAngles(angle);
}

// ---- REndom_change_txt ------------------------------------------------------------------------

void REndom_change_txt::start() {
    int index = Kx_RunSession::get().stream("names").range(0, static_cast<int>(animalDescriptions.size()));
    mChosen = animalDescriptions[static_cast<size_t>(index)];
    if (myText) myText->setText(platform::tr(mChosen));
    platform::Log::info(mChosen);
}
