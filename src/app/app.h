#pragma once
#include <ostream>

#include "app/options.h"

namespace app {

// Runs the program with parsed options and returns its exit code: 0 fine, 1 something failed
// at run time (no window, no font, a picture that cannot be saved, a script tap that finds
// nothing), 2 a bad request (unknown scene, bad script). Errors are one line on `err`.
int runApp(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace app
