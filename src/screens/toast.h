#pragma once
// A short word at the top of any screen that goes away by itself ("Sound off"): one at a time, a
// new one takes the place of the last. It is a root object of the scene, over its dialogs and
// under a full-screen ad, and ends with the scene.
#include <string>

#include "platform/scene.h"

// How long a toast stays before it fades, and its fade.
inline constexpr double TOAST_SECONDS = 1.4;
inline constexpr double TOAST_FADE_SECONDS = 0.3;

// Shows `text` as the toast ("Toast", its label "ToastText"); returns its object.
platform::SceneObject* showToast(const std::string& text);
