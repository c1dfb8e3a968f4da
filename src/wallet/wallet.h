#pragma once
// The player's chips and stored progress: one owner for the title screen and the table.
//
// The stored form is fixed: "chips" is the decimal text of the 64-bit wallet, "totalwins" and
// "streak" are integers. Rules every screen applies the same way:
//   - a stored text that is not a plain decimal number, a negative one, or one beyond 64 bits is
//     a damaged wallet: a warning is logged and it reads as 0;
//   - a match stakes STAKE; a wallet that cannot pay it is topped up to GIFT first (the gift);
//   - winnings and rewards are added without ever wrapping round;
//   - the store is written at once whenever the wallet changes hands (stake, winnings, rewards),
//     so closing the game at any moment loses nothing and gives nothing back.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/catalogue.h"

namespace platform {
class PrefsStore;
class SceneObject;
}  // namespace platform

namespace wallet {

inline constexpr int64_t STAKE = 500;
inline constexpr int64_t PRIZE = 1000;  // paid for a won match; the stake is not returned
inline constexpr int64_t GIFT = 10000;  // what a wallet that cannot pay the stake is set to
inline constexpr int64_t REWARD = 500;  // a finished rewarded video
// What the player reads when an empty wallet is topped up, at the table and on the title (the
// game's long-standing words, "coins" and all; the log carries them too).
inline constexpr const char* GIFT_MESSAGE =
    platform::trMark("Congratulations, you have been rewarded 10000 coins.");
inline constexpr const char* CHIPS_KEY = "chips";
inline constexpr const char* TOTAL_WINS_KEY = "totalwins";
inline constexpr const char* WIN_STREAK_KEY = "streak";

// Reads a stored wallet text: a plain decimal 64-bit number (optional leading '-'), or nothing.
bool parseChips(const std::string& text, int64_t& out);
// A stored count ("totalwins", "streak"): current when missing; below zero or not a number is
// logged and reads as 0.
int readCount(const platform::PrefsStore& store, const std::string& key, int current);

// The stored form of a wallet: plain decimal ("10500"), whatever the player's language.
std::string plainText(int64_t chips);
// The two ways chips are shown, in the player's language's digits: plain ("10500") on the table
// and the title, grouped ("10,500"; in Hindi, Gujarati and Marathi "1,00,000" for a lakh) right
// after a match result.
std::string shownText(int64_t chips);
std::string groupedText(int64_t chips);

class Wallet {
  public:
    // Public under the names the screens have always used; the operations below keep the rules.
    int64_t mChips = GIFT;
    int mTotalWins = 0;
    int mWinStreak = 0;

    // Reads "chips" (and, with progress, "totalwins" and "streak") from the store. Missing keys
    // leave the values as they are; a damaged wallet text is logged and reads as 0. Returns
    // whether "chips" was stored.
    bool loadChips(platform::PrefsStore& store);
    // Counts below zero (or not numbers) are logged and read as 0.
    bool loadProgress(platform::PrefsStore& store);

    bool canStake() const { return mChips >= STAKE; }
    // Takes the stake; a wallet that cannot pay it is left alone (false, with a warning).
    bool stake();
    // Adds chips, stopping at the largest wallet instead of wrapping round.
    void pay(int64_t amount);
    // The top-up of a wallet that cannot pay the stake.
    void gift() { mChips = GIFT; }
    // A won match: the prize, one more win and a longer streak. A lost one ends the streak.
    void recordWin();
    void recordLoss() { mWinStreak = 0; }

    // Writes "chips" and saves the store.
    void saveChips(platform::PrefsStore& store) const;
    // Writes "chips", "totalwins" and "streak" and saves the store.
    void saveProgress(platform::PrefsStore& store) const;
};

// The rewarded-video service of the loaded scenes, if any. The ads code installs it; the game
// scene asks it to show a video with a reward type and gets told when a reward is earned.
struct RewardVideoService {
    std::function<void(const std::string& rewardType)> show;
};
void setRewardVideoService(RewardVideoService* service);
RewardVideoService* rewardVideoService();

// Who is paid a reward earned at the table: the loaded table sets itself, and clears it (an
// empty receiver) when it goes.
struct TableRewardReceiver {
    std::function<void(int64_t chips)> credit;
    // The label the table shows its chips in, for a word beside it.
    std::function<const platform::SceneObject*()> walletLabel;
};
void setTableRewardReceiver(TableRewardReceiver receiver);
// False when no table is there to take it.
bool creditTableReward(int64_t chips);
// The table's wallet label, or null when there is no table.
const platform::SceneObject* tableWalletLabel();

}  // namespace wallet
