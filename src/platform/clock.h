#pragma once
// Time that runs at a speed of its own on top of the engine's clock: a table played at the
// player's animation speed waits and moves by its own seconds, so a step written as "0.4 s" lasts
// 0.2 s of the engine at double speed. Also the ends of tweens as something a routine can await.
#include <glm/glm.hpp>

#include "platform/routine.h"
#include "platform/tween.h"

namespace platform {

class ScaledClock {
  public:
    explicit ScaledClock(double scale = 1.0) { setScale(scale); }
    // How much faster than the engine's clock this one runs (above 0).
    double scale() const { return mScale; }
    void setScale(double scale) { mScale = scale > 0.0 ? scale : 1.0; }
    // The engine's seconds for `seconds` of this clock.
    double engineSeconds(double seconds) const { return seconds / mScale; }

    WaitSeconds wait(double seconds) const { return waitSeconds(engineSeconds(seconds)); }
    TweenPtr move(SceneObject* obj, glm::vec3 worldTo, double seconds) const {
        return tween::move(obj, worldTo, engineSeconds(seconds));
    }
    TweenPtr moveLocal(SceneObject* obj, glm::vec3 to, double seconds) const {
        return tween::moveLocal(obj, to, engineSeconds(seconds));
    }
    TweenPtr rotate(SceneObject* obj, glm::vec3 worldEuler, double seconds) const {
        return tween::rotate(obj, worldEuler, engineSeconds(seconds));
    }
    TweenPtr rotateLocal(SceneObject* obj, glm::vec3 euler, double seconds) const {
        return tween::rotateLocal(obj, euler, engineSeconds(seconds));
    }
    TweenPtr scale(SceneObject* obj, float to, double seconds) const {
        return tween::scale(obj, to, engineSeconds(seconds));
    }
    TweenPtr punchScale(SceneObject* obj, glm::vec3 punch, double seconds, int vibrato,
                        float elasticity) const {
        return tween::punchScale(obj, punch, engineSeconds(seconds), vibrato, elasticity);
    }

  private:
    double mScale = 1.0;
};

// Waits until the tween (or sequence) is over: its end reached, or killed, or dead with its
// target or owner. The routine goes on in the frame after, at the same moment of the clock.
inline WaitUntil tweenEnd(TweenPtr t) {
    return waitUntil([t = std::move(t)] { return !t || !t->isActive(); });
}

}  // namespace platform
