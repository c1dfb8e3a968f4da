// Percent-encoding of query values and form bodies: the same for every HTTP back end.
#include "platform/http.h"

namespace platform {

std::string urlEncode(std::string_view text) {
    static const char* HEX = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A plain char may be signed, and then a byte such as 0xC3 would become a negative index
        // below; as unsigned it splits into C and 3, giving %C3.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '.' || b == '_' || b == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(HEX[b >> 4]);
            out.push_back(HEX[b & 0x0F]);
        }
    }
    return out;
}

std::string formEncode(const HttpFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        // Every pair adds at least its '=', so an empty out means the first pair even when names
        // and values are empty.
        if (!out.empty()) out.push_back('&');
        out += urlEncode(name);
        out.push_back('=');
        out += urlEncode(value);
    }
    return out;
}

}  // namespace platform
