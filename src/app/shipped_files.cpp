/*
 * Finds data by the running binary's own folder, not the working directory, trying a few places in
 * order and returning the first that exists. When that folder cannot be learned, both lookups give
 * up with an empty string.
 */
#include "app/shipped_files.h"

#include <unistd.h>

#include <filesystem>

#include "mindi/build_info.h"

namespace app {

namespace {

std::filesystem::path binaryFolder() {
    char exe[4096];
    // readlink writes no terminator, so one byte is held back for it.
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
        // With an error_code, a place that cannot be examined counts as no match and the search
        // goes on, where the other overload would throw.
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
    }
    return "";
}

std::string findCatalogueFolder() {
    const std::filesystem::path bin = binaryFolder();
    if (bin.empty()) return "";
    std::error_code ec;
    // Beside a build's binary, one folder up from a build's test programs, or the installed tree.
    for (const std::filesystem::path& candidate :
         {bin / "locale", (bin / ".." / "locale").lexically_normal(),
          (bin / MINDI_DATA_FROM_BIN / ".." / "locale").lexically_normal()}) {
        if (std::filesystem::is_directory(candidate, ec)) return candidate.string();
    }
    return "";
}

}  // namespace app
