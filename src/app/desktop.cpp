#include "app/desktop.h"

#include <unistd.h>

#include <filesystem>

#include "art/icon.h"
#include "mindi/build_info.h"
#include "platform/log.h"

namespace app {

namespace {

// Large enough for a task switcher on a high-density screen; the desktop scales it down elsewhere.
constexpr int WINDOW_ICON_SIZE = 128;

std::filesystem::path binaryFolder() {
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    exe[n] = 0;
    return std::filesystem::path(exe).parent_path();
}

}  // namespace

std::string findShippedFile(const std::string& name) {
    const std::filesystem::path bin = binaryFolder();
    if (bin.empty()) return "";
    std::error_code ec;
    for (const std::filesystem::path& candidate :
         {bin / name, (bin / MINDI_DATA_FROM_BIN / name).lexically_normal()}) {
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
    }
    return "";
}

void addWindowIcon(platform::WindowSettings& settings) {
    try {
        art::Bitmap icon = art::makeIcon(WINDOW_ICON_SIZE);
        settings.iconSize = icon.width;
        settings.iconRgba = std::move(icon.rgba);
    } catch (const std::exception& e) {
        // A window without its icon still plays.
        platform::Log::warning(std::string("window icon: ") + e.what());
    }
}

}  // namespace app
