// The wallet's rules on their own: reading the stored text, the stake, winnings and the gift.
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/log.h"
#include "platform/prefs.h"
#include "support/scratch_store.h"
#include "wallet/stats.h"

namespace {

constexpr int64_t MOST = std::numeric_limits<int64_t>::max();

// One row: the text put under "chips", the balance expected in mChips after loading, and whether a
// warning is expected in the log.
struct ReadCase {
    const char* stored;
    int64_t read;
    bool warned;
};

// Refused text must give 0, not the starting gift, so each row checks both the balance and the
// log. A negative number is refused though it is well formed, and 9223372036854775808 because it
// is one past MOST.
TEST(Wallet, ReadsTheStoredTextOrZeroWithAWarning) {
    const ReadCase cases[] = {
        {"10000", 10000, false},
        {"0", 0, false},
        {"5000000000", 5000000000, false},
        {"9223372036854775807", MOST, false},
        {"-1", 0, true},
        {"-9223372036854775808", 0, true},
        {"9223372036854775808", 0, true},
        {"99999999999999999999", 0, true},
        {"", 0, true},
        {"12x", 0, true},
        {" 12", 0, true},
        {"+12", 0, true},
        {"1e3", 0, true},
        {"lots\nof chips", 0, true},
    };
    ScratchStore scratch("wallet");
    auto& store = platform::PrefsStore::instance();
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.stored);
        store.setString("chips", c.stored);
        platform::LogCapture log;
        wallet::Wallet w;
        // True even for text that is refused: the result says that the key was there, not that its
        // text could be read. A missing key gives false, as the next test checks.
        EXPECT_TRUE(w.loadChips(store));
        EXPECT_EQ(w.mChips, c.read);
        const auto warnings = log.withPrefix("wallet: the stored chips");
        EXPECT_EQ(!warnings.empty(), c.warned);
        // The stored text never breaks the log line.
        for (const std::string& line : warnings) EXPECT_EQ(line.find('\n'), std::string::npos);
    }
}

TEST(Wallet, MissingKeysLeaveTheStartingValues) {
    ScratchStore scratch("wallet");
    auto& store = platform::PrefsStore::instance();
    wallet::Wallet w;
    EXPECT_FALSE(w.loadChips(store));
    w.loadProgress(store);
    EXPECT_EQ(w.mChips, wallet::GIFT);
    EXPECT_EQ(w.mTotalWins, 0);
    EXPECT_EQ(w.mWinStreak, 0);
    // The same wallet is loaded again: once the keys exist, loadProgress replaces the zeros with
    // what is stored.
    store.setInt("totalwins", 7);
    store.setInt("streak", 2);
    w.loadProgress(store);
    EXPECT_EQ(w.mTotalWins, 7);
    EXPECT_EQ(w.mWinStreak, 2);
}

TEST(Wallet, StakesOnlyWhatItHolds) {
    // The stake is 500, so 10000 becomes 9500 and exactly 500 may still be staked, leaving 0. At
    // 499 or below zero stake() must refuse and leave the balance as it was.
    const std::pair<int64_t, int64_t> cases[] = {{10000, 9500}, {500, 0}, {499, 499}, {0, 0}, {-200, -200}};
    for (auto [before, after] : cases) {
        SCOPED_TRACE(before);
        wallet::Wallet w;
        w.mChips = before;
        // Asked before stake(), which changes the balance: from 500 it leaves 0, and canStake()
        // would then say no.
        EXPECT_EQ(w.canStake(), before >= 500);
        EXPECT_EQ(w.stake(), before >= 500);
        EXPECT_EQ(w.mChips, after);
    }
}

TEST(Wallet, WinningsNeverWrapRound) {
    wallet::Wallet w;
    // A win pays 1000, which would pass MOST by 600 here. The balance has to stop at MOST, since
    // signed overflow is undefined.
    w.mChips = MOST - 400;
    w.recordWin();
    EXPECT_EQ(w.mChips, MOST);
    w.pay(wallet::REWARD);
    EXPECT_EQ(w.mChips, MOST);
    w.mChips = 9500;
    w.mTotalWins = 3;
    w.mWinStreak = 2;
    w.recordWin();
    EXPECT_EQ(w.mChips, 10500);
    EXPECT_EQ(w.mTotalWins, 4);
    EXPECT_EQ(w.mWinStreak, 3);
    // A loss takes no chips, as stake() is what lowers the balance. It ends the streak and keeps
    // the total of wins.
    w.recordLoss();
    EXPECT_EQ(w.mChips, 10500);
    EXPECT_EQ(w.mTotalWins, 4);
    EXPECT_EQ(w.mWinStreak, 0);
    // The gift sets the balance and does not add to it: 10500 goes down to 10000.
    w.gift();
    EXPECT_EQ(w.mChips, 10000);
}

TEST(Wallet, SavesInTheStoredForm) {
    ScratchStore scratch("wallet");
    wallet::Wallet w;
    w.mChips = -3;  // only an old store holds one, but it is written as it is
    w.mTotalWins = 5;
    w.mWinStreak = 1;
    w.saveChips(platform::PrefsStore::instance());
    // A second store opened on the same path shows what reached the disk, not what the shared
    // instance holds in memory.
    platform::PrefsStore disk;
    disk.open(scratch.prefsPath());
    EXPECT_EQ(disk.getString("chips"), "-3");
    // saveChips leaves the win counters alone; saveProgress, below, writes them together with the
    // chips.
    EXPECT_FALSE(disk.hasKey("totalwins"));
    // Too large for 32 bits, so this also shows that the chips are kept as text at full width.
    w.mChips = 5000000000;
    w.saveProgress(platform::PrefsStore::instance());
    disk.open(scratch.prefsPath());
    EXPECT_EQ(disk.getString("chips"), "5000000000");
    EXPECT_EQ(disk.getInt("totalwins"), 5);
    EXPECT_EQ(disk.getInt("streak"), 1);
}

// The most chips held is the wallet's high-water mark, whenever it was saved: a gift, a reward or
// a won match, and not only the result of a match.
TEST(Wallet, EverySaveRaisesTheMostChipsHeld) {
    ScratchStore scratch("wallet");
    auto& store = platform::PrefsStore::instance();
    wallet::Wallet w;
    w.mChips = 300;
    w.saveChips(store);
    w.gift();  // a wallet below the stake is topped up, saved, then staked
    w.saveChips(store);
    ASSERT_TRUE(w.stake());
    // The balance is 9500 by now, so the expected 10000 can come only from the save made between
    // the gift and the stake.
    w.saveProgress(store);
    EXPECT_EQ(stats::load(false).mostChips, 10000);
    // Two rewards of 500 lift 9500 to 10500, a new record.
    w.pay(wallet::REWARD);
    w.pay(wallet::REWARD);
    w.saveChips(store);
    w.mChips = 200;  // lost since: the record stays
    w.saveProgress(store);
    platform::PrefsStore disk;
    disk.open(scratch.prefsPath());
    EXPECT_EQ(disk.getString("stats_most_chips"), "10500") << "saved with the wallet";
    EXPECT_EQ(stats::load(false).mostChips, 10500);
}

// A fresh profile holds the starting chips before anything is stored: a first stake does not
// make 9,500 the most it ever held, and a record that cannot be read is not below them either.
TEST(Wallet, TheStartingChipsAreHeldSoAStakeNeverLowersTheRecord) {
    struct Case {
        const char* storedRecord;  // null: none stored yet
        int64_t chipsBefore;
        const char* recordAfter;
    };
    const Case cases[] = {
        {nullptr, wallet::GIFT, "10000"},  // the first match of a fresh profile
        {"not chips", wallet::GIFT, "10000"},
        {"12000", 12000, "12000"},
        {"3000", 3000, "3000"},  // after a reset at 3,000 the record is what was held then
    };
    for (const Case& c : cases) {
        ScratchStore scratch("record");
        auto& store = platform::PrefsStore::instance();
        if (c.storedRecord) store.setString("stats_most_chips", c.storedRecord);
        wallet::Wallet w;
        w.mChips = c.chipsBefore;
        ASSERT_TRUE(w.stake());
        w.saveProgress(store);
        platform::PrefsStore disk;
        disk.open(scratch.prefsPath());
        EXPECT_EQ(disk.getString("chips"), std::to_string(c.chipsBefore - wallet::STAKE));
        EXPECT_EQ(disk.getString("stats_most_chips"), c.recordAfter)
            << (c.storedRecord ? c.storedRecord : "none");
        EXPECT_EQ(stats::load(false).mostChips, std::stoll(c.recordAfter));
    }
}

TEST(Wallet, ShowsPlainOrGroupedThousands) {
    // 999 and 1000 lie on either side of the first comma. The lowest int64_t is here because its
    // magnitude does not fit the type, so simply negating it would overflow.
    const std::tuple<int64_t, const char*, const char*> cases[] = {
        {0, "0", "0"},
        {999, "999", "999"},
        {1000, "1000", "1,000"},
        {10500, "10500", "10,500"},
        {1234567, "1234567", "1,234,567"},
        {-1500, "-1500", "-1,500"},
        {MOST, "9223372036854775807", "9,223,372,036,854,775,807"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808", "-9,223,372,036,854,775,808"},
    };
    for (auto& [value, plain, grouped] : cases) {
        EXPECT_EQ(wallet::plainText(value), plain);
        EXPECT_EQ(wallet::groupedText(value), grouped);
    }
}

}  // namespace
