#pragma once
// What a table plays, and where its player's actions go: a match run on this machine
// (match/local_table.h), or a table of people whose server decides. The table reaches the match
// only through this: the player's actions in, the match's events (as the player's seat may know
// them) out.
#include <functional>
#include <optional>

#include "match/driver.h"
#include "match/events.h"

class TableLink {
  public:
    virtual ~TableLink() = default;

    // ---- the player's actions; what came of them arrives as events ----
    // The table is ready (its seats are named): its first match may begin.
    virtual void sitDown() = 0;
    virtual match::Refusal hide(rules::Card card) = 0;
    virtual match::Refusal play(rules::Card card) = 0;
    // The result was seen: the next match may begin.
    virtual match::Refusal nextMatch() = 0;

    // The next event to show, if there is one yet. A local table takes its next step only now,
    // so a computer seat decides once the table has shown all before it.
    virtual std::optional<match::Event> nextEvent() = 0;
    // The next event if it is there already (the rest of a step comes with its first event);
    // takes no step.
    virtual const match::Event* pendingEvent() const = 0;
    // What the player's seat is asked for now (once the events before it are shown).
    virtual match::Wait waiting() const = 0;
    // The player's seat's view of the match now; none before the first deal.
    virtual std::optional<rules::Observation> view() const = 0;
    // The question the best computer level answers with the card it would play in the player's
    // place now, by value (the hint thinks it over on a thread of its own); none off turn.
    virtual std::optional<ai::DecisionRequest> adviceRequest() const = 0;
    // The whole match where this machine runs it (tests look at it); none for a remote table.
    virtual const rules::MatchState* model() const { return nullptr; }
    // A table of people whose server decides: its chips are the server's, and its matches are not
    // the device's own (the wallet and the statistics are left as they are).
    virtual bool remote() const { return false; }

    // Told when events arrive that nobody asked for with nextEvent (a person's action made
    // them, or a message came).
    std::function<void()> onEvents;
};
