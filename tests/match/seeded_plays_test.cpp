// The kept seeded plays (`--seed 5 --simulate 100`, both modes) from the deals the table made for
// that seed while every random draw of the game came from one shared stream: the first-turn draw
// and every match's hands as that build's driver events (data/deals-*.jsonl.gz), played through the
// driver with the human's cards of the kept lines (data/plays-*.txt.gz), give the kept lines back
// line for line. The computer seats choose the same cards, the tricks, tens and stakes come out the
// same, whatever draws the table takes its deals from now.
#include <gtest/gtest.h>
#include <zlib.h>

#include <deque>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "match/driver.h"
#include "match/events.h"
#include "match/game_manager.h"
#include "match/wallet_chips.h"
#include "rules/hand_order.h"
#include "support/table_scene.h"
#include "wallet/wallet.h"

namespace {

std::vector<std::string> gzLines(const std::string& path) {
    std::vector<std::string> lines;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return lines;
    std::string line;
    char buf[4096];
    while (gzgets(f, buf, sizeof buf)) {
        line += buf;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            lines.push_back(std::move(line));
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(line);
    gzclose(f);
    return lines;
}

std::string dataPath(const std::string& name) {
    return std::string(MINDI_SOURCE_DIR) + "/tests/match/data/" + name;
}

// The table's short names ("C13", "S1").
rules::Card byShortName(const std::string& name) {
    for (int id = 0; id < rules::NUM_CARDS; ++id)
        if (rules::Card::fromId(id).shortName() == name) return rules::Card::fromId(id);
    ADD_FAILURE() << "no card is called " << name;
    return rules::Card();
}

const std::string& seatName(rules::Seat s) {
    static const std::array<std::string, 4> names{
        GameManager::DEFAULT_NAMES[0], GameManager::DEFAULT_NAMES[1], GameManager::DEFAULT_NAMES[2],
        GameManager::DEFAULT_NAMES[3]};
    return names[static_cast<size_t>(s)];
}

// The table keeps the human's hand in the order it shows it; a sort starts from that order.
std::string sortInPlace(std::vector<rules::Card>& hand) {
    hand = rules::displayOrder(hand);
    std::string names;
    for (rules::Card c : hand) names += c.shortName();
    return names;
}

// The play lines the table writes for an event (the table's own log, as the kept lines hold it);
// `yours` follows the human's hand as shown, which the table sorts again when its hidden card
// comes back.
void linesOf(const match::Event& event, std::vector<rules::Card>& yours, std::vector<std::string>& out) {
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, match::Staked>) {
                if (e.seat != rules::YOU) return;
                out.push_back("placeYourChips: " + std::to_string(e.balance + e.amount));
                if (e.amount > 0) out.push_back("placeYourChips after -500: " + std::to_string(e.balance));
            } else if constexpr (std::is_same_v<T, match::FirstTurnDrawn>) {
                out.push_back(seatName(e.first) + " will take the first turn");
            } else if constexpr (std::is_same_v<T, match::Dealt>) {
                yours.assign(e.hands[rules::YOU].begin(), e.hands[rules::YOU].end());
                out.push_back("sortedCards: " + sortInPlace(yours));
            } else if constexpr (std::is_same_v<T, match::Hidden>) {
                if (e.seat == rules::YOU) std::erase(yours, e.card);
                out.push_back((e.seat == rules::YOU ? "hideCard: " : "random card: ") + e.card.shortName());
            } else if constexpr (std::is_same_v<T, match::Revealed>) {
                if (e.owner != rules::YOU) return;
                yours.push_back(e.card);
                out.push_back("sortedCards: " + sortInPlace(yours));
            } else if constexpr (std::is_same_v<T, match::Played>) {
                if (e.seat == rules::YOU) {
                    std::erase(yours, e.card);
                    out.push_back("discardCard: card: " + e.card.shortName());
                } else {
                    out.push_back("throwAICard: " + e.card.shortName() +
                                  " mTurn.mPlayerPosition: " + std::to_string(e.seat));
                }
            } else if constexpr (std::is_same_v<T, match::TrickTaken>) {
                out.push_back("Winning Card: " + e.winningCard.shortName() +
                              ", winner: " + seatName(e.winner));
            }
        },
        event);
}

struct PlaysCase {
    const char* mode;
    rules::TrumpMode trumpMode;
};

class KeptPlays : public ::testing::TestWithParam<PlaysCase> {};

TEST_P(KeptPlays, TheOldDealsPlayedThroughTheDriverGiveTheKeptLinesBack) {
    const PlaysCase& c = GetParam();
    const std::vector<std::string> kept = gzLines(dataPath(std::string("plays-seed5-") + c.mode + ".txt.gz"));
    const std::vector<std::string> dealLines =
        gzLines(dataPath(std::string("deals-seed5-") + c.mode + ".jsonl.gz"));
    ASSERT_GT(kept.size(), 6000u);
    ASSERT_EQ(dealLines.size(), 101u) << "the first-turn draw and 100 deals";

    std::vector<match::Event> old;
    for (const std::string& line : dealLines) {
        std::string why;
        std::optional<match::Event> e = match::eventFromJson(nlohmann::json::parse(line), &why);
        ASSERT_TRUE(e.has_value()) << why;
        old.push_back(*e);
    }
    // What the human did, and the computer's random hides, in the kept order.
    std::deque<rules::Card> yourCards, randomHides;
    for (const std::string& l : kept) {
        if (l.rfind("hideCard: ", 0) == 0 || l.rfind("discardCard: card: ", 0) == 0)
            yourCards.push_back(byShortName(l.substr(l.rfind(' ') + 1)));
        if (l.rfind("random card: ", 0) == 0) randomHides.push_back(byShortName(l.substr(l.rfind(' ') + 1)));
    }

    // The old draws stacked: the first-turn draw's pack, then each deal's, with a computer's random
    // hide (its place in the hand) after the deal it comes with.
    table_scene::StackedDeck deck;
    const auto* draw = std::get_if<match::FirstTurnDrawn>(&old.front());
    ASSERT_NE(draw, nullptr);
    std::vector<rules::Card> drawTop;
    for (rules::Seat s = 0; s < rules::NUM_SEATS; ++s) {
        for (rules::Card p : draw->passedOver[static_cast<size_t>(s)]) drawTop.push_back(p);
        drawTop.push_back(draw->cards[static_cast<size_t>(s)]);
    }
    deck.pack(drawTop);
    std::deque<rules::Card> hides = randomHides;
    for (size_t m = 1; m < old.size(); ++m) {
        const auto* dealt = std::get_if<match::Dealt>(&old[m]);
        ASSERT_NE(dealt, nullptr);
        std::vector<rules::Card> pack;
        for (int pass = 0; pass < rules::CARDS_PER_SUIT; ++pass)
            for (const rules::Hand& h : dealt->hands) pack.push_back(h[pass]);
        deck.pack(pack);
        if (c.trumpMode == rules::TrumpMode::Hide && dealt->first != rules::YOU) {
            ASSERT_FALSE(hides.empty());
            const rules::Hand& hider = dealt->hands[static_cast<size_t>(dealt->first)];
            const auto at = std::find(hider.begin(), hider.end(), hides.front());
            ASSERT_NE(at, hider.end()) << "match " << m << ": the hidden card is the hider's";
            deck.pick(static_cast<int>(at - hider.begin()));
            hides.pop_front();
        }
    }
    EXPECT_TRUE(hides.empty());

    match::DriverSetup setup;
    setup.mode = c.trumpMode;
    match::Driver driver(setup, &deck);
    wallet::Wallet wallet;
    match::WalletChips chips(wallet);
    driver.setChips(&chips);

    std::vector<std::string> lines;
    std::vector<rules::Card> yours;
    std::vector<match::Event> events;
    int matches = 0;
    while (matches < 100) {
        events.clear();
        const match::Wait w = driver.waitingFor();
        if (w.kind == match::WaitKind::NextMatch) {
            if (++matches < 100) {
                ASSERT_EQ(driver.nextMatch(), match::Refusal::None);
            }
            continue;
        }
        if (w.kind == match::WaitKind::Advance) {
            driver.step(events);
        } else {
            ASSERT_FALSE(yourCards.empty()) << "the kept lines end before match " << matches + 1;
            const rules::Card card = yourCards.front();
            yourCards.pop_front();
            const match::Refusal r = w.kind == match::WaitKind::Hide ? driver.hide(rules::YOU, card, events)
                                                                     : driver.play(rules::YOU, card, events);
            ASSERT_EQ(r, match::Refusal::None) << "match " << matches + 1 << ": " << card.shortName();
        }
        for (const match::Event& e : events) linesOf(e, yours, lines);
    }
    EXPECT_TRUE(yourCards.empty());
    EXPECT_EQ(deck.taken(), deck.stacked()) << "every old draw was taken, and no other";
    // The first line that differs, with its neighbours, rather than thousands of lines.
    size_t at = 0;
    while (at < lines.size() && at < kept.size() && lines[at] == kept[at]) ++at;
    std::string around;
    for (size_t i = at >= 3 ? at - 3 : 0; i < std::min(at + 3, std::max(lines.size(), kept.size())); ++i)
        around += (i < kept.size() ? kept[i] : "<none>") + "  |  " +
                  (i < lines.size() ? lines[i] : "<none>") + "\n";
    EXPECT_EQ(at, kept.size()) << "kept | played, from line " << at << ":\n" << around;
    EXPECT_EQ(lines.size(), kept.size());
}

INSTANTIATE_TEST_SUITE_P(Modes, KeptPlays,
                         ::testing::Values(PlaysCase{"cut", rules::TrumpMode::Cut},
                                           PlaysCase{"hide", rules::TrumpMode::Hide}),
                         [](const auto& info) { return std::string(info.param.mode); });

}  // namespace
