#pragma once
// The JSON reader of the engine: nlohmann::json, with the limits that text from outside (a
// server's reply, a stored file) must keep before a document is built from it.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace platform {

// Nothing the game reads nests deeper than a few levels; a document nested far deeper is refused
// before it is built (a reply of a million '[' would otherwise cost ~100 MB on the frame thread).
constexpr int MAX_JSON_DEPTH = 64;

// The deepest nesting of arrays and objects in text, brackets inside strings not counted. Stops
// at limit + 1, so a hostile text costs one pass and nothing more.
int jsonDepth(std::string_view text, int limit = MAX_JSON_DEPTH);

// Parses text. On any fault (not JSON, nested deeper than maxDepth) returns a discarded value
// (is_discarded()) and, when why is given, one line saying what was wrong.
nlohmann::json parseJson(std::string_view text, std::string* why = nullptr, int maxDepth = MAX_JSON_DEPTH);

}  // namespace platform
