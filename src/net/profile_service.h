#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What the profile service's reply documents hold, parsed leniently: anything missing or of
// the wrong kind reads as empty. Names are capped as they are read (see capName): whatever the
// service sends, no label, log line or texture the game makes of a name can grow with it.
struct ProfileEntry {
    std::string id;
    std::string name;
    std::string avatarUrl;
};
std::vector<ProfileEntry> parseProfiles(const std::string& reply, bool* wellFormed = nullptr);

// The whole exchange with the service before play (the player's id, then the opponents) gets this
// long; past it the table plays with the names it has. Pictures come later and are not counted.
constexpr std::chrono::milliseconds PROFILE_EXCHANGE_TIME{4000};
// Downloaded avatars larger than this are not decoded (a 2048 x 2048 one took a 167 ms frame); the
// picture asked for is 122 x 122, and the service draws none larger than 512.
constexpr int MAX_AVATAR_SIDE = 512;

// The longest name taken from the service, in display columns (a wide letter takes two, a
// combining mark none) and in bytes. Far more than any badge shows; the cap is a bound, not a layout.
constexpr int MAX_NAME_COLUMNS = 24;
constexpr size_t MAX_NAME_BYTES = 96;
// The columns text takes on screen, roughly as a terminal counts them.
int displayColumns(std::string_view text);
// name within both caps: cut at a character (never inside a letter and its marks) with "..." added
// when it is longer. *cut tells whether it was.
std::string capName(std::string_view name, bool* cut = nullptr);

// The picture address asked for: the query replaced by "?width=122&height=122".
std::string pictureUrl122(const std::string& avatarUrl);

// Shortens a name longer than threshold to threshold - 1 characters and "...".
std::string shortName(const std::string& name, int threshold);
