#pragma once
// A word that rises from the wallet after a rewarded video: "+500 chips" when it paid, and why
// not when it did not. It belongs to the scene it is shown in and goes away by itself.
#include <string>

#include "platform/catalogue.h"
#include "platform/scene.h"

inline const std::string REWARD_PAID_NOTE = platform::trMark("+500 chips");
inline const std::string REWARD_SKIPPED_NOTE = platform::trMark("Skipped: no chips");

// Shows the note just below `near` (the wallet's label); at the top left when it is missing.
// Returns the note's object ("RewardNote").
platform::SceneObject* showRewardNote(const std::string& text, bool paid, const platform::SceneObject* near);
