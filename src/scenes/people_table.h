#pragma once
// The game scene at a table of people (PLAY WITH FRIENDS): the table plays the table service's
// events, and shows beside them what online/remote_table_view.h describes. Tappable objects:
// "EmoteButton", and on its panel "Emote_hello", "Emote_well_played", "Emote_oops", "Emote_thanks",
// "Emote_wow", "Emote_hurry".
#include "match/game_manager.h"
#include "match/table_handles.h"

// When the run's table session has a match on, links the table to it and builds what a table of
// people shows beyond the table (before the table's handles are set). False otherwise.
bool addPeopleToTable(GameManager* gm, const TableHandles& handles);
