// What a language needs on the desktop: its catalogue and fonts are on disk already (the
// browser's counterpart, web/language_web.cpp, fetches them).
#include "platform/language.h"

namespace platform {

void prepareLanguage(const std::string& code, std::function<void(bool ok)> done) {
    if (done) done(findLanguage(code) != nullptr);
}

}  // namespace platform
