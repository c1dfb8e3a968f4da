// Draws the program's icon into an icon-theme tree at build time:
//   OUT/hicolor/NxN/apps/mindi.png for every theme size, and OUT/hicolor/scalable/apps/mindi.svg.
#include <cstdio>
#include <filesystem>
#include <string>

#include "art/icon.h"

// The exit code is 2 for a wrong argument count, 1 when a folder or picture cannot be made and 0
// when the whole tree is written. A failure midway leaves the sizes already drawn in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = std::filesystem::path(argv[1]) / "hicolor";
    try {
        for (int size : art::ICON_SIZES) {
            const std::string box = std::to_string(size) + "x" + std::to_string(size);
            const std::filesystem::path dir = root / box / "apps";
            std::filesystem::create_directories(dir);
            // savePng reports failure by returning false while the folder calls throw, so one case
            // is handled here and the other in the catch below.
            if (!art::savePng(art::makeIcon(size), (dir / "mindi.png").string())) {
                std::fprintf(stderr, "%s: cannot write %s\n", argv[0], (dir / "mindi.png").c_str());
                return 1;
            }
        }
        const std::filesystem::path scalable = root / "scalable" / "apps";
        std::filesystem::create_directories(scalable);
        art::writeIconSvg((scalable / "mindi.svg").string());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
