#pragma once
// The celebrations played when a team takes tens: a burst that grows and turns, stars flying
// out and a "MINDI!" text popping, all fading at the end. Built as vector-animation clips over
// children of the animation object.
#include <string>

#include "platform/scene.h"
#include "platform/vector_animation.h"

namespace mindi_fx {

// Child names the clips drive.
inline constexpr const char* BURST = "Burst";
inline constexpr const char* BURST_BACK = "BurstBack";
inline constexpr const char* TEXT = "Text";
inline constexpr int TEN_STARS = 6;
inline constexpr int FOUR_TENS_STARS = 10;
// "Star0", "Star1", ...
std::string starName(int i);

// withText: the burst carries its own "MINDI!" (our team; theirs shows a separate text clip).
platform::VectorClip makeTenClip(bool withText);
platform::VectorClip makeFourTensClip();
platform::VectorClip makeMindiTextClip();

}  // namespace mindi_fx

// Builds an animation object under parent: its children, a VectorAnimation with the clip, shown
// only while it plays (the object is made inactive when the clip stops). ours picks our team's
// colours and place on the table.
platform::SceneObject* buildMindiAnimation(platform::SceneObject* parent, const std::string& name,
                                           bool fourTens, bool ours);
// Their team's "MINDI!" text that plays beside their ten burst.
platform::SceneObject* buildMindiTextAnimation(platform::SceneObject* parent, const std::string& name);
