// The table of people between a tap and the service's word on it.
#include "online/remote_table.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// A seat sat down again at its turn, with two cards it may play.
online::StateInfo atItsTurn() {
    online::StateInfo s;
    s.table = "t1";
    s.seq = 12;
    s.match = 1;
    s.view.you = 2;
    rules::Observation o;
    o.seat = 2;
    o.turn = 2;
    o.firstSeat = 0;
    // HK is held but left out of t.cards below, so the hand and the cards offered differ.
    for (const char* c : {"S5", "S9", "HK"}) o.hand.push_back(rules::Card::parse(c));
    o.handSizes = {3, 3, 3, 3};
    s.observation = o;
    online::TurnInfo t;
    t.seat = 2;
    t.timeMs = 9000;
    t.cards = {rules::Card::parse("S5"), rules::Card::parse("S9")};
    s.turn = t;
    return s;
}

// Each code gets a new table, one play of S9 and a refusal of it. Whether the turn is offered
// again shows in two ways: waiting() names the player once more, and a second play is accepted and
// sent.
TEST(RemoteTableTest, ARefusedCardIsOfferedAgainOnlyWhileTheServiceStillWaitsForIt) {
    struct Case {
        const char* code;
        bool offeredAgain;
    };
    for (const Case c :
         {Case{"rate_limited", true}, Case{"unavailable", true}, Case{"illegal_card", true},
          Case{"match_over", false}, Case{"not_your_turn", false}, Case{"hide_not_due", false}}) {
        SCOPED_TRACE(c.code);
        std::vector<json> sent;
        // This sender takes the connection's place: it keeps each message and returns the count so
        // far, so the first gets 1.
        online::RemoteTable table([&](json m) {
            sent.push_back(std::move(m));
            return static_cast<int64_t>(sent.size());
        });
        ASSERT_TRUE(table.resume(atItsTurn()));
        ASSERT_EQ(table.waiting().seat, rules::YOU);
        ASSERT_EQ(table.play(rules::Card::parse("S9")), match::Refusal::None);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].value("card", ""), "S9");
        EXPECT_NE(table.waiting().seat, rules::YOU) << "nothing more to do until the service answers";

        online::ErrorInfo e;
        e.code = c.code;
        e.re = "play";
        table.refused(e);
        EXPECT_EQ(table.waiting().seat == rules::YOU, c.offeredAgain);
        // S5 is the other offered card. After rate_limited it goes out as the second message;
        // after match_over play() turns it down and sent stays at 1.
        EXPECT_EQ(table.play(rules::Card::parse("S5")) == match::Refusal::None, c.offeredAgain);
        EXPECT_EQ(sent.size(), c.offeredAgain ? 2u : 1u) << "a table behind the service sends nothing more";
    }
}

}  // namespace
