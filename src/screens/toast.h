#pragma once
// Short words over any screen that go away by themselves: a toast at the top ("Sound off"), and
// at the table a banner over the trick ("Thomas cannot follow: spades are trump"). One of each at a
// time: a new one takes the place of the last. Each is a root object of the scene, over its
// dialogs and under a full-screen ad, and ends with the scene.
#include <string>

#include "platform/scene.h"

// How long a toast stays before it fades, and its fade; the same for a banner.
inline constexpr double TOAST_SECONDS = 1.4;
inline constexpr double TOAST_FADE_SECONDS = 0.3;
inline constexpr double BANNER_SECONDS = 2.4;

// Shows `text` as the toast ("Toast", its label "ToastText"); returns its object.
platform::SceneObject* showToast(const std::string& text);
// Shows `text` as the banner ("Banner", its label "BannerText"); returns its object.
platform::SceneObject* showBanner(const std::string& text);
