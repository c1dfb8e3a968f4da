#pragma once
#include <cstdint>
#include <functional>
#include <string>

class GameManager;

namespace wallet {

// Reads a stored wallet text. Only a plain decimal 64-bit number (optional leading '-') is
// accepted; anything else reads as 0.
int64_t parseChips(const std::string& text);

// Grouped thousands, no decimals: 10500 -> "10,500".
std::string formatN0(int64_t chips);

// The rewarded-video service of the loaded scenes, if any. The ads code installs it; the game
// scene asks it to show a video with a reward type and gets told when a reward is earned.
struct RewardVideoService {
    std::function<void(const std::string& rewardType)> show;
};
void setRewardVideoService(RewardVideoService* service);
RewardVideoService* rewardVideoService();

}  // namespace wallet
