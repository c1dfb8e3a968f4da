/*
 * Completes server addresses, makes random texts of capitals and digits, and hands the
 * reachability question to Kx_RunSession. An address is trimmed, checked for characters, scheme
 * and host, then given SERVER_PATH if it does not already end with it. The functions do not depend
 * on one another; only RandomString keeps something between calls, an atomic counter.
 */
#include "cards/constants.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <random>

#include "cards/run_session.h"
#include "platform/log.h"

// Blank input counts as valid and empties out. A rejected text logs its reason, returns false and
// leaves out untouched.
bool Constants::serverUrlFrom(const std::string& value, std::string& out) {
    size_t b = value.find_first_not_of(" \t\r\n");
    size_t e = value.find_last_not_of(" \t\r\n");
    if (b == std::string::npos) {
        out.clear();
        return true;
    }
    std::string url = value.substr(b, e - b + 1);
    auto reject = [&](const char* why) {
        platform::Log::warning(fmt::format("Ignoring server address \"{}\": {}", url, why));
        return false;
    };
    // A '?' or '#' would turn the path appended below into query or fragment text. Reading bytes
    // as unsigned makes non-ASCII ones compare above 0x7f, so they are refused too.
    for (unsigned char ch : url)
        if (ch <= 0x20 || ch >= 0x7f || ch == '?' || ch == '#' || ch == '\\')
            return reject("it holds a character that does not belong in a server address");
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) {
        url = "https://" + url;
    } else {
        std::string s = url.substr(0, scheme);
        for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (s != "https" && s != "http") return reject("only https addresses are supported");
        url = s + url.substr(scheme);
    }
    size_t hostStart = url.find("://") + 3;
    size_t hostEnd = url.find('/', hostStart);
    if (hostEnd == hostStart || hostStart >= url.size()) return reject("it names no host");
    while (url.size() > hostStart && url.back() == '/') url.pop_back();
    const std::string path = SERVER_PATH;
    if (url.size() < path.size() || url.compare(url.size() - path.size(), path.size(), path) != 0)
        url += path;
    out = url;
    return true;
}

std::string Constants::RandomString(int32_t length) {
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Leaves out the terminating zero, which sizeof counts; pick's bounds are inclusive, hence the
    // further - 1 there.
    constexpr int ALPHABET_SIZE = sizeof(ALPHABET) - 1;
    if (length <= 0) return {};
    // A fresh clock-seeded generator per call; the counter keeps two calls within one clock
    // tick from giving the same text.
    static std::atomic<uint64_t> calls{0};
    uint64_t ticks =
        static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::seed_seq seq{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32),
                      static_cast<uint32_t>(calls.fetch_add(1))};
    std::mt19937 gen(seq);
    std::uniform_int_distribution<int> pick(0, ALPHABET_SIZE - 1);
    std::string out(static_cast<size_t>(length), ' ');
    for (char& ch : out) ch = ALPHABET[pick(gen)];
    return out;
}

bool Constants::isNetworkReachable() {
    return Kx_RunSession::isNetworkReachable();
}
