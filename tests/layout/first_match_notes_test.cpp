// The first match's notes on their own: one at a time, each once, never over the cards kept
// clear, skippable, done for good once the match ends; laid out tidily at every size.
#include "screens/first_match_notes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/art_sprites.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/render_sdl.h"
#include "platform/scene_kit.h"
#include "support/layout_check.h"
#include "support/scratch_store.h"
#include "wallet/first_match_notes.h"

namespace {

using platform::engine;
using platform::SceneObject;

// Where the hand lies on the table.
constexpr glm::vec2 HAND_LO{-400, -300}, HAND_HI{420, -165};

// The notes are driven as a match would drive them: begin() or beginAgain() starts the teaching,
// offer() puts up a note or leaves it waiting, and next, skip or matchOver() takes it away. The
// fixture builds them over a bare table, with the hand's rectangle set as the area to keep clear
// before anything is offered. Tests then read the text, the box and the shown note, or tap the
// buttons by name. The scratch store is in place before the engine is reset and the notes are
// built, and goes only after the scene has been torn down.
class Notes : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { app::loadArtSprites(1.0f); }
    void SetUp() override {
        mStore.emplace("notes");
        platform::Engine::reset();
        platform::Input::install();
        SceneObject* table = platform::kit::node(nullptr, "Table");
        platform::kit::image(table, "Felt", "table", {0, 0}, {1280, 720});
        mNotes = buildFirstMatchNotes();
        mNotes->setKeepClear(HAND_LO, HAND_HI);
        engine().step(0.0);
    }
    void TearDown() override {
        platform::Engine::reset();
        mStore.reset();
    }
    std::string text() const { return mNotes->mText->text(); }
    // The note's box in design units.
    std::pair<glm::vec2, glm::vec2> box() const {
        // The panel is taken to be centred on the note's own origin, so the box is that point plus
        // and minus half the panel's size.
        const glm::vec2 at = platform::Input::toDesign(mNotes->mNote, {0, 0});
        const glm::vec2 half = mNotes->mPanel->mSize / 2.0f;
        return {at - half, at + half};
    }
    void tap(const std::string& name) {
        // A failed ASSERT leaves only this helper; the calling test carries on with the failure
        // recorded.
        ASSERT_TRUE(platform::Input::tapObject(name)) << name;
        engine().step(1.0 / 60);
    }

    std::optional<ScratchStore> mStore;
    Kx_FirstMatchNotes* mNotes = nullptr;
};

TEST_F(Notes, OneAtATimeEachOnceAndSkippable) {
    mNotes->begin();
    ASSERT_TRUE(mNotes->teaching()) << "a new profile's first match";
    // The target lies inside the hand's rectangle, so the note has to be moved off the very thing
    // it points at.
    mNotes->offer(FirstMatchNote::FollowSuit, {0, -230});  // a card of the hand
    ASSERT_TRUE(mNotes->showing());
    EXPECT_EQ(text(), firstMatchNoteText(FirstMatchNote::FollowSuit));
    auto [lo, hi] = box();
    EXPECT_GE(lo.y, HAND_HI.y) << "above the hand, not over it";
    EXPECT_LE(hi.y, 360.0f);
    // Offered while the first is still up: it must be kept, not dropped, and appear at the tap on
    // next.
    mNotes->offer(FirstMatchNote::TensDecide, {505, 330});
    EXPECT_EQ(mNotes->shown(), FirstMatchNote::FollowSuit) << "the second waits";
    tap("FirstMatchNoteNext");
    ASSERT_TRUE(mNotes->showing());
    EXPECT_EQ(mNotes->shown(), FirstMatchNote::TensDecide);
    std::tie(lo, hi) = box();
    EXPECT_LE(hi.y, 356.0f) << "below what sits at the top";
    tap("FirstMatchNoteNext");
    EXPECT_FALSE(mNotes->showing());
    mNotes->offer(FirstMatchNote::FollowSuit, {0, -230});
    EXPECT_FALSE(mNotes->showing()) << "each note once a match";

    // A note not yet seen still shows, so the refusal just before was for the repeat and not the
    // end of the teaching.
    mNotes->offer(FirstMatchNote::Hint, {560, -110});
    ASSERT_TRUE(mNotes->showing());
    tap("FirstMatchNoteSkip");
    EXPECT_FALSE(mNotes->showing());
    EXPECT_FALSE(mNotes->teaching());
    mNotes->offer(FirstMatchNote::TrumpCut, {0, 0});
    EXPECT_FALSE(mNotes->showing()) << "skipped: none more";
    EXPECT_FALSE(first_match::pending()) << "nor in the next match";
}

TEST_F(Notes, DoneWithTheFirstMatchUnlessAskedAgain) {
    mNotes->begin();
    mNotes->offer(FirstMatchNote::TrumpHide, {0, 0});
    // The note is still up here, so the end of the match has to close it as well as stop the
    // teaching.
    mNotes->matchOver();
    EXPECT_FALSE(mNotes->showing());
    mNotes->begin();
    EXPECT_FALSE(mNotes->teaching()) << "the second match teaches nothing";
    mNotes->beginAgain();  // the help's button at the table
    EXPECT_TRUE(mNotes->teaching());
    // The same note as before: asking again also forgets which ones were already offered.
    mNotes->offer(FirstMatchNote::TrumpHide, {0, 0});
    EXPECT_TRUE(mNotes->showing());
}

TEST_F(Notes, EveryNoteIsTidyAtEverySize) {
    const std::pair<FirstMatchNote, glm::vec2> notes[] = {
        {FirstMatchNote::FollowSuit, {-380, -230}}, {FirstMatchNote::TensDecide, {505, 330}},
        {FirstMatchNote::TrumpCut, {-560, 262}},    {FirstMatchNote::TrumpHide, {250, -130}},
        {FirstMatchNote::Hint, {560, -110}},
    };
    for (float scale : {1.0f, 1.5f}) {
        engine().setLabelScale(scale);
        // Makes the five notes new again for the second text size; without it the repeats would
        // not show.
        mNotes->beginAgain();
        for (auto [note, target] : notes) {
            mNotes->offer(note, target);
            ASSERT_TRUE(mNotes->showing());
            engine().step(1.0 / 60);
            auto [lo, hi] = box();
            // Left of the hand, right of it or above it will do. Below does not count: the hand
            // reaches down to -300 and the screen ends at -360.
            EXPECT_TRUE(hi.x <= HAND_LO.x || lo.x >= HAND_HI.x || lo.y >= HAND_HI.y)
                << static_cast<int>(note) << " covers the hand";
            for (glm::ivec2 size : {glm::ivec2(1280, 720), platform::MIN_WINDOW_SIZE}) {
                platform::OffscreenRenderer r(size.x, size.y);
                EXPECT_EQ(layout::report(layout::faults(r)), "")
                    << static_cast<int>(note) << " at " << size.x << "x" << size.y << ", text " << scale;
                // One picture for a note is enough, so only the full window at normal text size is
                // saved.
                if (const char* dir = std::getenv("MINDI_SHOTS"); dir && size.x == 1280 && scale == 1.0f) {
                    std::string why;
                    r.saveScreenshot(std::string(dir) + "/first_match_note_" +
                                         std::to_string(static_cast<int>(note)) + ".png",
                                     why);
                }
            }
            // Takes the note down so that the next one offered is shown at once instead of waiting
            // behind it.
            mNotes->next();
        }
    }
    // The scale is set on the engine, not on the notes, and TearDown does not set it back itself.
    engine().setLabelScale(1.0f);
}

}  // namespace
