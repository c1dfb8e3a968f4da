// A playing clip finds its tracks' objects again when the tree under it changes.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/vector_animation.h"

using namespace platform;

namespace {

// Runs a one-second clip over a small tree and checks which child the track named dot moves after
// that child is destroyed, renamed or taken out of the tree. Position x goes from 0 to 100 over 10
// frames at 10 frames a second, so x equals 100 times the seconds played, and setup leaves dot at
// 30. Later checks count on from there, so the expected x tells both who is moved and that the
// clip did not restart.
class ClipTargets : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::reset();
        root = SceneObject::create("anim");
        dot = SceneObject::create("dot", root);
        anim = root->addComponent<VectorAnimation>();
        VectorClip clip;
        clip.frameRate = 10.0f;
        clip.lastFrame = 10.0f;
        clip.track("dot", ClipChannel::Position)
            .key(0.0f, glm::vec3(0.0f))
            .key(10.0f, glm::vec3(100.0f, 0, 0));
        anim->setClip(clip);
        anim->play();
        engine().advance(0.3, 0.1);
    }
    void TearDown() override { Engine::reset(); }

    SceneObject* root = nullptr;
    SceneObject* dot = nullptr;
    VectorAnimation* anim = nullptr;
};

TEST_F(ClipTargets, AReplacedChildIsMovedInsteadOfTheOldOne) {
    EXPECT_NEAR(dot->localPosition().x, 30.0f, 1e-3f);
    dot->destroy();
    // A step of zero seconds lets the destruction take effect without moving the clip on: 0.3 s +
    // 0.2 s gives x = 50 below.
    engine().step(0.0);  // freed at the end of the frame
    SceneObject* again = SceneObject::create("dot", root);
    engine().advance(0.2, 0.1);
    EXPECT_NEAR(again->localPosition().x, 50.0f, 1e-3f);
}

TEST_F(ClipTargets, RenamesAndMovesInTheTreeAreFollowed) {
    SceneObject* other = SceneObject::create("other", root);
    dot->setName("gone");
    other->setName("dot");
    engine().advance(0.2, 0.1);
    EXPECT_NEAR(dot->localPosition().x, 30.0f, 1e-3f) << "renamed away: no longer moved";
    EXPECT_NEAR(other->localPosition().x, 50.0f, 1e-3f);
    // Moved out from under the animation: no longer its child.
    other->setParent(nullptr);
    const float left = other->localPosition().x;
    SceneObject* third = SceneObject::create("dot", root);
    engine().advance(0.2, 0.1);
    EXPECT_FLOAT_EQ(other->localPosition().x, left);
    // The third bearer of the name joins at 0.3 + 0.2 + 0.2 = 0.7 s, hence 70.
    EXPECT_NEAR(third->localPosition().x, 70.0f, 1e-3f);
}

}  // namespace
