#pragma once
// The table service of a run (PLAY WITH FRIENDS): its address from --table-server, or else from the
// deployment's settings file, checked once at the start. Desktop and browser share it.
#include <ostream>
#include <string>

#include "app/options.h"

namespace app {

// Sets up the run's table session when an address is given and usable. A flag's address that cannot
// be used is refused with a one-line error (false: the run stops); a settings file's is refused with
// a one-line warning, and the run goes on without the table service. --offline means none.
bool setUpTableService(const Options& o, const std::string& settingsText, const std::string& settingsSource,
                       std::ostream& err);

}  // namespace app
