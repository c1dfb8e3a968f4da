#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mindi::server {

constexpr std::size_t PLAYER_ID_MAX_LENGTH = 64;
constexpr std::size_t GENERATED_ID_LENGTH = 16;

// Ids travel unescaped in URL paths and query values, so only letters, digits, '-' and '_' are allowed.
bool isValidPlayerId(std::string_view id);

// A fresh, unguessable id of GENERATED_ID_LENGTH lower-case letters and digits.
std::string generatePlayerId();

}  // namespace mindi::server
