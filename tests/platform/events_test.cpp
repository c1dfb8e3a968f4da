/*
 * These tests pin down how Event keeps and calls its handlers and how Random draws. Listeners add
 * a tag per call to a shared vector, so one comparison shows which handlers ran and in what order.
 * The Random tests compare sequences with each other instead of with recorded numbers.
 */
#include "platform/events.h"

#include <gtest/gtest.h>

#include "platform/random.h"

using namespace platform;

namespace {

struct Listener {
    std::vector<std::string>* out;
    std::string name;
    void onA(int v) { out->push_back(name + ".a" + std::to_string(v)); }
    void onB(int v) { out->push_back(name + ".b" + std::to_string(v)); }
};

TEST(Events, SubscribeOrderAndUnsubscribeRemovesMostRecentEqual) {
    std::vector<std::string> out;
    Listener x{&out, "x"}, y{&out, "y"};
    Event<int> ev;
    ev.raise(1);  // the no-op handler only
    EXPECT_TRUE(out.empty());
    // The built-in handler is counted, so the count is one more than the subscriptions; the three
    // left at the end give 4.
    EXPECT_EQ(ev.handlerCount(), 1u);

    ev.subscribe(&x, &Listener::onA);
    ev.subscribe(&y, &Listener::onA);
    ev.subscribe(&x, &Listener::onB);
    ev.subscribe(&x, &Listener::onA);  // twice
    ev.raise(2);
    EXPECT_EQ(out, (std::vector<std::string>{"x.a2", "y.a2", "x.b2", "x.a2"}));

    out.clear();
    // Removing the first x.onA instead would leave y.a3, x.b3, x.a3, so the order tells which one
    // went.
    ev.unsubscribe(&x, &Listener::onA);  // the most recent x.onA goes
    ev.raise(3);
    EXPECT_EQ(out, (std::vector<std::string>{"x.a3", "y.a3", "x.b3"}));

    out.clear();
    Listener z{&out, "z"};
    // A match needs both object and method: z has the right method on the wrong object, y the
    // right object with another method.
    ev.unsubscribe(&z, &Listener::onA);  // never subscribed: nothing changes
    ev.unsubscribe(&y, &Listener::onB);
    ev.raise(4);
    EXPECT_EQ(out, (std::vector<std::string>{"x.a4", "y.a4", "x.b4"}));
    EXPECT_EQ(ev.handlerCount(), 4u);
}

TEST(Events, HandlerMayUnsubscribeWhileRaised) {
    Event<> ev;
    int calls = 0;
    int tag = 7;
    // A lambda cannot be compared, so the address of tag and the number 1 identify the
    // subscription.
    ev.subscribe(&tag, 1, [&] {
        ++calls;
        ev.unsubscribe(&tag, 1);
    });
    ev.raise();
    ev.raise();
    EXPECT_EQ(calls, 1);
}

TEST(Random, SeededSequenceRepeatsAndStaysInRange) {
    Random first(42), again(42);
    std::vector<int> a;
    for (int i = 0; i < 100; ++i) a.push_back(first.range(0, 52));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(again.range(0, 52), a[static_cast<size_t>(i)]);
    for (int v : a) {
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 52);
    }
    // The upper bound is exclusive, yet an empty range gives its lower bound.
    EXPECT_EQ(first.range(5, 5), 5);
    for (int i = 0; i < 100; ++i) {
        float f = first.value();
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
    }
}

// The streams of one run draw apart from one another, and each repeats with the run's seed.
TEST(Random, StreamsOfOneRunAreApartAndRepeat) {
    EXPECT_EQ(Random::streamSeed(5, "names"), Random::streamSeed(5, "names"));
    EXPECT_NE(Random::streamSeed(5, "names"), Random::streamSeed(5, "ads"));
    EXPECT_NE(Random::streamSeed(5, "names"), Random::streamSeed(6, "names"));
    EXPECT_NE(Random::streamSeed(5, "names"), 5u);
    Random names(Random::streamSeed(5, "names")), ads(Random::streamSeed(5, "ads"));
    int same = 0;
    for (int i = 0; i < 64; ++i) same += names.range(0, 52) == ads.range(0, 52);
    // Independent streams agree about 64 / 52, or 1.2 times; identical ones would agree 64 times.
    EXPECT_LT(same, 10);
    EXPECT_NE(Random::freshSeed(), Random::freshSeed());
}

}  // namespace
