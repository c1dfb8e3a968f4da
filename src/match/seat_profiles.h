#pragma once
// The four seats as the table shows them: each seat's record (its name, profile id and picture
// address, its panel, where its hidden card goes, and the card objects its hand shows), the names
// and pictures on the panels, and the pictures downloaded for the computer seats.
#include <array>
#include <string>
#include <vector>

#include "cards/player.h"
#include "match/table_handles.h"
#include "platform/picture.h"

namespace platform {
class Image;
}

class SeatProfiles {
  public:
    static constexpr int COUNT = 4;
    // The side of the picture cut for a seat's badge.
    static constexpr int PICTURE_SIZE = 122;
    // A name on a seat's plate: its size, and the room it has right of the picture's ring (and of
    // the turn's timer round it) and left of the plate's rim. A longer name is drawn smaller, down
    // to the smallest size, then shortened.
    static constexpr float NAME_SIZE = 22.0f;
    static constexpr float SMALLEST_NAME_SIZE = 15.0f;
    static constexpr float NAME_ROOM = 96.0f;

    // The seats in position order with their default names, each on its panel.
    void seat(const TableHandles& handles, const std::array<const char*, COUNT>& names);

    Player& operator[](int position) { return mSeats[static_cast<size_t>(position)]; }
    const Player& operator[](int position) const { return mSeats[static_cast<size_t>(position)]; }
    Player* begin() { return mSeats.data(); }
    Player* end() { return mSeats.data() + COUNT; }

    // The picture on a seat's panel, or null when the panel has none.
    platform::Image* picture(int position) const;
    // The seat's name on its panel, shortened to `longest` letters at most, and to what the plate
    // holds.
    void showName(int position, int longest) const;
    // No computer seat wears the picture the player chose: one that would gets the first picture
    // no seat shows.
    void keepPicturesApart(const std::vector<platform::SpritePtr>& pictures,
                           const platform::SpritePtr& yours);
    // A downloaded picture on the seat's badge: its PICTURE_SIZE square at the bottom-left corner.
    // False (the seat keeps its picture) for one too small to cut it from.
    bool showDownloaded(int position, const platform::Picture& picture);

  private:
    std::array<Player, COUNT> mSeats;
};
