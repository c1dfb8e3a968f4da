/*
 * Makes the random values behind anonymous accounts (tokens, player ids, 64-bit numbers), hashes
 * tokens and checks display names. Those random values come through randomBytes, which throws when
 * the generator fails, so no caller goes on with an unfilled buffer. A name is trimmed, then
 * decoded one code point at a time, and each must pass the character rules before it is counted.
 * Nothing is kept between calls.
 */
#include "server/table_players.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace mindi::table {

namespace {

constexpr std::size_t TOKEN_BYTES = 32;
constexpr std::size_t TOKEN_CHARS = 43;  // 32 bytes of base64url without padding
// A character's position is its 6-bit value, so newToken depends on the order; isWellFormedToken
// uses the string only as a set.
constexpr std::string_view BASE64URL = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

void randomBytes(unsigned char* out, std::size_t n) {
    if (RAND_bytes(out, static_cast<int>(n)) != 1) {
        throw std::runtime_error("the system's random generator failed");
    }
}

// Decodes one UTF-8 sequence at text[i]; advances i. -1 for anything malformed (overlong forms,
// surrogates, beyond U+10FFFF, a cut sequence).
long nextCodePoint(std::string_view text, std::size_t& i) {
    // The caller must keep i below text.size(); on -1, i stays where it was.
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    long cp = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return -1;
    }
    if (i + static_cast<std::size_t>(length) > text.size()) return -1;
    for (int k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80) return -1;
        // Each further byte adds six bits: E0 A4 85 starts as 0, becomes 0x24, then 0x905.
        cp = (cp << 6) | (c & 0x3F);
    }
    // Indexed by length. C0 80 would decode to 0 in two bytes, which is below 0x80, so it is
    // refused as overlong.
    static constexpr long SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < SMALLEST[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    i += static_cast<std::size_t>(length);
    return cp;
}

// ASCII is a list of what may pass; above it the list names what may not, so letters of any script
// pass without being listed.
bool allowedCodePoint(long cp) {
    if (cp < 0x80) {
        const char c = static_cast<char>(cp);
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
               c == '-' || c == '_' || c == '.' || c == '\'';
    }
    if (cp <= 0xA0) return false;                      // C1 controls and the no-break space
    if (cp == 0xAD) return false;                      // soft hyphen: invisible
    if (cp >= 0x2000 && cp <= 0x200B) return false;    // the other spaces, zero-width space
    if (cp == 0x200C || cp == 0x200D) return true;     // the joiners Devanagari and Gujarati need
    if (cp >= 0x200E && cp <= 0x200F) return false;    // direction marks
    if (cp >= 0x2028 && cp <= 0x202F) return false;    // line/paragraph separators, embeddings
    if (cp >= 0x205F && cp <= 0x206F) return false;    // isolates and other format characters
    if (cp == 0x3000 || cp == 0xFEFF) return false;    // ideographic space, byte-order mark
    if (cp >= 0xFFF0 && cp <= 0xFFFF) return false;    // specials, the replacement character
    if (cp >= 0xE0000 && cp <= 0xE007F) return false;  // tags
    return true;
}

}  // namespace

std::uint64_t systemRandom() {
    std::uint64_t value = 0;
    randomBytes(reinterpret_cast<unsigned char*>(&value), sizeof value);
    return value;
}

std::string newToken() {
    std::array<unsigned char, TOKEN_BYTES> bytes{};
    randomBytes(bytes.data(), bytes.size());
    std::string out;
    out.reserve(TOKEN_CHARS);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out.push_back(BASE64URL[(v >> shift) & 63]);
    }
    // Ten groups of three gave 40 characters and left i at 30. These 16 bits give three more, the
    // last padded with two zero bits, which makes 43. This holds only while TOKEN_BYTES divided by
    // three leaves two.
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);  // the last two bytes
    for (int shift = 18; shift >= 6; shift -= 6) out.push_back(BASE64URL[(v >> shift) & 63]);
    return out;
}

bool isWellFormedToken(std::string_view token) {
    if (token.size() != TOKEN_CHARS) return false;
    for (char c : token)
        if (BASE64URL.find(c) == std::string_view::npos) return false;
    return true;
}

std::string newPlayerId() {
    std::array<unsigned char, 10> bytes{};
    randomBytes(bytes.data(), bytes.size());
    std::string id = "p";
    for (unsigned char b : bytes) id += fmt::format("{:02x}", b);
    return id;
}

// No salt goes in, so the same token gives the same 64 hex digits each time and can be looked up
// by them.
std::string tokenHash(std::string_view token) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(token.data(), token.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

std::optional<std::string> checkedDisplayName(std::string_view name, std::string* why) {
    auto refuse = [why](std::string reason) -> std::optional<std::string> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty()) return refuse("a name needs at least one letter or digit");
    int chars = 0;
    bool previousSpace = false;
    // nextCodePoint moves i but not on failure, so the return on a negative value also keeps this
    // loop from running forever.
    for (std::size_t i = 0; i < name.size();) {
        const long cp = nextCodePoint(name, i);
        if (cp < 0) return refuse("a name must be valid UTF-8 text");
        if (!allowedCodePoint(cp)) {
            // Printable ASCII is quoted as it is; the rest is shown by number, so a tab reads
            // U+0009 and no control character enters the message.
            return refuse(cp > 0x20 && cp < 0x7F
                              ? fmt::format("a name may not hold '{}'", static_cast<char>(cp))
                              : fmt::format("a name may not hold the character U+{:04X}", cp));
        }
        if (cp == ' ' && previousSpace) return refuse("a name may not hold two spaces in a row");
        previousSpace = cp == ' ';
        // Code points are counted, not bytes or visible letters: a Devanagari letter with a vowel
        // sign counts as two.
        if (++chars > MAX_NAME_CHARS)
            return refuse(fmt::format("a name may be at most {} characters", MAX_NAME_CHARS));
    }
    return std::string(name);
}

// The remainder is padded to four digits: 120007 gives "Guest 0007". Two accounts can get the same
// name.
std::string guestName(std::uint64_t randomBits) {
    return fmt::format("Guest {:04}", randomBits % 10000);
}

}  // namespace mindi::table
