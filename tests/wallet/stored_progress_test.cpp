// Progress read from a store file that was edited by hand or by another version: each value is
// read in any form that still says what it meant, and a count never reads below zero.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/log.h"
#include "platform/prefs.h"
#include "support/scratch_store.h"
#include "wallet/wallet.h"

namespace {

TEST(StoredProgress, ChipsInEitherFormAndCountsNeverBelowZero) {
    struct Case {
        const char* file;
        int64_t chips;
        int wins;
        int streak;
        const char* warning;  // the start of the one warning, or empty
    } cases[] = {
        {R"({"ints": {"totalwins": 77, "streak": 3}, "texts": {"chips": "123500"}})", 123500, 77, 3, ""},
        {R"({"ints": {"chips": 123500, "totalwins": 77}})", 123500, 77, 0, ""},
        {R"({"ints": {"chips": 99999999999}})", 99999999999, 0, 0, "prefs: store"},
        {R"({"texts": {"chips": 123500}})", 123500, 0, 0, "prefs: store"},
        {R"({"ints": {"totalwins": -5}, "texts": {"chips": "700"}})", 700, 0, 0,
         "wallet: the stored totalwins -5 is below zero; read as 0"},
        {R"({"ints": {"streak": -1}})", wallet::GIFT, 0, 0, "wallet: the stored streak -1 is below zero"},
        {R"({"ints": {"totalwins": 99999999999}})", wallet::GIFT, 2147483647, 0, "prefs: store"},
        {R"({"texts": {"totalwins": "many"}})", wallet::GIFT, 0, 0, "wallet: the stored totalwins 'many'"},
    };
    ScratchStore scratch("stored-progress");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        { std::ofstream(scratch.prefsPath()) << c.file; }
        platform::LogCapture log;
        auto& store = platform::PrefsStore::instance();
        store.open(scratch.prefsPath());
        wallet::Wallet w;
        w.loadProgress(store);
        EXPECT_EQ(w.mChips, c.chips);
        EXPECT_EQ(w.mTotalWins, c.wins);
        EXPECT_EQ(w.mWinStreak, c.streak);
        if (*c.warning) {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0].rfind(c.warning, 0), 0u) << log.lines()[0];
        } else {
            EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
        }
    }
}

}  // namespace
