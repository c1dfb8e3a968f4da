#pragma once
// Anonymous accounts of the table service: the secret token a client keeps, the hash that is all the
// server stores of it, and the rules for display names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mindi::table {

// A display name is 1 to this many characters (code points) once blanks at its ends are cut.
inline constexpr int MAX_NAME_CHARS = 16;

// 32 random bytes from the system's generator, as 43 characters of base64url: what the client keeps.
std::string newToken();
// A player's id: "p" and 20 random hex digits (never derived from the token).
std::string newPlayerId();
// SHA-256 of the token, in hex: the only form of the token the store holds.
std::string tokenHash(std::string_view token);
// A token as newToken makes them (43 base64url characters).
bool isWellFormedToken(std::string_view token);

// The name as it will be shown, or nothing with `why` set: valid UTF-8; letters of any script,
// digits, single spaces and - _ . ' ; no control, format or direction characters (the joiners that
// Indic scripts need are kept).
std::optional<std::string> checkedDisplayName(std::string_view name, std::string* why = nullptr);

// A name for an account that has not chosen one: "Guest" and four digits.
std::string guestName(std::uint64_t randomBits);

// Uniform random bits from the system's generator (for codes, seeds and names).
std::uint64_t systemRandom();

}  // namespace mindi::table
