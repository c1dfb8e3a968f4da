#include "platform/clipboard.h"

#include <SDL.h>

#include "platform/log.h"

namespace platform {

bool copyToClipboard(const std::string& text) {
    // The clipboard belongs to the display: a run without a window has none.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        Log::info("clipboard: no display, nothing copied");
        return false;
    }
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        Log::warning(std::string("clipboard: ") + SDL_GetError());
        return false;
    }
    return true;
}

std::string pageAddress() {
    return {};
}

}  // namespace platform
