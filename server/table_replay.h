#pragma once
// A table's stored record played again: a new driver from the table's seed is given the people's
// actions (every hide and card as stored) and must make every stored event again, deal for deal and
// card for card. What it prints is the table's matches as a person reads them.
#include <string>
#include <vector>

#include "server/table_store.h"

namespace mindi::table {

struct ReplayReport {
    bool mSame = false;               // every event came again as stored
    std::string mProblem;             // where it did not, or why it could not be replayed
    int mMatches = 0;                 // matches dealt
    int mCards = 0;                   // cards played
    std::vector<std::string> mLines;  // the matches, card for card
};

ReplayReport replayTable(const TableRow& row, const std::vector<StoredEvent>& events);

}  // namespace mindi::table
