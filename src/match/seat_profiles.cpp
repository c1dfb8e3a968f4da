/*
 * Keeps the records of the four seats and draws their names and pictures on the seat panels.
 * seat() has to run first, because it gives each record the panel in which picture() and
 * showName() look up their nodes. keepPicturesApart() and showDownloaded() both reach a panel's
 * image through picture(). Where a panel or node is missing, the drawing is skipped. Positions
 * index the array unchecked, so callers must pass 0 to COUNT - 1.
 */
#include "match/seat_profiles.h"

#include <algorithm>

#include "net/profile_service.h"
#include "platform/catalogue.h"
#include "platform/sprite.h"
#include "platform/text_measure.h"
#include "platform/ui.h"

using platform::SceneObject;

void SeatProfiles::seat(const TableHandles& handles, const std::array<const char*, COUNT>& names) {
    for (int p = 0; p < COUNT; ++p) {
        Player& seat = mSeats[static_cast<size_t>(p)];
        // The whole record is reset, including the card pointers of an earlier match. Nothing is
        // destroyed here, so old card objects must be gone or owned elsewhere by now.
        seat = Player();
        seat.mName = names[static_cast<size_t>(p)];
        seat.mPlayerPosition = p;
        seat.mHiddenCardPosition = handles.seats[static_cast<size_t>(p)].hiddenCardPosition;
        seat.mIsAI = p != 0;
        seat.mProfile = handles.seats[static_cast<size_t>(p)].panel;
    }
}

platform::Image* SeatProfiles::picture(int position) const {
    const Player& seat = (*this)[position];
    SceneObject* o = seat.mProfile ? seat.mProfile->findChild("profileMask/profile") : nullptr;
    return o ? o->getComponent<platform::Image>() : nullptr;
}

void SeatProfiles::showName(int position, int longest) const {
    const Player& seat = (*this)[position];
    if (!seat.mProfile) return;
    SceneObject* name = seat.mProfile->findChild("name");
    auto* t = name ? name->getComponent<platform::Text>() : nullptr;
    if (!t) return;
    // Letters are not the same width in every script (nor are "Computer" and "Lily"): measured.
    const std::string full = platform::tr(seat.mName);
    std::string shown = shortName(full, longest);
    // Captures by reference, so each call measures the current text at the current font size; both
    // loops below depend on that.
    auto width = [&] { return platform::measureLabelAtAnySize(shown, t->shownSize(), t->mBold, 0.0f).x; };
    // Starts from full size on each call, so a short name is not left small after a long one. The
    // size then falls in steps of one, from 22 to 15 at the lowest.
    t->mFontSize = NAME_SIZE;
    while (t->mFontSize > SMALLEST_NAME_SIZE && width() > NAME_ROOM) t->mFontSize -= 1.0f;
    // Still too wide at the smallest size, the name loses letters. With longest 10 and a full name
    // of 6 bytes, keep runs 5, 4, 3, 2 and stops there, even if the text is still wider than the
    // room.
    for (int keep = std::min(longest, static_cast<int>(full.size())) - 1; keep > 1 && width() > NAME_ROOM;
         --keep)
        shown = shortName(full, keep);
    t->setText(shown);
}

void SeatProfiles::keepPicturesApart(const std::vector<platform::SpritePtr>& pictures,
                                     const platform::SpritePtr& yours) {
    if (!yours) return;
    for (int p = 1; p < COUNT; ++p) {
        platform::Image* img = picture(p);
        if (!img || img->mSprite != yours) continue;
        for (const platform::SpritePtr& other : pictures) {
            // Your picture counts as taken from the start. With pictures A, B, C, D, yours A, and
            // seats 1 to 3 showing A, B, C, seat 1 gets D. If none is free, the seat keeps what it
            // has.
            bool shown = other == yours;
            for (int q = 1; q < COUNT && !shown; ++q) {
                const platform::Image* at = picture(q);
                shown = at && at->mSprite == other;
            }
            if (shown) continue;
            img->setSprite(other);
            break;
        }
    }
}

bool SeatProfiles::showDownloaded(int position, const platform::Picture& pic) {
    if (pic.width < PICTURE_SIZE || pic.height < PICTURE_SIZE) return false;
    std::vector<uint8_t> rgba(static_cast<size_t>(PICTURE_SIZE * PICTURE_SIZE * 4));
    // The square is cut from the last rows and the left edge. For a 200 x 150 picture firstRow is
    // 28, so rows 28 to 149 are copied, 122 pixels (488 bytes) from each. The source must hold
    // width * height * 4 bytes.
    const int firstRow = pic.height - PICTURE_SIZE;
    for (int y = 0; y < PICTURE_SIZE; ++y) {
        const uint8_t* src = pic.rgba.data() + (static_cast<size_t>(firstRow + y) * pic.width) * 4;
        std::copy(src, src + PICTURE_SIZE * 4, rgba.begin() + static_cast<long>(y) * PICTURE_SIZE * 4);
    }
    Player& seat = (*this)[position];
    auto sprite = platform::Sprites::make("profile:" + seat.mName, PICTURE_SIZE, PICTURE_SIZE,
                                          std::move(rgba), PICTURE_SIZE / 66.0f);
    // The record keeps the sprite even if the panel has no image to show it, and the call still
    // returns true.
    seat.mProfileTexture = sprite;
    if (platform::Image* img = picture(position)) img->setSprite(sprite);
    return true;
}
