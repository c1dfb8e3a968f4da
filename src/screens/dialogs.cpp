/*
 * Slides the dialog panels in and out and fills their labels. A show() sets isShowing and starts a
 * slide to the shown position; hide() clears the flag and sends the panel back. The flag changes
 * at once, so it tells what was last asked for and not whether the slide has ended. Most texts
 * pass through showMessage(), which takes English and translates it.
 */
#include "screens/dialogs.h"

#include "platform/catalogue.h"
#include "platform/log.h"

using platform::SceneObject;

namespace dialogs {

// Returns null for a missing panel, so a result that is used needs a check.
platform::TweenPtr slideLocal(SceneObject* panel, glm::vec3 to, double seconds) {
    if (!panel) return nullptr;
    return platform::tween::moveLocal(panel, to, seconds);
}

// The player reads the message in the language chosen; the log keeps the English.
void showMessage(SceneObject* obj, const std::string& english) {
    setLabel(obj, platform::tr(english));
}

void setLabel(SceneObject* obj, const std::string& text) {
    if (!obj) return;
    // An object without a Text component is left as it is.
    if (auto* t = obj->getComponent<platform::Text>()) t->setText(text);
}

void setActive(SceneObject* obj, bool on) {
    if (obj) obj->setActive(on);
}

}  // namespace dialogs

using namespace dialogs;

// ---- Kx_MessageBox ----

void Kx_MessageBox::show() {
    isShowing = true;
    slideLocal(mDialog, SHOWN_POSITION);
}

// A notice without an OK button: mInfoMsg takes over from mMessage, and the title is ignored.
void Kx_MessageBox::show(const std::string& /*title*/, const std::string& message) {
    isShowing = true;
    setActive(mMessage, false);
    setActive(mInfoMsg, true);
    setLabel(mMessage, "");
    showMessage(mInfoMsg, message);
    setActive(mOkButton, false);
    slideLocal(mDialog, SHOWN_POSITION);
}

void Kx_MessageBox::show(const std::string& message, platform::TextArgs args) {
    platform::Log::info("msgbox: show: " + platform::fillPlaceholders(message, args));
    isShowing = true;
    // Emptied rather than switched off, so text from an earlier notice does not show behind this
    // message.
    setLabel(mInfoMsg, "");
    setLabel(mMessage, platform::tr(message, args));
    setActive(mMessage, true);
    setActive(mOkButton, true);
    slideLocal(mDialog, SHOWN_POSITION);
}

void Kx_MessageBox::hide() {
    isShowing = false;
    slideLocal(mDialog, HIDDEN_POSITION);
}

// ---- Kx_InfoDialog ----

void Kx_InfoDialog::show() {
    isShowing = true;
    slideLocal(mDialog, SHOWN_POSITION);
}

void Kx_InfoDialog::show(const std::string& /*title*/, const std::string& message) {
    showMessage(mMessage, message);
    show();
}

void Kx_InfoDialog::hide() {
    isShowing = false;
    slideLocal(mDialog, HIDDEN_POSITION);
}

// ---- Kx_ProgressDialog ----

void Kx_ProgressDialog::show(const std::string& message) {
    isShowing = true;
    slideLocal(mDialog, SHOWN_POSITION);
    showMessage(mMessage, message);
    // hide() does not stop the spin, so a repeated show() must not add a second tween to the same
    // object.
    if (mProgressBar && !isSpinning()) {
        mSpin = platform::tween::rotateLocal(mProgressBar, {0.0f, 0.0f, 360.0f}, SPIN_SECONDS);
        // A relative full turn ends in the pose it began with, so restarting shows no jump, and
        // linear easing keeps the speed even.
        mSpin->setRelative().setEase(platform::Ease::Linear).setLoops(-1, platform::LoopType::Restart);
        mSpin->setOwner(this);
    }
}

void Kx_ProgressDialog::show(const std::string& /*title*/, const std::string& message) {
    showMessage(mMessage, message);
    isShowing = true;
    slideLocal(mDialog, SHOWN_POSITION);
}

void Kx_ProgressDialog::hide() {
    isShowing = false;
    slideLocal(mDialog, HIDDEN_POSITION);
}

// ---- Kx_QuitDialog ----

void Kx_QuitDialog::show() {
    isShowing = true;
    slideLocal(mQuitDialog, SHOWN_POSITION);
}

void Kx_QuitDialog::hide() {
    isShowing = false;
    slideLocal(mQuitDialog, HIDDEN_POSITION);
}

// ---- Kx_ChooseModeDialog ----

void Kx_ChooseModeDialog::show() {
    isShowing = true;
    slideLocal(mDialog, SHOWN_POSITION);
}

void Kx_ChooseModeDialog::show(const std::string& /*title*/, const std::string& message) {
    showMessage(mMessage, message);
    show();
}

void Kx_ChooseModeDialog::hide() {
    isShowing = false;
    // Does not go through slideLocal(), so it needs its own null check; it also sets its own
    // duration.
    if (mDialog) platform::tween::move(mDialog, HIDDEN_POSITION, HIDE_SECONDS);
}
