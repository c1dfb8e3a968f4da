// The shortcuts that make frames cheap must give what the long way gives: kept world transforms,
// the one-axis turn, the in-place tween pass, lookups by type, and when a tween counts as moving.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine.h"

using namespace platform;

namespace {

// Each test sets up a small scene or a few tweens through the shared engine, then checks the
// results against a plain recalculation or against values that follow from the durations. Objects
// and tweens made by the free functions land in that one engine, so it is reset on both sides of a
// test; otherwise the counts of active tweens and found components would include leftovers. The
// transform tests lean on uncached() and expectNear(), while the tween tests move time forward by
// hand and depend on the order of their advance() calls.
class StepCost : public ::testing::Test {
  protected:
    void SetUp() override { Engine::reset(); }
    void TearDown() override { Engine::reset(); }
};

// The world matrix worked out afresh from the chain of local ones.
glm::mat4 uncached(const SceneObject* o) {
    // Only localMatrix() is read here, so a stale kept matrix cannot turn up on both sides of a
    // comparison. For Leaf under Mid under Root the product is Root * Mid * Leaf.
    return o->parent() ? uncached(o->parent()) * o->localMatrix() : o->localMatrix();
}

void expectNear(const glm::mat4& a, const glm::mat4& b, const std::string& what) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], 1e-3f) << what << " [" << c << "][" << r << "]";
}

TEST_F(StepCost, KeptWorldTransformsFollowEveryChangeOfTheChain) {
    SceneObject* root = SceneObject::create("Root");
    SceneObject* mid = SceneObject::create("Mid", root);
    SceneObject* leaf = SceneObject::create("Leaf", mid);
    SceneObject* other = SceneObject::create("Other");
    other->setLocalPosition({-50, 20, 0});
    other->setLocalEulerAngles({0, 0, 30});
    leaf->setLocalPosition({10, 5, 0});
    // The changes run in this order on the same objects and add up: Leaf's turn, for instance,
    // happens under a Mid already scaled by 2 and 0.5, which shears its world matrix.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"root moves",
         [&] {
             root->setLocalPosition({100, -40, 0});
         }},
        {"root turns",
         [&] {
             root->setLocalEulerAngles({0, 0, 45});
         }},
        {"mid scales",
         [&] {
             mid->setLocalScale({2, 0.5f, 1});
         }},
        {"leaf turns about y",
         [&] {
             leaf->setLocalEulerAngles({0, 60, 0});
         }},
        {"leaf placed in world",
         [&] {
             leaf->setWorldPosition({7, 8, 0});
         }},
        {"mid to another parent, keeping its place", [&] { mid->setParent(other, true); }},
        {"mid back, not keeping it", [&] { mid->setParent(root, false); }},
        {"root turned in world",
         [&] {
             root->setWorldEulerAngles({0, 0, 200});
         }},
    };
    for (auto& [what, change] : changes) {
        leaf->worldMatrix();  // kept before the change
        change();
        expectNear(leaf->worldMatrix(), uncached(leaf), what);
        expectNear(mid->worldMatrix(), uncached(mid), what);
        // The product is the identity only when both matrices belong to the same pose, so an
        // inverse left from before the change shows up here.
        expectNear(leaf->worldInverse() * leaf->worldMatrix(), glm::mat4(1.0f),
                   std::string(what) + ", inverse");
    }
}

TEST_F(StepCost, AOneAxisTurnInWorldLandsWhereTheLongWayPutsIt) {
    SceneObject* parent = SceneObject::create("Parent");
    parent->setLocalPosition({30, 0, 0});
    SceneObject* card = SceneObject::create("Card", parent);
    // These cover turns below zero and beyond a full circle: -30 should read as 330 and 725 as 5.
    // The last one sits just under 360, where rounding could reach the excluded upper bound.
    for (glm::vec3 e :
         {glm::vec3(0, 0, 37.5f), glm::vec3(0, 0, -30), glm::vec3(0, 0, 725), glm::vec3(0, 170, 0),
          glm::vec3(0, -95, 0), glm::vec3(0, 0, 0), glm::vec3(0, 0, 359.9999f)}) {
        card->setWorldEulerAngles(e);
        // Parent is shifted but not turned, so the local angles must describe the same turn as the
        // world angles just set.
        glm::vec3 got = card->localEulerAngles();
        // The same turn, and the angles in [0, 360) as the quaternion round trip gives them.
        glm::quat want = glm::angleAxis(glm::radians(e.y), glm::vec3(0, 1, 0)) *
                         glm::angleAxis(glm::radians(e.z), glm::vec3(0, 0, 1));
        glm::quat have = glm::angleAxis(glm::radians(got.y), glm::vec3(0, 1, 0)) *
                         glm::angleAxis(glm::radians(got.z), glm::vec3(0, 0, 1));
        // A quaternion and its negative are the same turn, hence the absolute value: -30 against
        // 330 degrees about z gives a dot product of -1.
        EXPECT_NEAR(std::abs(glm::dot(want, have)), 1.0f, 1e-5f) << e.y << "," << e.z;
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(got[i], 0.0f);
            EXPECT_LT(got[i], 360.0f);
        }
        EXPECT_NEAR(card->worldEulerAngles().z, got.z, 1e-2f);
    }
}

TEST_F(StepCost, TweensStartedOrKilledByCallbacksJoinOrLeaveCleanly) {
    SceneObject* a = SceneObject::create("A");
    SceneObject* b = SceneObject::create("B");
    SceneObject* c = SceneObject::create("C");
    TweenPtr late;
    TweenPtr victim = tween::moveLocal(c, {100, 0, 0}, 1.0);
    victim->setEase(Ease::Linear);
    tween::delayedCall(0.1, [&] {
        // Started from a callback: it runs from the next frame on, like any new tween.
        late = tween::moveLocal(b, {60, 0, 0}, 0.6);
        late->setEase(Ease::Linear);
        victim->kill();
    });
    tween::moveLocal(a, {10, 0, 0}, 0.1);
    engine().advance(0.1, 0.1);
    ASSERT_TRUE(late);
    EXPECT_FLOAT_EQ(b->localPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(a->localPosition().x, 10.0f);
    // The position is read rather than assumed, so the test does not depend on whether the victim
    // moved in the frame that killed it.
    float stopped = c->localPosition().x;
    engine().advance(0.3, 0.1);
    // 0.3 of the 0.6 seconds at linear ease is half of the way to 60.
    EXPECT_NEAR(b->localPosition().x, 30.0f, 1e-3f);
    EXPECT_FLOAT_EQ(c->localPosition().x, stopped) << "a killed tween moves nothing more";
    // Only the late tween remains; the timer and A's move are over and the victim is dead.
    EXPECT_EQ(engine().tweens().activeCount(), 1u);
    // A running tween taken into a sequence is driven by the sequence only.
    auto seq = tween::sequence();
    seq->appendInterval(0.1).append(late);
    engine().advance(0.1, 0.1);
    // The sequence counts as one; a late tween still running by itself would make it two.
    EXPECT_EQ(engine().tweens().activeCount(), 1u);
}

struct Base : Component {};
struct Derived : Base {};
struct Other : Component {};

TEST_F(StepCost, LookupsByTypeFindSubclassesAsBefore) {
    SceneObject* o = SceneObject::create("O");
    // Other is added first, so a lookup of Base has to pass over a component that is not one.
    o->addComponent<Other>();
    auto* d = o->addComponent<Derived>();
    for (int i = 0; i < 2; ++i) {  // the second time from what was learnt
        EXPECT_EQ(o->getComponent<Derived>(), d);
        EXPECT_EQ(o->getComponent<Base>(), d);
        EXPECT_NE(o->getComponent<Other>(), nullptr);
        EXPECT_EQ(SceneObject::create("Empty")->getComponent<Base>(), nullptr);
    }
    EXPECT_EQ(engine().findComponents<Base>().size(), 1u);
}

TEST_F(StepCost, OnlyAMovingTweenAsksForFrames) {
    SceneObject* o = SceneObject::create("O");
    tween::delayedCall(1.0, [] {});
    EXPECT_FALSE(engine().animating()) << "a timer moves nothing";
    tween::moveLocal(o, {5, 0, 0}, 1.0)->setDelay(0.5);
    EXPECT_FALSE(engine().animating()) << "still in its delay";
    engine().advance(0.6, 0.1);
    EXPECT_TRUE(engine().animating());
    // Time is now 1.6, past both the timer's end at 1.0 and the move's end at 1.5.
    engine().advance(1.0, 0.1);
    EXPECT_FALSE(engine().animating()) << "over";
    auto seq = tween::sequence();
    seq->appendInterval(0.5).append(tween::scale(o, 2.0f, 0.5));
    EXPECT_FALSE(engine().animating()) << "a sequence in its pause";
    engine().advance(0.6, 0.1);
    EXPECT_TRUE(engine().animating());
}

}  // namespace
