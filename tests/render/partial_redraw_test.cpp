// Drawing only what changed: FrameDiff's answers, and a partly redrawn picture that must equal a
// whole redraw of the same frame, over a real match.
#include <gtest/gtest.h>

#include "app/art_sprites.h"
#include "cards/run_session.h"
#include "match/auto_player.h"
#include "match/game_manager.h"
#include "platform/engine.h"
#include "platform/frame_diff.h"
#include "platform/input.h"
#include "platform/render_sdl.h"
#include "platform/ui.h"
#include "platform/warp.h"
#include "scenes/game_scene.h"
#include "scenes/title_scene.h"
#include "support/scratch_store.h"

using namespace platform;

namespace {

struct DiffCase {
    const char* what;
    // Records of the first and second frame: key, state, bounds.
    std::vector<std::tuple<int, uint64_t, PixelRect>> before, after;
    FrameDiff::Change change;
    std::vector<PixelRect> dirty;
};

TEST(FrameDiff, AnswersWhatToDrawAgain) {
    const PixelRect A{10, 10, 20, 20}, B{100, 100, 10, 10}, A2{14, 10, 20, 20};
    const std::vector<DiffCase> cases = {
        {"nothing changed", {{1, 7, A}, {2, 8, B}}, {{1, 7, A}, {2, 8, B}}, FrameDiff::Change::None, {}},
        {"a moved object: old and new bounds, merged",
         {{1, 7, A}, {2, 8, B}},
         {{1, 9, A2}, {2, 8, B}},
         FrameDiff::Change::Partial,
         {{10, 10, 24, 20}}},
        {"a new object", {{1, 7, A}}, {{1, 7, A}, {2, 8, B}}, FrameDiff::Change::Partial, {B}},
        {"a removed object", {{1, 7, A}, {2, 8, B}}, {{1, 7, A}}, FrameDiff::Change::Partial, {B}},
        {"same state in other bounds is no change", {{1, 7, A}}, {{1, 7, A}}, FrameDiff::Change::None, {}},
        {"two far changes stay apart",
         {{1, 7, A}, {2, 8, B}},
         {{1, 1, A}, {2, 2, B}},
         FrameDiff::Change::Partial,
         {A, B}},
        {"most of the picture: drawn whole",
         {{1, 7, A}},
         {{1, 7, A}, {3, 1, {0, 0, 200, 150}}},
         FrameDiff::Change::Full,
         {}},
        {"bounds past the edge are clipped",
         {{1, 7, A}},
         {{1, 7, A}, {3, 1, {190, 140, 40, 40}}},
         FrameDiff::Change::Partial,
         {{190, 140, 10, 10}}},
    };
    int keys[8];
    for (const DiffCase& c : cases) {
        FrameDiff d;
        std::vector<PixelRect> dirty;
        d.begin(200, 150);
        for (auto& [k, s, r] : c.before) d.add(&keys[k], s, r);
        EXPECT_EQ(d.finish(dirty), FrameDiff::Change::Full) << c.what << ": the first frame";
        d.begin(200, 150);
        for (auto& [k, s, r] : c.after) d.add(&keys[k], s, r);
        EXPECT_EQ(d.finish(dirty), c.change) << c.what;
        EXPECT_EQ(dirty, c.dirty) << c.what;
    }
}

// A thing at x (its four corners a square from x), looking the same wherever it is.
FrameDiff::Shape squareAt(float x, uint64_t look = 5) {
    FrameDiff::Shape s;
    s.look = look;
    const float xy[8] = {x, 10, x + 20, 10, x + 20, 30, x, 30};
    for (int i = 0; i < 8; ++i) s.xy[i] = xy[i];
    s.count = 4;
    return s;
}

PixelRect boundsAt(float x) {
    return {static_cast<int>(x) - 2, 8, 24, 24};
}

// With a threshold, moves smaller than it wait until they add up, the thing stops, or a
// rectangle drawn anyway touches it; anything else is as without one.
TEST(FrameDiff, SmallMovesWaitUntilTheyAddUpOrStop) {
    int spin = 0, other = 0;
    FrameDiff d;
    d.setSubPixelThreshold(1.0f);
    std::vector<PixelRect> dirty;
    struct Step {
        const char* what;
        float x;          // where the moving thing is this frame
        uint64_t look;    // its look
        bool otherMoves;  // a second thing far away changes, or one next to it
        PixelRect otherAt;
        FrameDiff::Change change;
        bool pending;
    };
    const PixelRect far{150, 100, 10, 10}, near{40, 10, 10, 10};
    const Step steps[] = {
        {"the first frame", 50.0f, 5, false, far, FrameDiff::Change::Full, false},
        {"a fifth of a pixel: held", 50.2f, 5, false, far, FrameDiff::Change::None, true},
        {"two fifths from the screen: held", 50.4f, 5, false, far, FrameDiff::Change::None, true},
        {"a far change does not touch it", 50.6f, 5, true, far, FrameDiff::Change::Partial, true},
        {"a whole pixel from the screen: drawn", 51.0f, 5, false, far, FrameDiff::Change::Partial, false},
        {"held again", 51.3f, 5, false, far, FrameDiff::Change::None, true},
        {"stopped where it was held: drawn", 51.3f, 5, false, far, FrameDiff::Change::Partial, false},
        {"held again", 51.5f, 5, false, far, FrameDiff::Change::None, true},
        {"a change next to it draws it too", 51.7f, 5, true, near, FrameDiff::Change::Partial, false},
        {"another look is drawn at once", 51.8f, 6, false, far, FrameDiff::Change::Partial, false},
    };
    uint64_t otherState = 1;
    for (const Step& st : steps) {
        d.begin(200, 150);
        const uint64_t state = static_cast<uint64_t>(st.x * 1000) * 31 + st.look;
        d.add(&spin, state, boundsAt(st.x), squareAt(st.x, st.look));
        if (st.otherMoves) ++otherState;
        d.add(&other, otherState, st.otherAt);
        EXPECT_EQ(d.finish(dirty), st.change) << st.what;
        EXPECT_EQ(d.pending(), st.pending) << st.what;
        bool drawsIt = false;
        for (const PixelRect& r : dirty) drawsIt = drawsIt || r.intersects(boundsAt(st.x));
        if (st.change == FrameDiff::Change::Partial) {
            EXPECT_EQ(drawsIt, !st.pending) << st.what;
        }
    }
    // Without a threshold every move is drawn.
    FrameDiff plain;
    plain.begin(200, 150);
    plain.add(&spin, 1, boundsAt(50), squareAt(50));
    plain.finish(dirty);
    plain.begin(200, 150);
    plain.add(&spin, 2, boundsAt(50.2f), squareAt(50.2f));
    EXPECT_EQ(plain.finish(dirty), FrameDiff::Change::Partial);
    EXPECT_FALSE(plain.pending());
}

TEST(FrameDiff, NewSizeOrInvalidateDrawsWhole) {
    int key = 0;
    std::vector<PixelRect> dirty;
    FrameDiff d;
    for (int i = 0; i < 2; ++i) {
        d.begin(200, 150);
        d.add(&key, 1, {0, 0, 5, 5});
        d.finish(dirty);
    }
    d.begin(201, 150);
    d.add(&key, 1, {0, 0, 5, 5});
    EXPECT_EQ(d.finish(dirty), FrameDiff::Change::Full);
    d.invalidate();
    d.begin(201, 150);
    d.add(&key, 1, {0, 0, 5, 5});
    EXPECT_EQ(d.finish(dirty), FrameDiff::Change::Full);
    d.begin(201, 150);
    d.add(&key, 1, {0, 0, 5, 5});
    EXPECT_EQ(d.finish(dirty), FrameDiff::Change::None);
}

TEST(MergeRects, KeepsFewRectanglesCoveringAll) {
    std::vector<PixelRect> rects;
    for (int i = 0; i < 40; ++i) rects.push_back({(i * 37) % 600, (i * 53) % 400, 8, 8});
    std::vector<PixelRect> merged = rects;
    mergeRects(merged, 5, {0, 0, 640, 480});
    EXPECT_LE(merged.size(), 5u);
    for (const PixelRect& r : rects) {
        bool covered = false;
        for (const PixelRect& m : merged) covered = covered || r.intersected(m) == r;
        EXPECT_TRUE(covered) << r.x << "," << r.y;
    }
}

// "" when equal, else how many pixels differ, by how much at most, and where the first is.
std::string differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return "sizes differ";
    size_t count = 0, first = 0;
    int most = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        int d = 0;
        for (size_t c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[i + c]) - int(b[i + c])));
        if (d > 0 && count++ == 0) first = i / 4;
        most = std::max(most, d);
    }
    if (count == 0) return "";
    return std::to_string(count) + " pixels differ, by up to " + std::to_string(most) + ", first at pixel " +
           std::to_string(first);
}

// The real table, played by the automatic player, drawn two ways every frame.
class PartialRedraw : public ::testing::Test {
  protected:
    void SetUp() override {
        mScratch.emplace("partial");
        Engine::reset();
        Input::install();
        static bool artLoaded = false;
        if (!artLoaded) {
            ASSERT_TRUE(app::loadArtSprites(1.0f).ok());
        }
        artLoaded = true;
        registerGameScenes();
    }
    void TearDown() override {
        Engine::reset();
        mScratch.reset();
    }
    std::optional<ScratchStore> mScratch;
};

TEST_F(PartialRedraw, EqualsAWholeRedrawThroughAMatch) {
    constexpr int W = 640, H = 400;  // letterboxed: the bars must stay black too
    Kx_RunSession::get().mRun.seed = 3;
    Kx_RunSession::get().mGameMode = GameManager::HIDE_MODE;
    engine().loadSceneNow("GameScene");
    auto* player = SceneObject::create("AutoPlayer");
    player->addComponent<AutoPlayer>()->mThinkSeconds = 0.3;
    OffscreenRenderer partial(W, H), whole(W, H);
    int partialFrames = 0, quietFrames = 0, compared = 0;
    long long drawnArea = 0;
    // Stretches of frames at 60 a second, with the clock fast-forwarded between them, so the
    // deal, a trump reveal, plays, tricks flying off and dialogs are all met.
    for (int stretch = 0; stretch < 12; ++stretch) {
        for (int f = 0; f < 40; ++f) {
            engine().step(1.0 / 60.0);
            bool shown = partial.renderIfChanged();
            if (!shown) {
                ++quietFrames;
                continue;
            }
            if (partial.lastDrawnRects().size() != 1 ||
                !(partial.lastDrawnRects()[0] == PixelRect{0, 0, W, H})) {
                ++partialFrames;
                for (const PixelRect& r : partial.lastDrawnRects()) drawnArea += r.area();
            }
            if (f % 2 != 0) continue;  // the pixels of every other frame
            whole.render();
            ASSERT_EQ(differences(partial.pixels(), whole.pixels()), "")
                << "stretch " << stretch << " frame " << f;
            ++compared;
        }
        engine().advanceFast(2.5);
    }
    // The comparison had partial frames to check, and a quiet table drew nothing.
    EXPECT_GT(partialFrames, 40);
    EXPECT_GT(quietFrames, 0);
    EXPECT_GT(compared, 40);
    EXPECT_LT(drawnArea, static_cast<long long>(partialFrames) * W * H / 2);
}

// The economical ways of drawing (a frame that looks only at what it drew last time, turned
// pictures worked out several pixels at a time) change no pixel: the title and a match in play,
// drawn as the window draws them, with those ways on and off, at the same game times, at the
// window's own size, with frame times that vary as a real window's do.
TEST_F(PartialRedraw, TheEconomicalWaysDrawTheSamePictures) {
    struct Case {
        const char* scene;
        bool autoplay;
        int width, height;  // the window's own size, and one the picture is scaled and letterboxed in
    };
    for (const Case& c : {Case{TITLE_SCENE.c_str(), false, 1280, 720}, Case{"GameScene", true, 1280, 720},
                          Case{"GameScene", true, 1830, 824}}) {
        SCOPED_TRACE(testing::Message() << c.scene << " at " << c.width << "x" << c.height);
        Engine::reset();
        Input::install();
        registerAllScenes();
        Kx_RunSession::get().mRun.seed = 9;
        Kx_RunSession::get().mGameMode = GameManager::CUT_MODE;
        engine().loadSceneNow(c.scene);
        if (c.autoplay) SceneObject::create("AutoPlayer")->addComponent<AutoPlayer>()->mThinkSeconds = 0.3;
        OffscreenRenderer plain(c.width, c.height), economical(c.width, c.height);
        plain.setIncrementalCollect(false);
        int compared = 0, partial = 0;
        size_t groups = 0;
        for (int stretch = 0; stretch < 6; ++stretch) {
            for (int f = 0; f < 45; ++f) {
                engine().step(f % 3 == 0 ? 1.0 / 30.0 : 1.0 / 60.0);
                setFastWarp(false);
                const bool shownPlain = plain.renderIfChanged();
                setFastWarp(true);
                const bool shown = economical.renderIfChanged();
                ASSERT_EQ(shown, shownPlain) << "stretch " << stretch << " frame " << f;
                ASSERT_EQ(economical.lastDrawnRects(), plain.lastDrawnRects())
                    << "stretch " << stretch << " frame " << f;
                if (!shown) continue;
                groups = std::max(groups, economical.stats().groupPictures);
                partial += economical.lastDrawnRects().size() != 1 ||
                           !(economical.lastDrawnRects()[0] == PixelRect{0, 0, c.width, c.height});
                if (f % 3 != 0) continue;
                ASSERT_EQ(differences(economical.pixels(), plain.pixels()), "")
                    << "stretch " << stretch << " frame " << f;
                ++compared;
            }
            engine().advanceFast(1.7);
        }
        EXPECT_GT(compared, 20);
        EXPECT_GT(partial, 20);
        // The table's cards were drawn from pictures of theirs.
        if (c.autoplay) {
            EXPECT_GT(groups, 10u);
        }
        // And a screenshot of each at the end, drawn whole.
        setFastWarp(false);
        plain.render();
        setFastWarp(true);
        economical.render();
        EXPECT_EQ(differences(economical.pixels(), plain.pixels()), "");
    }
}

// A sprite's texture is let go once nothing has shown it for a while, and made again, with the
// same pixels, when it is shown again; one waiting off screen gets none.
TEST_F(PartialRedraw, TexturesNothingShowsAreLetGo) {
    SceneObject* felt = SceneObject::create("Felt");
    felt->addComponent<Image>()->setSprite("table");
    SceneObject* spinner = SceneObject::create("Spinner");
    spinner->addComponent<Image>()->setSprite("coin");
    SceneObject* dialog = SceneObject::create("Dialog");
    dialog->addComponent<Image>()->setSprite("dialogPanel");
    SceneObject* waiting = SceneObject::create("Waiting");
    waiting->addComponent<Image>()->setSprite("winRibbon");
    waiting->setLocalPosition({0, 2000, 0});  // far above the picture
    OffscreenRenderer out(640, 360);
    out.render();
    EXPECT_EQ(out.stats().spriteTextures, 3u) << "the one off screen has none";
    const std::vector<uint8_t> before = out.pixels();
    dialog->setActive(false);
    // Twelve seconds of frames in which only the coin turns.
    for (int f = 0; f < 12 * 30; ++f) {
        spinner->setLocalEulerAngles({0, 0, float(f)});
        engine().step(1.0 / 30.0);
        out.renderIfChanged();
    }
    EXPECT_EQ(out.stats().spriteTextures, 2u) << "the hidden dialog's is let go";
    spinner->setLocalEulerAngles({0, 0, 0});
    dialog->setActive(true);
    out.renderIfChanged();
    EXPECT_EQ(out.stats().spriteTextures, 3u);
    EXPECT_EQ(differences(out.pixels(), before), "");
}

TEST_F(PartialRedraw, AnUnchangedSceneIsNotDrawnAgain) {
    SceneObject* a = SceneObject::create("A");
    a->addComponent<Image>()->setSprite("cardBack");
    SceneObject* b = SceneObject::create("B");
    b->setLocalPosition({300, 0, 0});
    b->addComponent<Image>()->setSprite("cardBack");
    OffscreenRenderer out(640, 360);
    EXPECT_TRUE(out.renderIfChanged());
    EXPECT_FALSE(out.renderIfChanged());
    // A move, a reorder, a colour, a hidden object: each is drawn, and only near itself.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"move",
         [&] {
             a->setLocalPosition({10, 0, 0});
         }},
        {"reorder", [&] { a->setAsLastSibling(); }},
        {"colour", [&] { b->getComponent<Image>()->mColor.a = 0.5f; }},
        {"hide", [&] { a->setActive(false); }},
    };
    for (auto& [what, change] : changes) {
        change();
        EXPECT_TRUE(out.renderIfChanged()) << what;
        ASSERT_FALSE(out.lastDrawnRects().empty()) << what;
        for (const PixelRect& r : out.lastDrawnRects()) EXPECT_LT(r.w, 640) << what;
        EXPECT_FALSE(out.renderIfChanged()) << what << ", once drawn";
    }
}

TEST_F(PartialRedraw, StillTurnedPicturesAreKeptAndTheirMemoryIsBounded) {
    SceneObject* card = SceneObject::create("Card");
    card->setLocalEulerAngles({0, 0, 30});
    card->addComponent<Image>()->setSprite("cardBack");
    SceneObject* mover = SceneObject::create("Mover");
    mover->addComponent<Image>()->setSprite("cardBack");
    OffscreenRenderer out(640, 360), whole(640, 360);
    out.renderIfChanged();
    EXPECT_EQ(out.stats().turnedPictures, 0u) << "drawn once, straight onto the frame";
    // Something moving across it has it drawn again, unchanged: now a copy is kept.
    for (int f = 1; f <= 5; ++f) {
        mover->setLocalPosition({f * 3.0f, 0, 0});
        ASSERT_TRUE(out.renderIfChanged());
        whole.render();
        ASSERT_EQ(differences(out.pixels(), whole.pixels()), "") << "frame " << f;
    }
    EXPECT_EQ(out.stats().turnedPictures, 1u);
    // Turning all the time it keeps no copy, and the still one goes once long unused.
    for (int f = 0; f < 150; ++f) {
        card->setLocalEulerAngles({0, 0, 31.0f + f});
        ASSERT_TRUE(out.renderIfChanged());
    }
    EXPECT_EQ(out.stats().turnedPictures, 0u);
    // Many still turned pictures: the copies stay within their memory.
    for (int i = 0; i < 60; ++i) {
        SceneObject* o = SceneObject::create("Big");
        o->setLocalPosition({float(i % 10) * 60.0f - 270.0f, float(i / 10) * 50.0f - 120.0f, 0});
        o->setLocalEulerAngles({0, 0, 10.0f + i});
        o->setLocalScale({1.5f, 1.5f, 1});
        o->addComponent<Image>()->setSprite("cardBack");
    }
    for (int f = 0; f < 3; ++f) out.render();
    EXPECT_GT(out.stats().turnedPictures, 5u);
    EXPECT_LE(out.stats().turnedBytes, TURNED_PICTURE_BYTES);
    whole.render();
    EXPECT_EQ(differences(out.pixels(), whole.pixels()), "");
}

}  // namespace
