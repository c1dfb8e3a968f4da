/*
 * Builds the celebrations for taken tens: a root object, its image and text children, and a clip
 * whose tracks find those children by name. Each build function creates the children first, then
 * hands root and clip to finishAnimation, which poses frame 0 and leaves the root inactive. Names
 * are the only link between the two sides, so a child renamed or a star added in one has to change
 * in the other. Clip times are in frames, at 30 a second.
 */
#include "screens/mindi_animation.h"

#include <cmath>

#include "platform/catalogue.h"
#include "platform/ui.h"

using platform::ClipChannel;
using platform::Ease;
using platform::SceneObject;
using platform::VectorClip;

namespace {

constexpr float PI_F = 3.14159265f;
// Where the celebrations sit: near the side each team's cards fly to.
constexpr glm::vec3 OUR_PLACE{-360.0f, -110.0f, 0.0f};
constexpr glm::vec3 THEIR_PLACE{360.0f, 100.0f, 0.0f};
constexpr glm::vec3 CENTRE{0.0f, 40.0f, 0.0f};

const glm::vec4 GOLD{1.0f, 0.86f, 0.32f, 1.0f};
const glm::vec4 WARM_WHITE{1.0f, 0.97f, 0.88f, 1.0f};
const glm::vec4 EMBER{1.0f, 0.62f, 0.55f, 1.0f};

// Stars fly out on rays, alternately near and far, and spin as they go.
void addStars(VectorClip& clip, int count, float reach, float start, float end) {
    // Rays are evenly spaced, all turned by 0.3 radians. With count 6 and reach 170, star 0 flies
    // 170 units and star 1, a sixth of a turn further on, 127.5.
    for (int i = 0; i < count; ++i) {
        const float a = (2.0f * PI_F * i) / count + 0.3f;
        const float r = reach * (i % 2 ? 0.75f : 1.0f);
        const glm::vec3 out{r * std::cos(a), r * std::sin(a), 0.0f};
        const std::string n = mindi_fx::starName(i);
        // The full ray is covered in 60% of the time; the rest drifts 15% further. From frame 4 to
        // 40, the ray's end is reached at frame 25.6.
        clip.track(n, ClipChannel::Position)
            .key(start, glm::vec3(0.0f), Ease::OutCubic)
            .key(start + (end - start) * 0.6f, out, Ease::InQuad)
            .key(end, out * 1.15f);
        // The middle keys sit 8 frames after start and 6 before end, so end must be more than 14
        // frames after start to keep them in order.
        clip.track(n, ClipChannel::Scale)
            .key(start, 0.2f, Ease::OutBack)
            .key(start + 8.0f, 1.0f)
            .key(end - 6.0f, 0.9f, Ease::InQuad)
            .key(end, 0.3f);
        clip.track(n, ClipChannel::Rotation)
            .key(start, glm::vec3(0.0f))
            .key(end, glm::vec3(0.0f, 0.0f, i % 2 ? -300.0f : 300.0f));
        // The first key is one frame before start, so start has to be at least 1 to keep it off
        // negative frames.
        clip.track(n, ClipChannel::Alpha)
            .key(start - 1.0f, 0.0f)
            .key(start, 1.0f)
            .key(end - 8.0f, 1.0f)
            .key(end, 0.0f);
    }
}

// Pops the text to peak, settles it at 1, then swells it as it fades. It needs more than 22 frames
// between start and end, or the key at start + 14 passes the one at end - 8. Position is left for
// the caller to key.
void addText(VectorClip& clip, float start, float end, float peak) {
    clip.track(mindi_fx::TEXT, ClipChannel::Scale)
        .key(start, 0.0f, Ease::OutBack)
        .key(start + 8.0f, peak, Ease::InOutSine)
        .key(start + 14.0f, 1.0f)
        .key(end - 8.0f, 1.0f, Ease::InQuad)
        .key(end, 1.15f);
    clip.track(mindi_fx::TEXT, ClipChannel::Rotation)
        .key(start, glm::vec3(0.0f, 0.0f, -12.0f), Ease::OutBack)
        .key(start + 10.0f, glm::vec3(0.0f, 0.0f, 4.0f))
        .key(end, glm::vec3(0.0f));
    clip.track(mindi_fx::TEXT, ClipChannel::Alpha)
        .key(start, 0.0f)
        .key(start + 4.0f, 1.0f)
        .key(end - 8.0f, 1.0f)
        .key(end, 0.0f);
}

platform::Image* addImage(SceneObject* parent, const std::string& name, const char* sprite, float size,
                          glm::vec4 colour) {
    SceneObject* o = SceneObject::create(name, parent);
    auto* img = o->addComponent<platform::Image>();
    // The art set may not be loaded (tests): the image then draws nothing, the clip still runs.
    img->setSprite(sprite);
    img->mSize = {size, size};
    img->mColor = colour;
    return img;
}

platform::Text* addText(SceneObject* parent, const std::string& value, float fontSize, glm::vec4 colour) {
    SceneObject* o = SceneObject::create(mindi_fx::TEXT, parent);
    auto* t = o->addComponent<platform::Text>();
    t->setText(value);
    t->mFontSize = fontSize;
    t->mColor = colour;
    t->mBold = true;
    t->mShadow = true;
    return t;
}

// Call this once the children exist, as gotoFrame poses them through the clip before the root is
// hidden. The callback reaches the object through the component it is given, so it keeps no
// pointer to root.
SceneObject* finishAnimation(SceneObject* root, VectorClip clip) {
    auto* anim = root->addComponent<platform::VectorAnimation>();
    anim->setClip(std::move(clip));
    anim->gotoFrame(0.0f);  // every part starts invisible
    // Shown only while it plays.
    anim->onStopped = [](platform::VectorAnimation* a) {
        if (a->sceneObject()) a->sceneObject()->setActive(false);
    };
    root->setActive(false);
    return root;
}

}  // namespace

namespace mindi_fx {

std::string starName(int i) {
    return "Star" + std::to_string(i);
}

// Lasts 45 frames, 1.5 seconds. The stars are gone by frame 40, while the burst and the text fade
// until the last frame.
VectorClip makeTenClip(bool withText) {
    VectorClip clip;
    clip.frameRate = 30.0f;
    clip.lastFrame = 45.0f;
    clip.track(BURST, ClipChannel::Scale)
        .key(0.0f, 0.0f, Ease::OutBack)
        .key(10.0f, 1.15f, Ease::InOutSine)
        .key(18.0f, 1.0f)
        .key(34.0f, 1.0f, Ease::InQuad)
        .key(45.0f, 1.35f);
    clip.track(BURST, ClipChannel::Rotation)
        .key(0.0f, glm::vec3(0.0f))
        .key(45.0f, glm::vec3(0.0f, 0.0f, 100.0f));
    clip.track(BURST, ClipChannel::Alpha).key(0.0f, 0.0f).key(4.0f, 1.0f).key(32.0f, 1.0f).key(45.0f, 0.0f);
    addStars(clip, TEN_STARS, 170.0f, 4.0f, 40.0f);
    if (withText) addText(clip, 6.0f, 45.0f, 1.3f);
    return clip;
}

// Lasts 66 frames, 2.2 seconds. The two bursts turn opposite ways, by -120 and 160 degrees, and
// the back one stays at alpha 0.7 or below.
VectorClip makeFourTensClip() {
    VectorClip clip;
    clip.frameRate = 30.0f;
    clip.lastFrame = 66.0f;
    clip.track(BURST_BACK, ClipChannel::Scale)
        .key(0.0f, 0.0f, Ease::OutCubic)
        .key(14.0f, 1.4f)
        .key(50.0f, 1.5f, Ease::InQuad)
        .key(66.0f, 1.9f);
    clip.track(BURST_BACK, ClipChannel::Rotation)
        .key(0.0f, glm::vec3(0.0f))
        .key(66.0f, glm::vec3(0.0f, 0.0f, -120.0f));
    clip.track(BURST_BACK, ClipChannel::Alpha)
        .key(0.0f, 0.0f)
        .key(6.0f, 0.7f)
        .key(48.0f, 0.7f)
        .key(66.0f, 0.0f);
    clip.track(BURST, ClipChannel::Scale)
        .key(2.0f, 0.0f, Ease::OutBack)
        .key(14.0f, 1.2f, Ease::InOutSine)
        .key(22.0f, 1.0f)
        .key(52.0f, 1.0f, Ease::InQuad)
        .key(66.0f, 1.4f);
    clip.track(BURST, ClipChannel::Rotation)
        .key(0.0f, glm::vec3(0.0f))
        .key(66.0f, glm::vec3(0.0f, 0.0f, 160.0f));
    clip.track(BURST, ClipChannel::Alpha).key(2.0f, 0.0f).key(6.0f, 1.0f).key(50.0f, 1.0f).key(66.0f, 0.0f);
    addStars(clip, FOUR_TENS_STARS, 260.0f, 6.0f, 58.0f);
    addText(clip, 10.0f, 66.0f, 1.35f);
    return clip;
}

// Adds the Position track that addText leaves out: the text climbs from 20 below the root to 30
// above it.
VectorClip makeMindiTextClip() {
    VectorClip clip;
    clip.frameRate = 30.0f;
    clip.lastFrame = 45.0f;
    addText(clip, 4.0f, 45.0f, 1.4f);
    clip.track(TEXT, ClipChannel::Position)
        .key(4.0f, glm::vec3(0.0f, -20.0f, 0.0f), Ease::OutCubic)
        .key(16.0f, glm::vec3(0.0f, 10.0f, 0.0f))
        .key(45.0f, glm::vec3(0.0f, 30.0f, 0.0f));
    return clip;
}

}  // namespace mindi_fx

SceneObject* buildMindiAnimation(SceneObject* parent, const std::string& name, bool fourTens, bool ours) {
    SceneObject* root = SceneObject::create(name, parent);
    // Four tens play in the centre for either team, so there ours only picks the colours.
    root->setLocalPosition(fourTens ? CENTRE : (ours ? OUR_PLACE : THEIR_PLACE));
    const glm::vec4 tint = ours ? WARM_WHITE : EMBER;
    if (fourTens) addImage(root, mindi_fx::BURST_BACK, "tenBurst", 380.0f, ours ? GOLD : EMBER);
    addImage(root, mindi_fx::BURST, "tenBurst", fourTens ? 360.0f : 260.0f, tint);
    // These are the same constants the clips use, so each star track has its child.
    const int stars = fourTens ? mindi_fx::FOUR_TENS_STARS : mindi_fx::TEN_STARS;
    for (int i = 0; i < stars; ++i)
        addImage(root, mindi_fx::starName(i), "star", fourTens ? 44.0f : 34.0f, GOLD);
    if (fourTens) {
        addText(root, platform::tr("ALL 4 MINDIS!"), 64.0f, ours ? GOLD : EMBER);
        return finishAnimation(root, mindi_fx::makeFourTensClip());
    }
    // Our burst says it itself; theirs has a separate text animation beside it.
    if (ours) addText(root, platform::tr("MINDI!"), 54.0f, GOLD);
    // ours doubles as withText, so the clip has Text tracks exactly when the Text child was made.
    return finishAnimation(root, mindi_fx::makeTenClip(ours));
}

SceneObject* buildMindiTextAnimation(SceneObject* parent, const std::string& name) {
    SceneObject* root = SceneObject::create(name, parent);
    root->setLocalPosition(THEIR_PLACE + glm::vec3(0.0f, 120.0f, 0.0f));
    addText(root, platform::tr("MINDI!"), 54.0f, EMBER);
    return finishAnimation(root, mindi_fx::makeMindiTextClip());
}
