/*
 * Measures nesting with a plain scan before nlohmann::json sees the text, so a document that is
 * too deep is never built. parseJson() runs jsonDepth() first, then parses, and turns both kinds
 * of refusal into a discarded value instead of an exception.
 */
#include "platform/json.h"

#include <fmt/format.h>

namespace platform {

int jsonDepth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    // Set for the one character after a backslash, so an escaped quote does not end the string.
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > deepest) {
                    deepest = depth;
                    if (deepest > limit) return deepest;
                }
                break;
            case ']':
            case '}':
                // Stray closers must not push the depth below zero, or "]][[" would count as 0
                // deep instead of 2.
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return deepest;
}

nlohmann::json parseJson(std::string_view text, std::string* why, int maxDepth) {
    auto refuse = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return nlohmann::json(nlohmann::json::value_t::discarded);
    };
    if (jsonDepth(text, maxDepth) > maxDepth)
        return refuse(fmt::format("nested deeper than {} levels", maxDepth));
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        return refuse(e.what());
    }
}

}  // namespace platform
