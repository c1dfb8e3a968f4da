// A client's message to the table service as any client may send it: the reader either gives a message
// whose fields are all in range or a refusal that is itself well-formed JSON; a code, a card and a name
// that pass are what the service may rely on.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_check.h"
#include "server/table_players.h"
#include "server/table_protocol.h"

using namespace mindi::table;

namespace {

bool validUtf8WithoutControls(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) return false;
        std::size_t n = c < 0x80             ? 1
                        : (c & 0xE0) == 0xC0 ? 2
                        : (c & 0xF0) == 0xE0 ? 3
                        : (c & 0xF8) == 0xF0 ? 4
                                             : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ParseResult result = parseClientMessage(text);
    if (result.message) {
        const ClientMessage& m = *result.message;
        FUZZ_CHECK(text.size() <= MAX_MESSAGE_BYTES);
        FUZZ_CHECK(!messageTypeName(m.type).empty() && messageTypeName(m.type) != "?");
        if (m.type == MessageType::Play || m.type == MessageType::Hide) FUZZ_CHECK(m.card.valid());
        if (m.type == MessageType::JoinTable) FUZZ_CHECK(m.code.size() == TABLE_CODE_LENGTH);
        for (char c : m.code) FUZZ_CHECK(TABLE_CODE_ALPHABET.find(c) != std::string_view::npos);
        if (m.picture) FUZZ_CHECK(*m.picture >= 0 && *m.picture < PICTURE_COUNT);
        if (m.type == MessageType::MoveSeat) FUZZ_CHECK(m.from >= 0 && m.from < 4 && m.to >= 0 && m.to < 4);
        if (m.type == MessageType::Emote) FUZZ_CHECK(isEmote(m.emote));
        if (m.type == MessageType::Hello) FUZZ_CHECK(m.version >= 1 && m.token.size() <= 64);
        if (m.ref) FUZZ_CHECK(*m.ref >= 0);
        // A name the service would show: valid text of at most the allowed length, nothing invisible.
        if (m.name) {
            if (auto shown = checkedDisplayName(*m.name)) {
                FUZZ_CHECK(!shown->empty() && validUtf8WithoutControls(*shown));
                FUZZ_CHECK(shown->front() != ' ' && shown->back() != ' ');
                FUZZ_CHECK(checkedDisplayName(*shown) == shown);
            }
        }
    } else {
        FUZZ_CHECK(!result.error.message.empty());
        const std::string reply = errorMessage(result.error.code, result.error.message, result.error.ref);
        const nlohmann::json parsed = nlohmann::json::parse(reply, nullptr, false);
        FUZZ_CHECK(!parsed.is_discarded() && parsed.value("type", "") == "error");
    }
    // The same bytes as a code, the way a person may type one.
    const std::string code = normaliseTableCode(text.substr(0, 32));
    FUZZ_CHECK(code.empty() || code.size() == TABLE_CODE_LENGTH);
    FUZZ_CHECK(code.empty() || normaliseTableCode(code) == code);
    return 0;
}
