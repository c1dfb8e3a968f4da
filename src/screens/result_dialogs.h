#pragma once
// The win and loss dialogs at the end of a match and the title screen's profile-picture dialog. They
// slide like the message dialogs; each panel also carries a reward button whose coin wobbles.
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <string>

#include "platform/engine.h"
#include "platform/routine.h"
#include "platform/tween.h"
#include "platform/ui.h"

class Kx_ResultDialog : public platform::Component {
  public:
    // How a dialog asks for an interstitial: the ads module sets this to a function that finds its
    // interstitial controller among the loaded scenes. Unset (no ads loaded), the step is skipped.
    static inline std::function<void()> showInterstitial;

    static constexpr double WOBBLE_START_DELAY = 0.3;

    int32_t mOurScore = 0;
    int32_t mTheirScore = 0;
    int32_t mOurMindi = 0;
    int32_t mTheirMindi = 0;
    // The chips the match moved, set with the scores: the stake it took and what it paid.
    int64_t mStake = 0;
    int64_t mWinnings = 0;
    platform::Text* mChipsMoved = nullptr;  // "-500 stake   +1,000 win"
    platform::SceneObject* mDialog = nullptr;
    platform::Text* mOurMindiScore = nullptr;
    platform::Text* mTheirMindiScore = nullptr;
    platform::Text* mOurHandScore = nullptr;
    platform::Text* mTheirHandScore = nullptr;
    bool isShowing = false;
    platform::SceneObject* mRewardBtn = nullptr;  // its press is bound by the scene
    platform::SceneObject* mCoinsImage = nullptr;

    void show();
    // Both texts are ignored.
    void show(const std::string& title, const std::string& message);
    void hide();
    void close() { hide(); }
    void onOk() { hide(); }

    // Starts the coin's wobble after a short delay; the dialog keeps one wobble however often it
    // is shown.
    void animateRewardAdBtn();
    // The steps of the wobble cycle.
    platform::TimedRoutine rotateDown(float delay);
    void rotateUp(float duration, glm::vec3 angle, bool stop);
    void rotateFurtherUp(float duration, glm::vec3 angle);

    bool isWobbling() const { return mWobbling; }

  protected:
    struct Behaviour {
        bool fillsLabels;
        bool requestsAd;
        bool wobblesOnShow;
        double repeatDelay;  // rest at 0 degrees between two cycles
    };
    explicit Kx_ResultDialog(Behaviour b) : mBehaviour(b) {}

    // "-500 stake", "-500 stake   +1,000 win"; empty when the match moved nothing.
    static std::string chipsMovedText(int64_t stake, int64_t winnings);

  private:
    void fillLabels();
    void slideIn(bool wobbleAfter);
    void wobbleStep(int step);

    Behaviour mBehaviour;
    // Set once the cycle runs: a second cycle beside it would double the coin's motion on every show.
    bool mWobbling = false;
};

class Kx_WinDialog : public Kx_ResultDialog {
  public:
    Kx_WinDialog() : Kx_ResultDialog({true, true, true, 0.8}) {}
    platform::SceneObject* mSingleRow = nullptr;
    platform::SceneObject* mDoubleRow = nullptr;
};

class Kx_LossDialog : public Kx_ResultDialog {
  public:
    Kx_LossDialog() : Kx_ResultDialog({true, true, true, 1.0}) {}
    platform::SceneObject* mSingleRow = nullptr;
    platform::SceneObject* mDoubleRow = nullptr;
};

// Shows no scores, asks for no advertisement and does not wobble on show.
class Kx_ProfileDialog : public Kx_ResultDialog {
  public:
    Kx_ProfileDialog() : Kx_ResultDialog({false, false, false, 0.3}) {}
};
