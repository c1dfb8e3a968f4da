/*
 * Drives the engine by hand, one step at a time, and checks what a frame does to components, the
 * object tree, scenes and taps. The engine is a global that keeps the objects, so tests hold plain
 * pointers and the fixture resets it before and after each test. A recording component writes its
 * callbacks to a list, which lets their order be compared as text. Starts, updates, final
 * destruction, queued scene loads and input wait for a step, so a test must run one before it
 * looks at their results.
 */
#include "platform/engine.h"

#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "platform/input.h"
#include "platform/log.h"
#include "platform/ui.h"

using namespace platform;

namespace {

// Writes "tag:callback" for each life-cycle call. It only points to the list, which must still
// exist when the last onDestroy runs, possibly as late as the reset in TearDown.
struct Recorder : Component {
    std::vector<std::string>* out;
    std::string tag;
    Recorder(std::vector<std::string>* o, std::string t) : out(o), tag(std::move(t)) {}
    void awake() override { out->push_back(tag + ":awake"); }
    void onEnable() override { out->push_back(tag + ":enable"); }
    void onDisable() override { out->push_back(tag + ":disable"); }
    void start() override { out->push_back(tag + ":start"); }
    void update() override { out->push_back(tag + ":update"); }
    void onDestroy() override { out->push_back(tag + ":destroy"); }
    bool wantsUpdate() const override { return true; }
};

struct Host : Component {};

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override { Engine::reset(); }
    void TearDown() override { Engine::reset(); }
    std::vector<std::string> ev;  // outlives the objects that record into it
};

// Compares each axis separately with a tolerance, since rotation and scale leave rounding errors.
bool near3(glm::vec3 a, glm::vec3 b, float eps = 1e-3f) {
    return glm::all(glm::epsilonEqual(a, b, eps));
}

TEST_F(EngineTest, ComponentLifeCycleOrder) {
    auto* o = SceneObject::create("o");
    o->addComponent<Recorder>(&ev, "r");
    // awake and onEnable run inside addComponent; start waits for the next frame and comes just
    // before the first update.
    EXPECT_EQ(ev, (std::vector<std::string>{"r:awake", "r:enable"}));
    engine().step(0.016);
    EXPECT_EQ(ev, (std::vector<std::string>{"r:awake", "r:enable", "r:start", "r:update"}));
    ev.clear();
    o->setActive(false);
    engine().step(0.016);  // no update while inactive
    o->setActive(true);
    // Switching takes effect at once, without a step, and enabling again does not awake the
    // component a second time.
    EXPECT_EQ(ev, (std::vector<std::string>{"r:disable", "r:enable"}));
    ev.clear();
    o->destroy();
    // destroy() disables at once but leaves onDestroy to the next step, so the pointer o can still
    // be compared until then.
    EXPECT_EQ(ev, (std::vector<std::string>{"r:disable"}));
    EXPECT_NE(engine().findObject("o", true), o);  // destroyed objects are not found
    engine().step(0.016);
    EXPECT_EQ(ev, (std::vector<std::string>{"r:disable", "r:destroy"}));
    EXPECT_EQ(engine().objectCount(), 0u);
}

TEST_F(EngineTest, InactiveComponentStartsWhenFirstEnabled) {
    auto* o = SceneObject::create("o");
    o->setActive(false);
    o->addComponent<Recorder>(&ev, "r");
    engine().step(0.016);
    // On an inactive object awake still runs, while onEnable and start wait until it is switched
    // on.
    EXPECT_EQ(ev, (std::vector<std::string>{"r:awake"}));
    o->setActive(true);
    engine().step(0.016);
    EXPECT_EQ(ev, (std::vector<std::string>{"r:awake", "r:enable", "r:start", "r:update"}));
}

TEST_F(EngineTest, TreeLookupsSiblingIndexAndReparenting) {
    auto* root = SceneObject::create("root");
    auto* a = SceneObject::create("a", root);
    auto* b = SceneObject::create("b", root);
    auto* c = SceneObject::create("c", a);
    EXPECT_EQ(root->findChild("a/c"), c);
    // findChild follows a path from the direct children, and c is a grandchild; findDescendant
    // searches the deeper levels.
    EXPECT_EQ(root->findChild("c"), nullptr);
    EXPECT_EQ(root->findDescendant("c"), c);
    EXPECT_EQ(engine().findObject("c"), c);
    a->setActive(false);
    // c itself was not switched off: an inactive parent is enough to hide it, unless the second
    // argument asks for inactive objects too.
    EXPECT_EQ(engine().findObject("c"), nullptr);
    EXPECT_EQ(engine().findObject("c", true), c);
    a->setActive(true);

    EXPECT_EQ(b->siblingIndex(), 1);
    b->setSiblingIndex(0);
    EXPECT_EQ(root->child(0), b);

    // Re-parenting keeps the world position, rotation and scale.
    root->setLocalPosition({100, 50, 0});
    a->setLocalPosition({10, 0, 0});
    a->setLocalEulerAngles({0, 0, 90});
    a->setLocalScale(glm::vec3(2.0f));
    c->setLocalPosition({5, 0, 0});
    glm::vec3 before = c->worldPosition();
    // c's (5, 0, 0) is doubled to (10, 0, 0) and turned by 90 degrees to (0, 10, 0); adding a's
    // (10, 0, 0) and root's (100, 50, 0) gives (110, 60, 0).
    EXPECT_TRUE(near3(before, {110, 60, 0}));
    // b is neither turned nor scaled, so c's local values must take over the 90 degrees and the
    // factor 2 that came from a.
    c->setParent(b, true);
    EXPECT_TRUE(near3(c->worldPosition(), before));
    EXPECT_TRUE(near3(c->lossyScale(), glm::vec3(2.0f)));
    EXPECT_NEAR(c->worldEulerAngles().z, 90.0f, 1e-3);
    // With false the local values stay and the world position may change; without a parent the two
    // are equal.
    c->setParent(nullptr, false);
    EXPECT_TRUE(near3(c->worldPosition(), c->localPosition()));
}

TEST_F(EngineTest, InstantiateCopiesChildrenAndComponents) {
    auto* tpl = SceneObject::create("card");
    auto* face = SceneObject::create("cardFace", tpl);
    auto* label = SceneObject::create("label", face);
    label->addComponent<Text>()->setText("A");
    SceneObject::create("cardBack", tpl)->setActive(false);
    auto* copy = tpl->instantiate();
    ASSERT_NE(copy, tpl);
    ASSERT_NE(copy->findChild("cardFace/label"), nullptr);
    auto* t = copy->findChild("cardFace/label")->getComponent<Text>();
    ASSERT_NE(t, nullptr);
    t->setText("K");
    // The copy has a Text of its own, so writing "K" there leaves the template's "A" alone.
    EXPECT_EQ(label->getComponent<Text>()->text(), "A");
    EXPECT_FALSE(copy->findChild("cardBack")->activeSelf());
}

TEST_F(EngineTest, SceneLoadKeepsSurvivorsAndHappensAtEndOfFrame) {
    int builtA = 0, builtB = 0;
    engine().registerScene("A", [&] {
        ++builtA;
        SceneObject::create("fromA");
    });
    engine().registerScene("B", [&] {
        ++builtB;
        SceneObject::create("fromB");
    });
    engine().loadSceneNow("A");
    // Made after scene A was loaded and marked to survive; fromA has no such mark and goes when B
    // loads.
    auto* keeper = SceneObject::create("keeper");
    keeper->dontDestroyOnLoad();
    engine().loadScene("B");
    EXPECT_NE(engine().findObject("fromA"), nullptr);  // not before the end of the frame
    engine().step(0.016);
    EXPECT_EQ(engine().activeScene(), "B");
    EXPECT_EQ(engine().findObject("fromA"), nullptr);
    EXPECT_NE(engine().findObject("fromB"), nullptr);
    EXPECT_EQ(engine().findObject("keeper"), keeper);
    EXPECT_EQ(builtB, 1);

    // Capturing starts after the good load, so the single line counted belongs to the unknown
    // scene, which leaves B active.
    LogCapture log;
    engine().loadScene("Nowhere");
    engine().step(0.016);
    EXPECT_EQ(engine().activeScene(), "B");
    EXPECT_EQ(log.lines().size(), 1u);
}

struct Single : Component {
    static inline Single* myInstance = nullptr;
    void awake() override { claimSingleInstance(this, myInstance); }
    void onDestroy() override {
        // A rejected second copy is destroyed as well, and without this test it would clear the
        // pointer to the first.
        if (myInstance == this) myInstance = nullptr;
    }
};

TEST_F(EngineTest, SingleInstanceDestroysSecondCopy) {
    auto* a = SceneObject::create("one");
    a->addComponent<Single>();
    auto* b = SceneObject::create("two");
    b->addComponent<Single>();
    // The second object loses its claim in awake, inside addComponent, and is gone after this
    // step.
    engine().step(0.016);
    EXPECT_EQ(Single::myInstance, a->getComponent<Single>());
    EXPECT_EQ(engine().findObject("two"), nullptr);
    a->destroy();
    engine().step(0.016);
    EXPECT_EQ(Single::myInstance, nullptr);
}

TEST_F(EngineTest, TapReachesTopmostObjectWithHandler) {
    int bottom = 0, top = 0;
    auto* table = SceneObject::create("table");
    auto* c1 = SceneObject::create("c1", table);
    auto* h1 = c1->addComponent<TapHandler>();
    // The hit area is centred on the object: c1 covers x from -50 to 50 and c2, placed at 50,
    // covers 0 to 100. So x = 20 lies in both and x = -40 only in c1.
    h1->mHitSize = {100, 140};
    h1->onTap = [&] { ++bottom; };
    auto* c2 = SceneObject::create("c2", table);
    c2->setLocalPosition({50, 0, 0});
    auto* h2 = c2->addComponent<TapHandler>();
    h2->mHitSize = {100, 140};
    h2->onTap = [&] { ++top; };
    Input::install();
    Input::tap({20, 0});  // overlap: c2 is drawn later, so on top
    engine().step(0.016);
    EXPECT_EQ(top, 1);
    // One tap goes to one handler; the covered card must not react too.
    EXPECT_EQ(bottom, 0);
    Input::tap({-40, 0});  // only c1
    engine().step(0.016);
    EXPECT_EQ(bottom, 1);
    // An inactive object catches no taps, so the same point now reaches c1.
    c2->setActive(false);
    Input::tap({20, 0});
    engine().step(0.016);
    EXPECT_EQ(bottom, 2);
    EXPECT_EQ(top, 1);
    // The press shows for exactly one frame: not before the next step, and no longer after the one
    // that follows.
    Input::pressBack();
    EXPECT_FALSE(Input::backPressed());
    engine().step(0.016);
    EXPECT_TRUE(Input::backPressed());
    engine().step(0.016);
    EXPECT_FALSE(Input::backPressed());
}

}  // namespace
