#pragma once
#include <string>
#include <vector>

// What the profile service's reply documents hold, parsed leniently: anything missing or of
// the wrong kind reads as empty.
struct ProfileEntry {
    std::string id;
    std::string name;
    std::string avatarUrl;
};
std::vector<ProfileEntry> parseProfiles(const std::string& reply, bool* wellFormed = nullptr);

// The picture address asked for: the query replaced by "?width=122&height=122".
std::string pictureUrl122(const std::string& avatarUrl);

// Shortens a name longer than threshold to threshold - 1 characters and "...".
std::string shortName(const std::string& name, int threshold);
