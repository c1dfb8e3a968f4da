/*
 * Decides from two stored ints whether a match shows its teaching notes and whether the hold hint
 * still appears; pending only reads, while the other functions save what they change at once.
 */
#include "wallet/first_match_notes.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/log.h"
#include "platform/prefs.h"
#include "wallet/stats.h"

using platform::Log;
using platform::PrefsStore;

namespace first_match {

bool pending(bool warn) {
    const PrefsStore& store = PrefsStore::instance();
    if (store.hasKey(NOTES_KEY)) {
        // The two defaults differ, so only a stored int answers the same twice. A text leaves v at
        // -1 and falls through to the match count.
        const bool isInt = store.getInt(NOTES_KEY, 0) == store.getInt(NOTES_KEY, 1);
        const int v = isInt ? store.getInt(NOTES_KEY) : -1;
        if (v == 0 || v == 1) return v == 0;
        if (warn)
            Log::warning(fmt::format("first match: stored {} is not 1 or 0; read as missing", NOTES_KEY));
    }
    // A player who has played before needs no teaching.
    return stats::load(false).all().matches == 0;
}

void done() {
    PrefsStore& store = PrefsStore::instance();
    store.setInt(NOTES_KEY, 1);
    store.save();
}

void replay() {
    PrefsStore& store = PrefsStore::instance();
    store.setInt(NOTES_KEY, 0);
    store.save();
    Log::info("first match: the notes come again in the next match");
}

bool holdHintWanted() {
    PrefsStore& store = PrefsStore::instance();
    // A missing, non-int or negative entry counts as 0; a stored 2 allows one last hint and
    // becomes 3.
    const int shown = store.hasInt(HOLD_HINT_KEY) ? std::max(0, store.getInt(HOLD_HINT_KEY)) : 0;
    if (shown >= HOLD_HINT_MATCHES) return false;
    store.setInt(HOLD_HINT_KEY, shown + 1);
    store.save();
    return true;
}

}  // namespace first_match
