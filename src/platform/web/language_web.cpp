// What a language needs in the browser: its fonts and its catalogue are fetched the first time it
// is shown (an English page loads neither), by the page (web/shell/boot.js).
#include <emscripten/emscripten.h>

#include <map>
#include <vector>

#include "platform/language.h"
#include "platform/log.h"
#include "platform/web/page.h"

namespace platform {

namespace {

std::map<std::string, std::vector<std::function<void(bool)>>>& waiting() {
    static std::map<std::string, std::vector<std::function<void(bool)>>> w;
    return w;
}

}  // namespace

void prepareLanguage(const std::string& code, std::function<void(bool ok)> done) {
    if (!findLanguage(code)) {
        if (done) done(false);
        return;
    }
    if (code == SOURCE_LANGUAGE) {
        if (done) done(true);
        return;
    }
    auto& list = waiting()[code];
    list.push_back(std::move(done));
    if (list.size() == 1) mindi_lang_load(code.c_str());
}

}  // namespace platform

extern "C" {

// The page has fetched a language's files (ok), or could not.
EMSCRIPTEN_KEEPALIVE void mindi_lang_loaded(const char* code, int ok) {
    auto it = platform::waiting().find(code ? code : "");
    if (it == platform::waiting().end()) return;
    std::vector<std::function<void(bool)>> callbacks = std::move(it->second);
    platform::waiting().erase(it);
    if (!ok) platform::Log::warning(std::string("language: the page could not fetch the files of ") + code);
    for (auto& c : callbacks)
        if (c) c(ok != 0);
}

}  // extern "C"
