// Reading the service's messages, and turning its seats into the table's: the player at the bottom,
// the counts told from the player's side.
#include <gtest/gtest.h>

#include "online/table_address.h"
#include "online/table_messages.h"

namespace {

using nlohmann::json;
using online::localSeat;
using online::toLocal;
using rules::Card;

TEST(TableMessagesTest, EverySeatComesRoundToThePlayersFrame) {
    // Seat by seat: the player's own at YOU, the partner across, the others at LEFT and RIGHT.
    for (int you = 0; you < 4; ++you) {
        // Places are counted onward from the player's own seat, modulo 4. For you = 3, seat 0 is
        // (3 + 1) % 4 and lands at LEFT, while seat 2 is (3 + 3) % 4 and lands at RIGHT.
        EXPECT_EQ(localSeat(you, you), rules::YOU);
        EXPECT_EQ(localSeat((you + 1) % 4, you), rules::LEFT);
        EXPECT_EQ(localSeat((you + 2) % 4, you), rules::TOP);
        EXPECT_EQ(localSeat((you + 3) % 4, you), rules::RIGHT);
        // serviceSeat has to undo localSeat for all sixteen pairs, or a seat picked on the screen
        // would name someone else to the service.
        for (int s = 0; s < 4; ++s) EXPECT_EQ(online::serviceSeat(localSeat(s, you), you), s);
    }
    struct Case {
        int you;
        bool ourTeamWon;            // as the table is to tell it
        std::array<int, 2> counts;  // [ours, theirs]
    };
    // The service's result: seats 0 and 2 won with 7 tricks and 3 tens to 6 and 1.
    const match::MatchOver over{true, 13, {7, 6}, {3, 1}};
    // Even seats form one team and odd seats the other. Seats 0 and 2 keep the result as sent; for
    // 1 and 3 the winner flag flips and each pair of counts swaps, so {7, 6} reads {6, 7}.
    for (const Case& c :
         {Case{0, true, {7, 6}}, Case{1, false, {6, 7}}, Case{2, true, {7, 6}}, Case{3, false, {6, 7}}}) {
        const auto local = std::get<match::MatchOver>(toLocal(over, c.you));
        EXPECT_EQ(local.ourTeamWon, c.ourTeamWon) << c.you;
        EXPECT_EQ(local.tricks, c.counts) << c.you;
        EXPECT_EQ(local.tens[0], c.you % 2 == 0 ? 3 : 1) << c.you;
    }
    // Seen from seat 1, seat 3 is two places on, so the first player is at TOP; the hand dealt to
    // seat 1 moves to index YOU along with its cards.
    match::Dealt dealt;
    dealt.first = 3;
    dealt.hands[1].push_back(Card::parse("SA"));
    const auto d = std::get<match::Dealt>(toLocal(dealt, 1));
    EXPECT_EQ(d.first, rules::TOP);
    EXPECT_EQ(d.hands[rules::YOU][0], Card::parse("SA"));
    match::TrickTaken trick;
    // Seen from seat 3, leader 2 is three places on, at RIGHT, and winner 3 is the player. Seat 3
    // is odd, so both team counts swap as well: {1, 4} becomes {4, 1}.
    trick.trick.leader = 2;
    trick.winner = 3;
    trick.tricks = {1, 4};
    trick.teamTens = {0, 2};
    const auto t = std::get<match::TrickTaken>(toLocal(trick, 3));
    EXPECT_EQ(t.trick.leader, rules::RIGHT);
    EXPECT_EQ(t.winner, rules::YOU);
    EXPECT_EQ(t.tricks, (std::array<int, 2>{4, 1}));
    EXPECT_EQ(t.teamTens, (std::array<int, 2>{2, 0}));
    match::Played played;
    played.seat = 0;
    EXPECT_EQ(std::get<match::Played>(toLocal(played, 2)).seat, rules::TOP);
}

TEST(TableMessagesTest, ReadsTheTableAndTheStateAsTheServiceWritesThem) {
    // Also covers what the reader must put up with: a field it does not know (somethingNew), a
    // person without a level, and an empty seat with nothing but its number and kind.
    const json table =
        json::parse(R"({"type":"table","table":"t1","code":"N3JVKX","mode":"hide","level":"strong",
      "public":false,"state":"waiting","match":0,"host":0,"you":1,"somethingNew":7,
      "seats":[{"seat":0,"kind":"person","name":"Asha","picture":3,"connected":true,"standIn":false,"level":"classic"},
               {"seat":1,"kind":"person","name":"Ravi","picture":9,"connected":false,"standIn":true},
               {"seat":2,"kind":"computer","level":"expert"},{"seat":3,"kind":"empty"}]})");
    std::string why;
    auto t = online::readTable(table, &why);
    ASSERT_TRUE(t) << why;
    EXPECT_EQ(t->code, "N3JVKX");
    EXPECT_EQ(t->mode, rules::TrumpMode::Hide);
    EXPECT_EQ(t->level, ai::Level::Strong);
    EXPECT_FALSE(t->isHost());
    EXPECT_EQ(t->people(), 2);
    EXPECT_EQ(t->seats[1].picture, 5) << "a picture out of range is the last one";
    EXPECT_TRUE(t->seats[1].standIn);
    EXPECT_FALSE(t->seats[1].connected);
    EXPECT_EQ(t->seats[2].kind, online::SeatKind::Computer);
    EXPECT_EQ(t->seats[2].level, ai::Level::Expert);

    // The table is embedded as "view", in the same form as a message of its own. The hand holds D2
    // and SK but only SK is legal, because the current trick was led with S5.
    const json state = json::parse(R"({"type":"state","table":"t1","seq":41,"match":1,"you":1,
      "view":)" + table.dump() + R"(,
      "observation":{"mode":"hide","first":1,"turn":1,"hand":["D2","SK"],"legal":["SK"],
        "trick":{"leader":0,"cards":["S5"]},"plays":[{"seat":1,"card":"C4"},{"seat":2,"card":"C2"},
        {"seat":3,"card":"H9"},{"seat":0,"card":"C9"},{"seat":0,"card":"S5"}],
        "trump":"H","hiddenBy":1,"hidden":"HA","revealed":true,"handSizes":[12,2,12,12],
        "tricksPlayed":1,"tricks":[1,0],"tens":[0,0],"over":false},
      "turn":{"seat":1,"action":"play","timeMs":9650,"cards":["SK"]}})");
    auto s = online::readState(state, &why);
    ASSERT_TRUE(s) << why;
    ASSERT_TRUE(s->observation);
    const rules::Observation& o = *s->observation;
    // The observation object carries no seat number; it has to come from "you" outside it.
    EXPECT_EQ(o.seat, 1);
    EXPECT_EQ(o.hand.size(), 2);
    EXPECT_TRUE(o.legal.contains(Card::parse("SK")));
    EXPECT_EQ(o.trick.size, 1);
    // plays lists the finished trick's four cards and then S5, which is also the single card of
    // the current trick.
    EXPECT_EQ(o.plays.size(), 5);
    EXPECT_EQ(o.trump, rules::Suit::Heart);
    EXPECT_EQ(o.hiddenCard, Card::parse("HA"));
    // The message says only that trump is revealed, not when, so the index is worked out from the
    // plays. Clubs were led: C4 is 0, C2 is 1, and H9 at index 2 is the first card of another
    // suit.
    EXPECT_EQ(o.revealedAt, 2) << "the first card that did not follow suit";
    ASSERT_TRUE(s->turn);
    EXPECT_EQ(s->turn->timeMs, 9650);
    const rules::Observation local = toLocal(o, 1);
    EXPECT_EQ(local.seat, rules::YOU);
    // For seat 1, leader 0 is three places on, hence RIGHT. The seat is odd, so the service's
    // tricks [1,0] become {0, 1}.
    EXPECT_EQ(local.trick.leader, rules::RIGHT);
    EXPECT_EQ(local.handSizes[rules::YOU], 2);
    EXPECT_EQ(local.tricks, (std::array<int, 2>{0, 1}));
    EXPECT_EQ(local.hiddenOwner, rules::YOU);

    // A match that ended while the player was away: nobody's turn, as -1 or null.
    for (const char* nobody : {"-1", "null"}) {
        // A fresh copy each round, so the second spelling is tried on the untouched message and
        // not on one already edited.
        json over = state;
        over["observation"]["turn"] = json::parse(nobody);
        over["observation"]["over"] = true;
        // This is the message's own "turn" object, apart from the turn number inside the
        // observation; without it the state must still be read, with no turn set.
        over.erase("turn");
        auto ended = online::readState(over, &why);
        ASSERT_TRUE(ended) << nobody << ": " << why;
        EXPECT_TRUE(ended->over);
        EXPECT_EQ(ended->observation->turn, rules::NO_SEAT);
        EXPECT_FALSE(ended->turn);
    }

    // What cannot be read gives none and says why.
    struct Bad {
        const char* json;
        // A piece of text the reason must contain, so that a case refused on other grounds does
        // not pass.
        const char* why;
    };
    // The first case has no table id. A seat of -1 is refused in a turn message, although the
    // observation above accepts it as nobody's turn: a turn has to belong to one of the seats 0 to
    // 3.
    for (const Bad& b :
         {Bad{R"({"type":"table","mode":"cut","state":"waiting","seats":[]})", "table"},
          Bad{R"({"type":"table","table":"t","mode":"chess","state":"waiting","seats":[]})", "mode"},
          Bad{R"({"type":"table","table":"t","mode":"cut","state":"dancing","seats":[]})", "state"},
          Bad{R"({"type":"table","table":"t","mode":"cut","state":"waiting","seats":[1,2]})", "seats"},
          Bad{R"({"type":"turn","seat":7,"action":"play"})", "seat"},
          Bad{R"({"type":"turn","seat":-1,"action":"play"})", "seat"},
          Bad{R"({"type":"turn","seat":1,"action":"dance"})", "action"},
          Bad{R"({"type":"turn","seat":1,"action":"play","cards":["ZZ"]})", "cards"}}) {
        const json j = json::parse(b.json);
        std::string reason;
        // The type picks the reader: the first four cases go through readTable, the other four
        // through readTurn.
        const bool read = j["type"] == "table" ? online::readTable(j, &reason).has_value()
                                               : online::readTurn(j, &reason).has_value();
        EXPECT_FALSE(read) << b.json;
        EXPECT_NE(reason.find(b.why), std::string::npos) << b.json << ": " << reason;
    }
}

TEST(TableMessagesTest, AddressesFollowTheProfileServicesRule) {
    struct Case {
        const char* given;
        const char* url;  // empty: refused
    };
    // Without a scheme, a loopback host gets ws and any other host wss. "/table" is added only
    // when no path is given, so "/tables/eu" stays. Plain ws to a remote host, a scheme of another
    // kind and a missing host are refused.
    for (const Case& c : {Case{"cards.example.org", "wss://cards.example.org/table"},
                          Case{"wss://cards.example.org", "wss://cards.example.org/table"},
                          Case{"wss://cards.example.org/tables/eu", "wss://cards.example.org/tables/eu"},
                          Case{"127.0.0.1:8090", "ws://127.0.0.1:8090/table"},
                          Case{"localhost:8090", "ws://localhost:8090/table"},
                          Case{"ws://127.0.0.1:8090/table", "ws://127.0.0.1:8090/table"},
                          Case{"ws://cards.example.org/table", ""}, Case{"http://cards.example.org", ""},
                          Case{"wss://", ""}, Case{"", ""}}) {
        std::string why;
        EXPECT_EQ(online::tableServerUrl(c.given, &why), c.url) << c.given;
        // True when the expected address is empty, that is, for a refusal, which must come with a
        // reason.
        if (!*c.url) {
            EXPECT_FALSE(why.empty()) << c.given;
        }
    }
    std::string why;
    // Well formed apart from its size, so the reason has to speak of the length.
    EXPECT_EQ(online::tableServerUrl("wss://" + std::string(3000, 'a') + ".org", &why), "");
    EXPECT_NE(why.find("longer"), std::string::npos);
}

}  // namespace
