/*
 * Keeps a one-line bar in step with the store's state. The component builds the bar and label in
 * awake, registers itself as the store's observer, and from then on each reported state goes
 * through show, which picks the text and hides the bar when there is none.
 */
#include "screens/progress_notice.h"

#include "platform/scene_kit.h"
#include "platform/ui.h"

using platform::Keeping;
using platform::PrefsStore;
using platform::SceneObject;

namespace {
// Along the top edge, above the seats' badges and the scores.
constexpr glm::vec2 NOTICE_POS{0, 342};
constexpr glm::vec2 NOTICE_SIZE{860, 30};
constexpr float NOTICE_FONT = 18.0f;
// Over the scene and its dialogs, under a full-screen ad.
constexpr int NOTICE_ORDER = 50;
// Functions here return it by reference, so it has to outlive their calls.
const std::string NONE;
}  // namespace

const std::string& progressNoticeText(Keeping keeping) {
    switch (keeping) {
        case Keeping::Kept:
            return NONE;
        case Keeping::Unopenable:
        case Keeping::DamagedInPlace:
            return PROGRESS_UNREADABLE_NOTICE;
        case Keeping::HeldElsewhere:
            return PROGRESS_HELD_ELSEWHERE_NOTICE;
        case Keeping::SaveFailing:
            return PROGRESS_NOT_SAVED_NOTICE;
    }
    // Reached only by a value outside the listed states; with no default above, compilers can warn
    // when a new state has no case.
    return NONE;
}

void ProgressNotice::awake() {
    SceneObject* self = sceneObject();
    self->setSortingOrder(NOTICE_ORDER);
    mBar = platform::kit::node(self, "ProgressNoticeBar", NOTICE_POS);
    auto* back = platform::kit::image(mBar, "ProgressNoticeBack", "dialogBackdrop", {0, 0}, NOTICE_SIZE);
    back->mColor = {1, 1, 1, 0.85f};
    mLabel = platform::kit::text(mBar, "ProgressNoticeText", "", NOTICE_FONT, {0, 0}, platform::kit::CREAM,
                                 platform::TextAlign::Center, 0.0f, true);
    PrefsStore& store = PrefsStore::instance();
    // The token, not this: a notice gone without onDestroy (an engine reset) is never called.
    store.setKeepingObserver([this, alive = aliveToken()](Keeping k) {
        if (!alive.expired()) show(k);
    });
    // Shows the state the store is already in, without waiting for a change to be reported.
    show(store.keeping());
}

void ProgressNotice::onDestroy() {
    PrefsStore::instance().setKeepingObserver({});
}

const std::string& ProgressNotice::shownText() const {
    return mBar && mBar->activeSelf() ? mLabel->text() : NONE;
}

// Uses mLabel and mBar unchecked, so it may run only after awake has made them.
void ProgressNotice::show(Keeping keeping) {
    const std::string& text = progressNoticeText(keeping);
    mLabel->setText(text.empty() ? text : platform::tr(text));
    mBar->setActive(!text.empty());
}

SceneObject* installProgressNotice() {
    SceneObject* o = platform::kit::node(nullptr, "ProgressNotice");
    o->dontDestroyOnLoad();
    o->addComponent<ProgressNotice>();
    return o;
}
