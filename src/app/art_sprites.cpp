#include "app/art_sprites.h"

#include <fmt/format.h>

#include "art/art.h"
#include "platform/sprite.h"

namespace app {

ArtLoadResult loadArtSprites(float pixelScale) {
    ArtLoadResult result;
    const std::vector<std::string>* names = nullptr;
    try {
        names = &art::spriteNames();
    } catch (const std::exception& e) {
        result.errors.push_back(fmt::format("cannot list the art sprites: {}", e.what()));
        return result;
    }
    for (const std::string& name : *names) {
        try {
            art::Bitmap b = art::makeSprite(name, pixelScale);
            if (b.width <= 0 || b.height <= 0 ||
                b.rgba.size() != static_cast<size_t>(b.width) * b.height * 4) {
                result.errors.push_back(fmt::format("sprite '{}' came out malformed ({}x{}, {} bytes)", name,
                                                    b.width, b.height, b.rgba.size()));
                continue;
            }
            platform::Sprites::add(
                platform::Sprites::make(name, b.width, b.height, std::move(b.rgba), pixelScale));
            ++result.loaded;
        } catch (const std::exception& e) {
            // ArtError, or no memory for a huge scale: report it and carry on with the rest.
            result.errors.push_back(fmt::format("cannot draw sprite '{}': {}", name, e.what()));
        }
    }
    return result;
}

}  // namespace app
