#include "platform/prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/log.h"

namespace platform {
namespace fs = std::filesystem;

PrefsStore& PrefsStore::instance() {
    static PrefsStore s;
    return s;
}

std::string PrefsStore::defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/mindi";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/mindi";
    return "./mindi-data";
}

void PrefsStore::open(const std::string& path) {
    mPath = path;
    mInts.clear();
    mTexts.clear();
    std::error_code ec;
    if (!fs::exists(path, ec)) return;
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    try {
        auto doc = nlohmann::json::parse(ss.str());
        if (!doc.is_object()) throw std::runtime_error("not an object");
        std::map<std::string, int> ints;
        std::map<std::string, std::string> texts;
        if (doc.contains("ints")) {
            for (auto& [k, v] : doc.at("ints").items()) {
                if (!v.is_number_integer())
                    throw std::runtime_error("int value of '" + k + "' is not an integer");
                auto n = v.get<int64_t>();
                if (n < INT32_MIN || n > INT32_MAX)
                    throw std::runtime_error("int value of '" + k + "' out of range");
                ints[k] = static_cast<int>(n);
            }
        }
        if (doc.contains("texts")) {
            for (auto& [k, v] : doc.at("texts").items()) {
                if (!v.is_string()) throw std::runtime_error("text value of '" + k + "' is not a text");
                texts[k] = v.get<std::string>();
            }
        }
        mInts = std::move(ints);
        mTexts = std::move(texts);
    } catch (const std::exception& e) {
        // Keep the player's file for a human to look at; start from defaults.
        std::string aside = path + ".unreadable-" + std::to_string(std::time(nullptr));
        for (int i = 1; fs::exists(aside, ec); ++i)
            aside = path + ".unreadable-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(i);
        fs::rename(path, aside, ec);
        Log::warning("prefs: store '" + path + "' is unreadable (" + e.what() + "); moved to '" + aside +
                     "', starting from defaults");
    }
}

bool PrefsStore::hasKey(const std::string& key) const {
    return mInts.count(key) || mTexts.count(key);
}

int PrefsStore::getInt(const std::string& key, int defaultValue) const {
    auto it = mInts.find(key);
    return it == mInts.end() ? defaultValue : it->second;
}

std::string PrefsStore::getString(const std::string& key, const std::string& defaultValue) const {
    auto it = mTexts.find(key);
    return it == mTexts.end() ? defaultValue : it->second;
}

void PrefsStore::setInt(const std::string& key, int value) {
    mTexts.erase(key);
    mInts[key] = value;
}

void PrefsStore::setString(const std::string& key, const std::string& value) {
    mInts.erase(key);
    mTexts[key] = value;
}

void PrefsStore::deleteKey(const std::string& key) {
    mInts.erase(key);
    mTexts.erase(key);
}

void PrefsStore::deleteAll() {
    mInts.clear();
    mTexts.clear();
}

namespace {
bool writeAll(int fd, const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        off += static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

bool PrefsStore::save() {
    if (mPath.empty()) return false;
    nlohmann::json doc;
    doc["ints"] = nlohmann::json::object();
    doc["texts"] = nlohmann::json::object();
    for (auto& [k, v] : mInts) doc["ints"][k] = v;
    for (auto& [k, v] : mTexts) doc["texts"][k] = v;
    std::string data = doc.dump(1) + "\n";

    fs::path target(mPath);
    fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::string tmp = mPath + ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        Log::warning("prefs: cannot write '" + tmp + "': " + std::strerror(errno));
        return false;
    }
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), mPath.c_str()) != 0) {
        Log::warning("prefs: cannot save '" + mPath + "': " + std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace platform
