/*
 * Keeps the player's running totals in the preferences store and turns missing or damaged entries
 * into usable numbers as they are read. The read helpers take a `warn` flag, so a caller decides
 * whether a bad entry reaches the log. recordMatch adds one result to what is stored and then
 * saves; noteChipsHeld, which the wallet's own saves call too, touches just the chip record. No
 * totals are cached here: the store is the shared state, and load sees whatever the last write
 * left.
 */
#include "wallet/stats.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/prefs.h"
#include "wallet/wallet.h"

using platform::Log;
using platform::PrefsStore;

namespace stats {

namespace {

// The wallet's keys that the record reads or clears.
const std::string STREAK = wallet::WIN_STREAK_KEY;
const std::string TOTAL_WINS = wallet::TOTAL_WINS_KEY;
const std::string CHIPS = wallet::CHIPS_KEY;

// A player with nothing stored holds the wallet every table starts with.
constexpr int64_t STARTING_CHIPS = wallet::GIFT;
constexpr int CUT_MODE = 101;
constexpr int HIDE_MODE = 102;

int readCount(const PrefsStore& store, const std::string& key, bool warn) {
    if (!store.hasKey(key)) return 0;
    // Only an int gives the same answer whatever the default.
    bool isInt = store.getInt(key, 0) == store.getInt(key, 1);
    // -1 marks an entry that is not an int, so it fails the next test together with the negative
    // counts: a stored -3 and a stored text both end as 0.
    int v = isInt ? store.getInt(key) : -1;
    if (v >= 0) return v;
    if (warn) {
        std::string shown = isInt ? std::to_string(v) : fmt::format("the text '{}'", store.getString(key));
        Log::warning(fmt::format("stats: stored {} is {}, not a count; using 0", key, shown));
    }
    return 0;
}

// A missing wallet gives 0 here, which is why load and reset test for the key first and fall back
// to the starting chips. A negative number parses and is passed on unchanged.
int64_t readChips(const PrefsStore& store, const std::string& key, bool warn) {
    if (!store.hasKey(key)) return 0;
    std::string text = store.getString(key, "");
    int64_t v = 0;
    if (!wallet::parseChips(text, v)) {
        if (warn)
            Log::warning(fmt::format("stats: stored {} is '{}', not a number of chips; using 0", key, text));
        return 0;
    }
    return v;
}

// The most chips held as stored. Every profile starts with the starting chips, so a record not
// written yet (or one that cannot be read) is never below them.
int64_t storedRecord(const PrefsStore& store, bool warn) {
    if (!store.hasKey(MOST_CHIPS)) return STARTING_CHIPS;
    std::string text = store.getString(MOST_CHIPS, "");
    int64_t v = 0;
    if (!wallet::parseChips(text, v)) {
        if (warn)
            Log::warning(fmt::format("stats: stored {} is '{}', not a number of chips; using {}", MOST_CHIPS,
                                     text, STARTING_CHIPS));
        return STARTING_CHIPS;
    }
    return v;
}

// Adds in 64 bits and caps the result, because 2147483647 + 1 would overflow an int. A damaged
// count starts again from 0, without a warning.
void bump(PrefsStore& store, const std::string& key, int by) {
    int64_t v = static_cast<int64_t>(readCount(store, key, false)) + by;
    store.setInt(key, static_cast<int>(std::min<int64_t>(v, INT32_MAX)));
}

}  // namespace

int ModeStats::winRatePercent() const {
    if (matches <= 0) return 0;
    // 100.0 makes the division a floating-point one; lround takes halves away from zero, so 2 of 3
    // gives 67 and 1 of 8 (12.5) gives 13.
    return static_cast<int>(std::lround(100.0 * wins / matches));
}

Stats load(bool warn) {
    const PrefsStore& store = PrefsStore::instance();
    Stats s;
    s.cut = {readCount(store, CUT_MATCHES, warn), readCount(store, CUT_WINS, warn)};
    s.hide = {readCount(store, HIDE_MATCHES, warn), readCount(store, HIDE_WINS, warn)};
    // No warning for this key: wallet::readCount logs a bad streak when the wallet loads it.
    s.currentStreak = readCount(store, STREAK, false);
    s.bestStreak = std::max(readCount(store, BEST_STREAK, warn), s.currentStreak);
    s.tens = readCount(store, TENS, warn);
    s.sweeps = readCount(store, SWEEPS, warn);
    int64_t held = store.hasKey(CHIPS) ? readChips(store, CHIPS, false) : STARTING_CHIPS;
    s.mostChips = std::max(storedRecord(store, warn), held);
    return s;
}

void recordMatch(int mode, bool won, int ourTens, int streak, int64_t chips) {
    PrefsStore& store = PrefsStore::instance();
    // Any other mode counts no match or win, but its tens, streak and chips are still recorded
    // below.
    if (mode == CUT_MODE || mode == HIDE_MODE) {
        bool cut = mode == CUT_MODE;
        bump(store, cut ? CUT_MATCHES : HIDE_MATCHES, 1);
        if (won) bump(store, cut ? CUT_WINS : HIDE_WINS, 1);
    }
    bump(store, TENS, std::clamp(ourTens, 0, 4));
    if (ourTens == 4) bump(store, SWEEPS, 1);
    store.setInt(BEST_STREAK, std::max(readCount(store, BEST_STREAK, false), std::max(0, streak)));
    noteChipsHeld(store, chips);
    store.save();
}

void noteChipsHeld(PrefsStore& store, int64_t chips) {
    // With no record stored, a first stake down to 9500 chips still writes "10000"; a wallet of
    // 10500 writes "10500".
    const int64_t record = std::max(storedRecord(store, false), chips);
    const std::string text = std::to_string(record);
    if (!store.hasKey(MOST_CHIPS) || store.getString(MOST_CHIPS, "") != text)
        store.setString(MOST_CHIPS, text);
}

// Zeros are written instead of removing the keys, because wallet::readCount keeps the value in
// memory when a key is missing. A Wallet already loaded shows the old counts until it reads its
// progress again.
void reset() {
    PrefsStore& store = PrefsStore::instance();
    for (const std::string* key : {&CUT_MATCHES, &CUT_WINS, &HIDE_MATCHES, &HIDE_WINS, &BEST_STREAK, &TENS,
                                   &SWEEPS, &STREAK, &TOTAL_WINS})
        store.setInt(*key, 0);
    int64_t held = store.hasKey(CHIPS) ? readChips(store, CHIPS, false) : STARTING_CHIPS;
    // This can put the record below the starting chips: with 3000 held it becomes "3000", and
    // storedRecord then returns 3000.
    store.setString(MOST_CHIPS, std::to_string(std::max<int64_t>(0, held)));
    store.save();
    Log::info("stats: reset");
}

}  // namespace stats
