/*
 * Checks player ids that arrive from outside and makes new ones, whose alphabet is a subset of
 * what the check accepts.
 */
#include "server/player_id.h"

#include <random>

namespace mindi::server {

namespace {

// Compares ranges directly, as isalnum would depend on the locale.
bool isIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

bool isValidPlayerId(std::string_view id) {
    if (id.empty() || id.size() > PLAYER_ID_MAX_LENGTH) {
        return false;
    }
    for (char c : id) {
        if (!isIdChar(c)) {
            return false;
        }
    }
    return true;
}

std::string generatePlayerId() {
    static constexpr std::string_view ALPHABET = "abcdefghijklmnopqrstuvwxyz0123456789";
    // random_device reads the kernel's generator: ids must not be predictable from earlier ones.
    std::random_device device;
    // Both bounds are inclusive, hence the minus one: 36 characters give indexes 0 to 35.
    std::uniform_int_distribution<std::size_t> pick(0, ALPHABET.size() - 1);
    std::string id;
    id.reserve(GENERATED_ID_LENGTH);
    for (std::size_t i = 0; i < GENERATED_ID_LENGTH; ++i) {
        id.push_back(ALPHABET[pick(device)]);
    }
    return id;
}

}  // namespace mindi::server
