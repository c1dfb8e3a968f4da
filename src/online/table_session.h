#pragma once
// The player's visit to the table service, from "PLAY WITH FRIENDS" on the title until they are back
// there: one component on an object of its own ("TableClient") that survives scene loads, found by
// the screens it serves (the friends' lobby, the table). It owns the connection, knows the table the
// player sits at, turns the player's choices into the service's messages, and moves between the
// scenes as the table goes: the lobby while it waits, the game scene while a match is played, the
// title when the player leaves or the service cannot be reached (with the reason, said there).
//
// Nothing of the player's is lost on the way: chips online are the service's, and the title's wallet
// is never touched.
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "online/remote_table.h"
#include "online/table_connection.h"
#include "online/table_messages.h"
#include "platform/engine.h"

namespace online {

inline const std::string FRIENDS_SCENE = "FriendsScene";
inline const std::string SESSION_OBJECT = "TableClient";

// Where the player is on the visit.
enum class Visit {
    Idle,        // nothing asked yet (or back on the title)
    Connecting,  // signing in
    Lobby,       // signed in, at no table: the choices of the lobby
    Asking,      // a table was asked for (quick play, a new table, a code)
    Seated,      // at a table that waits for its match
    Playing,     // at a table whose match is on
};

struct SessionOptions {
    std::string url;  // the service's full address (online::tableServerUrl)
    ConnectionPace pace;
    // A table's code the run was opened with (the browser's ?table=CODE): the lobby offers to join.
    std::string joinCode;
};

class Kx_TableSession : public platform::Component {
  public:
    // The run's session, if the run has a table service.
    static Kx_TableSession* find();
    // Makes the run's session on an object of its own that survives scene loads.
    static Kx_TableSession* install(SessionOptions options);

    const SessionOptions& options() const { return mOptions; }

    // ---- the player's choices ----
    // Signs in (from the title's button); the lobby shows while it does.
    void begin();
    void quickPlay(rules::TrumpMode mode);
    void createTable(rules::TrumpMode mode);
    // A code as the player typed it (forgiving of case and look-alikes).
    void joinTable(const std::string& code);
    // The host, before the start: swaps two seats (people or empty), in the service's numbers.
    void moveSeat(int from, int to);
    void startTable();
    void emote(const std::string& name);
    // Leaves the table (or the lobby) and goes back to the title.
    void leave();

    // ---- what the screens show ----
    Visit visit() const { return mVisit; }
    LinkState link() const { return mConnection ? mConnection->state() : LinkState::Connecting; }
    // Reconnecting after a drop: the table shows a banner.
    bool reconnecting() const { return mConnection && mConnection->state() == LinkState::Reconnecting; }
    const std::optional<TableInfo>& table() const { return mTable; }
    const TableConnection* connection() const { return mConnection.get(); }
    // Why a visit ended badly, for the title to show once: an English catalogue text, and the table
    // code that fills its {code} (when it names one).
    struct Farewell {
        std::string text;
        std::string code;
    };
    std::optional<Farewell> takeFarewell();
    // The run was opened with a table's code (a friend's link): the title goes to the lobby with it
    // the first time it shows, and the join screen has it filled in the first time it shows.
    bool followLink();
    std::string takeLinkCode();
    // The player's own service seat, or -1.
    int yourSeat() const { return mTable && mTable->you ? *mTable->you : -1; }

    // ---- the match ----
    // The table the game scene plays while a match is on; none before the player's first match.
    RemoteTable* remoteTable() const { return mRemote.get(); }
    // An emote someone at the table sent: who (in the table's frame) and which; taken once.
    struct Emote {
        int seat = 0;
        std::string name;
    };
    std::optional<Emote> takeEmote();

    // The engine.
    void update() override;
    bool wantsUpdate() const override { return true; }
    void onDestroy() override;

    // Player texts (English catalogue texts; the screens show them in the player's language). With a
    // code, the text may name it as {code}.
    static const char* errorText(const ErrorInfo& e, bool withCode = false);

  private:
    void handle(nlohmann::json message);
    void onTable(const TableInfo& t);
    // Ends the visit: back to the title, with a word for the player when there is one.
    void endVisit(const std::string& farewell, const std::string& code = {});
    void goTo(const std::string& scene);

    SessionOptions mOptions;
    std::unique_ptr<TableConnection> mConnection;
    Visit mVisit = Visit::Idle;
    std::optional<TableInfo> mTable;
    std::string mAskedCode;  // the code of the table asked for, for the error's words
    std::optional<Farewell> mFarewell;
    bool mLinkFollowed = false;
    bool mLinkCodeTaken = false;
    bool mLeaving = false;
    std::unique_ptr<RemoteTable> mRemote;
    std::deque<Emote> mEmotes;
};

}  // namespace online
