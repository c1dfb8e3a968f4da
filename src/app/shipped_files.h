#pragma once
#include <string>

namespace app {

// A file the program ships (the default settings): beside the binary when it runs from its build
// folder, else in the data folder of the installed tree (../share/mindi from bin/), found relative
// to the binary so an installed tree can move. Empty when neither has it.
std::string findShippedFile(const std::string& name);
// The folder of the compiled catalogues (<lang>/LC_MESSAGES/mindi.mo): locale/ beside the binary
// in its build folder, else the installed tree's share/locale. Empty when there is none.
std::string findCatalogueFolder();

}  // namespace app
