// The store file as it may be found on disk: whatever it holds, opening it never crashes or
// hangs; a file that is read gives a store that saves and reads back the same; one that is not
// read is moved aside whole, never lost.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "platform/prefs.h"

namespace fs = std::filesystem;
using platform::PrefsStore;

namespace {

// tmpfs where there is one: a save syncs, and a disk would make each run slow.
fs::path scratchDir() {
    static const fs::path dir = [] {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path d = base / ("mindi-fuzz-store-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path dir = scratchDir();
    const fs::path path = dir / "prefs.json";
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    PrefsStore store;
    store.open(path.string());
    if (fs::exists(path)) {
        // Read: it saves, and the saved file reads back to the same values.
        FUZZ_CHECK(store.save());
        PrefsStore again;
        again.open(path.string());
        FUZZ_CHECK(fs::exists(path));
        for (const char* key : {"chips", "totalwins", "streak", "profile", "sound"}) {
            FUZZ_CHECK(again.hasKey(key) == store.hasKey(key));
            FUZZ_CHECK(again.getInt(key, -7) == store.getInt(key, -7));
            FUZZ_CHECK(again.getString(key, "?") == store.getString(key, "?"));
        }
        const std::string saved = readAll(path);
        FUZZ_CHECK(again.save());
        FUZZ_CHECK(readAll(path) == saved);  // a second save writes the same bytes
    } else {
        // Not read: the store is empty and the file is kept aside byte for byte.
        FUZZ_CHECK(!store.hasKey("chips") && !store.hasKey("totalwins"));
        int aside = 0;
        for (auto& e : fs::directory_iterator(dir)) {
            if (e.path().filename().string().find("prefs.json.unreadable-") != 0) continue;
            ++aside;
            FUZZ_CHECK(readAll(e.path()) == bytes);
        }
        FUZZ_CHECK(aside == 1);
    }
    return 0;
}
