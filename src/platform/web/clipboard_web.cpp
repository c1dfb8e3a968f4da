// The browser's clipboard and the page's own address (see mindi_web.js).
#include "platform/clipboard.h"
#include "platform/log.h"
#include "platform/web/page.h"

namespace platform {

bool copyToClipboard(const std::string& text) {
    if (mindi_copy_text(text.c_str())) return true;
    Log::info("clipboard: the page may not write to the clipboard");
    return false;
}

std::string pageAddress() {
    char out[2048] = "";
    mindi_page_address(out, sizeof out);
    return out;
}

}  // namespace platform
