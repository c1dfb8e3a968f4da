// A profile service reply as a server may send it: what the reply handlers take from it (ids,
// names, picture addresses), the names the badges show, the picture request and its address check,
// and the log lines made of it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "net/profile_service.h"
#include "platform/http.h"
#include "platform/log.h"

using platform::Log;

namespace {

// A logged line must hold no byte that could end the line or start a terminal sequence.
bool safeForTheLog(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (c == 0xC2 && i + 1 < line.size()) {
            const auto n = static_cast<unsigned char>(line[i + 1]);
            if (n >= 0x80 && n <= 0x9F) return false;  // C1 controls
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    bool wellFormed = true;
    std::vector<ProfileEntry> players = parseProfiles(reply, &wellFormed);
    FUZZ_CHECK(wellFormed || players.empty());

    const std::string logged = "reply: " + Log::excerpt(reply);
    FUZZ_CHECK(logged.size() < 200);
    FUZZ_CHECK(safeForTheLog(Log::escapeControl(logged)));

    for (const ProfileEntry& e : players) {
        for (const std::string* text : {&e.id, &e.name, &e.avatarUrl})
            FUZZ_CHECK(safeForTheLog(Log::escapeControl("player 1: " + *text)));
        const std::string shown = shortName(e.name, 10);
        FUZZ_CHECK(shown == e.name || shown.size() <= e.name.size() + 3);
        FUZZ_CHECK(shortName(shown, 10) == shown);  // a cut name is not cut again
        if (!e.avatarUrl.empty()) {
            const std::string url = pictureUrl122(e.avatarUrl);
            const std::string suffix = "?width=122&height=122";
            FUZZ_CHECK(url.size() >= suffix.size() &&
                       url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0);
            FUZZ_CHECK(url.find('?') == url.size() - suffix.size());
            std::string why;
            if (!platform::HttpClient::isAllowedUrl(url, &why)) FUZZ_CHECK(!why.empty());
        }
    }
    return 0;
}
