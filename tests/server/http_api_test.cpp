// The service over real HTTP on loopback, as the game's client talks to it.
#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <vector>

#include "server/avatar_painter.h"
#include "server_test_support.h"

namespace mindi::server::test {
namespace {

// Exercises the profile service through its HTTP replies and compares them with what the store
// holds. A test starts a server on a scratch database, sends a command or asks for an avatar, and
// passes the reply to helpers that check its shape and extract profiles, error codes or picture
// sizes. Most tests run against both kinds of store, while a few that concern options or shutdown
// run once. Player counts taken before and after requests show whether a request created anyone.
struct Profile {
    std::string mId;
    std::string mName;
    std::string mAvatarUrl;
};

// Checks the reply document member by member and returns its players.
std::vector<Profile> profilesOf(const httplib::Result& result) {
    std::vector<Profile> profiles;
    EXPECT_TRUE(result);
    // A failed expectation does not end the function, so it returns an empty list here and the
    // callers' size checks stop the test.
    if (!result) {
        return profiles;
    }
    EXPECT_EQ(result->status, 200) << result->body;
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
    nlohmann::json document = parseJson(result->body);
    EXPECT_TRUE(document.is_object()) << result->body;
    // Each level is checked before it is indexed, since the loop below relies on an array being
    // there.
    if (!document.is_object() || !document.contains("Profiles") || !document["Profiles"].is_object() ||
        !document["Profiles"].contains("player") || !document["Profiles"]["player"].is_array()) {
        ADD_FAILURE() << "no Profiles.player array in " << result->body;
        return profiles;
    }
    // A size of one at both levels means that an extra member in the reply fails the test, as does
    // a fourth field in a player below.
    EXPECT_EQ(document.size(), 1U);
    EXPECT_EQ(document["Profiles"].size(), 1U);
    for (const nlohmann::json& element : document["Profiles"]["player"]) {
        EXPECT_EQ(element.size(), 3U) << element.dump();
        for (const char* key : {"id", "name", "avatarUrl"}) {
            EXPECT_TRUE(element.contains(key) && element[key].is_string()) << key << " in " << element.dump();
        }
        // A missing member becomes an empty string here, so the remaining players are still read
        // after the failed check above.
        profiles.push_back(
            Profile{element.value("id", ""), element.value("name", ""), element.value("avatarUrl", "")});
    }
    return profiles;
}

// When there is no proper error document the result is a text in angle brackets. It cannot match
// an expected code, so the failed comparison itself shows what came back instead.
std::string errorCodeOf(const httplib::Result& result) {
    if (!result) {
        return "<no reply>";
    }
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8") << result->body;
    nlohmann::json document = parseJson(result->body);
    if (!document.is_object() || !document.contains("error") || !document["error"].is_object()) {
        return "<not an error document: " + result->body + ">";
    }
    EXPECT_FALSE(document["error"].value("message", "").empty()) << result->body;
    return document["error"].value("code", "");
}

// The game cuts a returned URL before its first '?' and asks for 122 x 122.
std::string pathForGame(const std::string& avatarUrl, const std::string& baseUrl) {
    std::string url = avatarUrl.substr(0, avatarUrl.find('?')) + "?width=122&height=122";
    EXPECT_EQ(url.rfind(baseUrl, 0), 0U) << url;
    // The client is already bound to the server's address and wants a path, so the base is cut off
    // once the check above has shown that the URL starts with it.
    return url.substr(baseUrl.size());
}

// The members stay zero when decoding fails, so a broken picture fails the size checks without a
// separate flag. mColours counts distinct pixel values, which tells a drawn picture from a flat
// one.
struct DecodedPng {
    int mWidth = 0;
    int mHeight = 0;
    std::size_t mColours = 0;
};

DecodedPng decodePng(const std::string& bytes) {
    // Cairo pulls the PNG in pieces through a callback, and this keeps the position between calls.
    // It refers to the caller's bytes without copying them.
    struct Reader {
        const std::string& mBytes;
        std::size_t mAt = 0;
    } reader{bytes};
    // The lambda captures nothing so that it can convert to the plain function pointer cairo
    // takes; its state arrives through the closure argument.
    auto read = [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        // Asking for more than is left counts as a read error, so a truncated body gives a surface
        // in an error state and not a picture with missing rows.
        if (r->mAt + length > r->mBytes.size()) {
            return CAIRO_STATUS_READ_ERROR;
        }
        std::memcpy(data, r->mBytes.data() + r->mAt, length);
        r->mAt += length;
        return CAIRO_STATUS_SUCCESS;
    };
    DecodedPng decoded;
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read, &reader);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        decoded.mWidth = cairo_image_surface_get_width(surface);
        decoded.mHeight = cairo_image_surface_get_height(surface);
        std::set<std::uint32_t> colours;
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < decoded.mHeight; ++y) {
            // The stride is in bytes and may exceed the width times four, so the row's start is
            // found in bytes before it is read as 32-bit pixels.
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            colours.insert(row, row + decoded.mWidth);
        }
        decoded.mColours = colours.size();
    }
    // Cairo returns a surface object even when decoding fails, so it is released on both paths.
    cairo_surface_destroy(surface);
    return decoded;
}

// The members depend on their order: the server opens the database declared above it, and the
// client connects to that server. They are torn down in reverse, so the database outlasts the
// server using it.
class ProfileApiTest : public ::testing::TestWithParam<StoreKind> {
  protected:
    ScratchDatabase mDb{GetParam()};
    RunningServer mServer{mDb.db()};
    httplib::Client mClient = mServer.client();
};

// Every test of this fixture runs twice, once for each kind of store, with the store's name in the
// test's name.
INSTANTIATE_TEST_SUITE_P(Stores, ProfileApiTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         storeKindName);

// This fixture holds no server, because its tests need to choose settings or start a server twice
// on one database.
class ProfileServerTest : public ::testing::TestWithParam<StoreKind> {};

INSTANTIATE_TEST_SUITE_P(Stores, ProfileServerTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         storeKindName);

TEST_P(ProfileApiTest, NewPlayerIsCreatedOnceAndFoundAgainByItsId) {
    struct Case {
        const char* mLabel;
        std::string mPath;
    };
    const std::vector<Case> cases = {
        {"empty id", "/webserver/Vantor_Server.php?command=getPlayer&id="},
        {"no id at all", "/webserver/Vantor_Server.php?command=getPlayer"},
        {"unknown id", "/webserver/Vantor_Server.php?command=getPlayer&id=neverHandedOut42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mLabel);
        // The count is taken anew for each case, since each one adds a player to the same
        // database.
        std::int64_t before = mServer.store().playerCount();
        std::vector<Profile> created = profilesOf(mClient.Get(c.mPath));
        ASSERT_EQ(created.size(), 1U);
        EXPECT_EQ(mServer.store().playerCount(), before + 1);
        // An unknown id is not adopted: the caller gets a new player under an id the server chose.
        EXPECT_NE(created[0].mId, "neverHandedOut42");
        EXPECT_FALSE(created[0].mName.empty());
        EXPECT_EQ(created[0].mAvatarUrl, mServer.baseUrl() + "/webserver/avatars/" + created[0].mId + ".png");

        // Asking with the id just handed out must find the same player, and the count below must
        // not move again.
        std::vector<Profile> again = profilesOf(sendCommand(mClient, "getPlayer", created[0].mId));
        ASSERT_EQ(again.size(), 1U);
        EXPECT_EQ(again[0].mId, created[0].mId);
        EXPECT_EQ(again[0].mName, created[0].mName);
        EXPECT_EQ(again[0].mAvatarUrl, created[0].mAvatarUrl);
        EXPECT_EQ(mServer.store().playerCount(), before + 1);
    }
}

TEST_P(ProfileApiTest, RandomPlayersAreThreeDistinctOthers) {
    std::vector<Profile> me = profilesOf(sendCommand(mClient, "getPlayer", ""));
    ASSERT_EQ(me.size(), 1U);
    // A caller that is itself an opponent must not meet itself either.
    for (const std::string& caller : {me[0].mId, std::string("opp01"), std::string("")}) {
        SCOPED_TRACE(caller);
        std::set<std::string> seen;
        for (int round = 0; round < 15; ++round) {
            std::vector<Profile> others = profilesOf(sendCommand(mClient, "getRandomPlayers", caller));
            ASSERT_EQ(others.size(), 3U);
            // A set drops duplicates, so three ids in it mean three different players in this one
            // reply. The outer set gathers ids over all rounds.
            std::set<std::string> ids;
            for (const Profile& other : others) {
                ids.insert(other.mId);
                seen.insert(other.mId);
                EXPECT_NE(other.mId, caller);
                EXPECT_FALSE(other.mName.empty());
                EXPECT_EQ(other.mAvatarUrl, mServer.baseUrl() + "/webserver/avatars/" + other.mId + ".png");
            }
            EXPECT_EQ(ids.size(), 3U);
        }
        // Fifteen draws of three from the roster: the same three every time would not be random.
        EXPECT_GT(seen.size(), 3U);
    }
}

TEST_P(ProfileApiTest, RandomPlayersAreRealPlayersWithTheirOwnNames) {
    for (const Profile& other : profilesOf(sendCommand(mClient, "getRandomPlayers", ""))) {
        // An unknown id would have produced a new player with another id, so getting the same id
        // back proves that this opponent is stored as a player.
        std::vector<Profile> looked = profilesOf(sendCommand(mClient, "getPlayer", other.mId));
        ASSERT_EQ(looked.size(), 1U);
        EXPECT_EQ(looked[0].mId, other.mId);
        EXPECT_EQ(looked[0].mName, other.mName);
    }
}

TEST_P(ProfileApiTest, BadRequestsGetAJsonError) {
    struct Case {
        std::string mPath;
        int mStatus;
        std::string mCode;
    };
    const std::string script = "/webserver/Vantor_Server.php";
    // The 65-letter id is refused both as a query value and as an avatar's file name.
    const std::string longId(65, 'a');
    // The refused sides 15 and 513 lie just outside the range, as 16 and 512 are served in the
    // avatar test. The value of twenty nines does not fit in 64 bits, so it checks that overflow
    // is refused and not wrapped. Escapes are decoded before the id is checked: %20 becomes a
    // space and ..%2F becomes ../, and both give bad_id. A parameter given twice is an error, not
    // a choice of the first or last.
    const std::vector<Case> cases = {
        {script, 400, "missing_command"},
        {script + "?id=abc", 400, "missing_command"},
        {script + "?command=deletePlayer&id=abc", 400, "unknown_command"},
        {script + "?command=GETPLAYER&id=abc", 400, "unknown_command"},
        {script + "?command=getPlayer&id=" + longId, 400, "bad_id"},
        {script + "?command=getPlayer&id=a%20b", 400, "bad_id"},
        {script + "?command=getPlayer&id=%C3%A9t%C3%A9", 400, "bad_id"},
        {script + "?command=getRandomPlayers&id=..%2F..%2Fetc", 400, "bad_id"},
        {script + "?command=getPlayer&id=a&id=b", 400, "bad_request"},
        {script + "?command=getPlayer&command=getRandomPlayers", 400, "bad_request"},
        {"/webserver/avatars/opp01.png?width=15", 400, "bad_size"},
        {"/webserver/avatars/opp01.png?height=513", 400, "bad_size"},
        {"/webserver/avatars/opp01.png?width=abc", 400, "bad_size"},
        {"/webserver/avatars/opp01.png?width=12.5", 400, "bad_size"},
        {"/webserver/avatars/opp01.png?width=-122", 400, "bad_size"},
        {"/webserver/avatars/opp01.png?width=", 400, "bad_size"},
        {"/webserver/avatars/opp01.png?width=99999999999999999999", 400, "bad_size"},
        {"/webserver/avatars/opp01.png?width=100&width=200", 400, "bad_size"},
        {"/webserver/avatars/nobodyAtAll.png", 404, "unknown_player"},
        {"/webserver/avatars/" + longId + ".png", 400, "bad_id"},
        {"/webserver/avatars/opp01.gif", 404, "not_found"},
        {"/webserver/elsewhere.php?command=getPlayer", 404, "not_found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mPath);
        httplib::Result result = mClient.Get(c.mPath);
        // The reply is tested before it is dereferenced, because a failed connection yields a
        // result without a response.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.mStatus);
        EXPECT_EQ(errorCodeOf(result), c.mCode);
    }
    // The body holds a command that would work as a GET query, so the refusal is due to the method
    // alone.
    httplib::Result post = mClient.Post(script, "command=getPlayer&id=", "application/x-www-form-urlencoded");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    EXPECT_EQ(errorCodeOf(post), "method_not_allowed");
}

// Names come from the database, which may have been edited by hand: the reply stays valid JSON and
// gives them back as they were (a byte that is not UTF-8 turns into U+FFFD).
TEST_P(ProfileApiTest, NamesOfAnyTextComeBackAsValidJson) {
    struct Case {
        std::string mStored;
        std::string mRead;
    };
    // The last case shows how bytes are replaced. The lone ff gives one U+FFFD, and so does c3,
    // which starts a two-byte character but is followed by a space. The encoded surrogate ed a0 80
    // gives three, one for each byte.
    const std::vector<Case> cases = {
        {"Quote \"me\" back\\slash", "Quote \"me\" back\\slash"},
        {"line\nbreak\ttab\r\b\f\x01\x1f end", "line\nbreak\ttab\r\b\f\x01\x1f end"},
        {"\xc3\xa9t\xc3\xa9 \xe2\x98\x83 \xf0\x9f\x82\xa1 </script>",
         "\xc3\xa9t\xc3\xa9 \xe2\x98\x83 \xf0\x9f\x82\xa1 </script>"},
        {"bad \xff byte \xc3 cut \xed\xa0\x80 surrogate",
         "bad \xef\xbf\xbd byte \xef\xbf\xbd cut \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd surrogate"},
    };
    int n = 0;
    for (const Case& c : cases) {
        if (GetParam() == StoreKind::Postgres && c.mStored != c.mRead) {
            continue;  // PostgreSQL itself refuses text that is not UTF-8
        }
        // The counter moves on after the skip, so the stored names get ids without gaps, from
        // oddName0 on.
        const std::string id = fmt::format("oddName{}", n++);
        // The name goes straight into the store because the requests used here offer no way to
        // choose one.
        ASSERT_EQ(mServer.store().insertPlayer(PlayerRecord{id, c.mStored, 5, false}, 1000),
                  InsertResult::Inserted);
        std::vector<Profile> found = profilesOf(sendCommand(mClient, "getPlayer", id));
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(found[0].mName, c.mRead);
    }
}

TEST_P(ProfileApiTest, InjectionAttemptsInTheIdAreRefusedAndTheTableSurvives) {
    const std::int64_t players = mServer.store().playerCount();
    const std::vector<std::string> attempts = {
        "1' OR '1'='1",  "x; DROP TABLE players;--",         "opp01' --",
        "\" OR \"\"=\"", "opp01'); DELETE FROM players; --",
    };
    for (const std::string& id : attempts) {
        SCOPED_TRACE(id);
        // Both commands take an id, so each must refuse it before it reaches the store.
        for (const char* command : {"getPlayer", "getRandomPlayers"}) {
            httplib::Result result = sendCommand(mClient, command, id);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, 400);
            EXPECT_EQ(errorCodeOf(result), "bad_id");
        }
    }
    // A well-formed unknown id would have created a player, so an unchanged count shows that these
    // were turned away earlier. The opponents are counted separately, and the draw below shows
    // that the table can still be read.
    EXPECT_EQ(mServer.store().playerCount(), players);
    EXPECT_EQ(mServer.store().opponentCount(), static_cast<std::int64_t>(builtInOpponents().size()));
    EXPECT_EQ(profilesOf(sendCommand(mClient, "getRandomPlayers", "")).size(), 3U);
}

// A size asked for is served at the next of the few sizes the server draws (AVATAR_SIDES), never below
// it; the game's own 122 x 122 exactly.
TEST_P(ProfileApiTest, AvatarsArePngPicturesOfTheAskedSizeOrTheNextDrawnOne) {
    std::vector<Profile> others = profilesOf(sendCommand(mClient, "getRandomPlayers", ""));
    ASSERT_EQ(others.size(), 3U);
    struct Case {
        std::string mQuery;
        int mWidth;
        int mHeight;
    };
    // Width and height are rounded up separately: 200 x 100 becomes 256 x 122, and 17 x 123
    // becomes 32 x 128. A side that is left out takes the default, so a height of 300 alone gives
    // the default width by 384.
    const std::vector<Case> cases = {
        {"", AVATAR_DEFAULT_SIZE, AVATAR_DEFAULT_SIZE},
        {"?width=122&height=122", 122, 122},
        {"?width=16&height=16", 16, 16},
        {"?width=512&height=512", 512, 512},
        {"?width=200&height=100", 256, 122},
        {"?width=17&height=123", 32, 128},
        {"?height=300", AVATAR_DEFAULT_SIZE, 384},
    };
    // The avatar URL is absolute, so the server's base is removed to get a path to which each
    // query can be added.
    const std::string path = others[0].mAvatarUrl.substr(mServer.baseUrl().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mQuery);
        httplib::Result result = mClient.Get(path + c.mQuery);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), "image/png");
        DecodedPng png = decodePng(result->body);
        EXPECT_EQ(png.mWidth, c.mWidth);
        EXPECT_EQ(png.mHeight, c.mHeight);
        // A drawn face, not a flat square.
        EXPECT_GT(png.mColours, 20U);
    }
    // What the game itself asks for, and each opponent looks different.
    std::set<std::string> pictures;
    for (const Profile& other : others) {
        httplib::Result result = mClient.Get(pathForGame(other.mAvatarUrl, mServer.baseUrl()));
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200);
        DecodedPng png = decodePng(result->body);
        EXPECT_EQ(png.mWidth, 122);
        EXPECT_EQ(png.mHeight, 122);
        // Whole PNG bodies are compared, so two opponents with the same picture would leave fewer
        // than three entries.
        pictures.insert(result->body);
    }
    EXPECT_EQ(pictures.size(), 3U);
    // The same player's picture is the same every time.
    EXPECT_EQ(mClient.Get(path)->body, mClient.Get(path)->body);
}

TEST_P(ProfileApiTest, ABurstOfConcurrentRequestsAllSucceed) {
    // Eight threads with 25 requests each make 200 requests, and all of them must be counted as
    // good at the end.
    constexpr int THREADS = 8;
    constexpr int REQUESTS = 25;
    const std::int64_t before = mServer.store().playerCount();
    std::atomic<int> good{0};
    std::atomic<int> created{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // The thread number is captured by value because the loop changes t while threads are
        // running. The rest is captured by reference and stays alive until the joins below.
        threads.emplace_back([&, t] {
            // Each thread has a client of its own, so the requests really overlap at the server
            // and do not queue on one connection.
            httplib::Client client = mServer.client();
            for (int i = 0; i < REQUESTS; ++i) {
                // The sum spreads the three kinds of request over the threads: at i = 0, thread 0
                // draws opponents, thread 1 creates a player and thread 2 fetches a picture. This
                // flag must match the default branch of the switch, since it decides how the reply
                // is checked.
                const bool picture = (t + i) % 3 == 2;
                httplib::Result result = [&] {
                    switch ((t + i) % 3) {
                        case 0:
                            return sendCommand(client, "getRandomPlayers", "opp02");
                        case 1:
                            // The count goes up before the request is sent, so a creation that
                            // fails also shows up as a mismatch with the store. With these numbers
                            // 67 of the 200 requests create a player.
                            ++created;
                            return sendCommand(client, "getPlayer", "");
                        default:
                            return client.Get(
                                fmt::format("/webserver/avatars/opp{:02}.png?width={}&height={}", 1 + i % 30,
                                            64 + t, 64 + t));
                    }
                }();
                // A failed request is left uncounted, and the total after the joins brings it to
                // light.
                if (!result || result->status != 200) {
                    continue;
                }
                // The threads ask for sides from 64 to 71, so the picture is compared with the
                // side the server rounds to, not with the one asked for.
                if (picture ? decodePng(result->body).mWidth == snapAvatarSide(64 + t)
                            : parseJson(result->body)["Profiles"]["player"].is_array()) {
                    ++good;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(good.load(), THREADS * REQUESTS);
    // The other requests must add nobody, and no creation may be lost or doubled when several run
    // at once.
    EXPECT_EQ(mServer.store().playerCount(), before + created.load());
}

TEST_P(ProfileApiTest, AvatarUrlsFollowTheHostTheRequestCameIn) {
    struct Case {
        std::string mHost;
        std::string mExpectedBase;
    };
    // A port and the brackets of an IPv6 address are kept in the URLs. A value with a slash or a
    // space falls back to the server's own base, so it cannot end up in the links handed out.
    const std::vector<Case> cases = {
        {"cards.example.test:9443", "http://cards.example.test:9443"},
        {"[::1]:8080", "http://[::1]:8080"},
        // Not a host name: ignored in favour of the address the request reached.
        {"evil.test/phish?x=", mServer.baseUrl()},
        {"a b", mServer.baseUrl()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mHost);
        // The header alone changes; the connection still goes to the loopback server, so the names
        // need not resolve.
        httplib::Result result = mClient.Get("/webserver/Vantor_Server.php?command=getRandomPlayers&id=",
                                             httplib::Headers{{"Host", c.mHost}});
        std::vector<Profile> others = profilesOf(result);
        ASSERT_EQ(others.size(), 3U);
        for (const Profile& other : others) {
            EXPECT_EQ(other.mAvatarUrl, c.mExpectedBase + "/webserver/avatars/" + other.mId + ".png");
        }
    }
}

TEST(ProfileServerOptionsTest, PublicUrlOverridesTheRequestHost) {
    TempDir dir;
    ServerSettings settings = loopbackSettings();
    // The public URL has a path of its own, and /webserver is added after it, not in its place.
    settings.mPublicUrl = "https://cards.example.test/mindi";
    RunningServer server(dir.file("profiles.db"), settings);
    httplib::Client client = server.client();
    std::vector<Profile> me = profilesOf(sendCommand(client, "getPlayer", ""));
    ASSERT_EQ(me.size(), 1U);
    EXPECT_EQ(me[0].mAvatarUrl, "https://cards.example.test/mindi/webserver/avatars/" + me[0].mId + ".png");
}

TEST_P(ProfileServerTest, DatabasePersistsAcrossARestart) {
    ScratchDatabase scratch(GetParam());
    const std::string db = scratch.db();
    Profile first;
    std::int64_t players = 0;
    {
        // The inner block ends the first server before the second one opens the same database, so
        // what is found later must have been stored.
        RunningServer server(db);
        httplib::Client client = server.client();
        std::vector<Profile> me = profilesOf(sendCommand(client, "getPlayer", ""));
        ASSERT_EQ(me.size(), 1U);
        first = me[0];
        // The count is taken after the new player was added, so it covers that player and the
        // seeded opponents.
        players = server.store().playerCount();
    }
    RunningServer server(db);
    httplib::Client client = server.client();
    // If the player had been lost, this request would create another with a different id, and the
    // comparison below would fail.
    std::vector<Profile> again = profilesOf(sendCommand(client, "getPlayer", first.mId));
    ASSERT_EQ(again.size(), 1U);
    EXPECT_EQ(again[0].mId, first.mId);
    EXPECT_EQ(again[0].mName, first.mName);
    // Seeding a second time added nothing.
    EXPECT_EQ(server.store().playerCount(), players);
    EXPECT_EQ(server.store().opponentCount(), static_cast<std::int64_t>(builtInOpponents().size()));
}

TEST_P(ProfileServerTest, PlayerLimitIsAnErrorNotASilentSuccess) {
    ScratchDatabase scratch(GetParam());
    ServiceSettings service;
    // The limit concerns newly created players: the seeded opponents outnumber it, yet two
    // creations still succeed.
    service.mMaxPlayers = 2;
    RunningServer server(scratch.db(), loopbackSettings(), service);
    httplib::Client client = server.client();
    std::vector<std::string> ids;
    for (int i = 0; i < 2; ++i) {
        std::vector<Profile> me = profilesOf(sendCommand(client, "getPlayer", ""));
        ASSERT_EQ(me.size(), 1U);
        ids.push_back(me[0].mId);
    }
    // The third new player is refused with a status and a code, so the caller does not mistake a
    // full server for an empty reply.
    httplib::Result full = sendCommand(client, "getPlayer", "");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->status, 503);
    EXPECT_EQ(errorCodeOf(full), "player_limit");
    // Known players and opponents are still served.
    EXPECT_EQ(profilesOf(sendCommand(client, "getPlayer", ids[0])).size(), 1U);
    EXPECT_EQ(profilesOf(sendCommand(client, "getRandomPlayers", ids[1])).size(), 3U);
}

TEST(ProfileServerOptionsTest, StopBeforeRunAndStopTwiceAreHarmless) {
    TempDir dir;
    // The service refers to the store and the server to the service, so they are declared in this
    // order and destroyed in reverse.
    auto store = openProfileStore(dir.file("profiles.db"));
    ProfileService service(*store);
    ProfileServer server(service, loopbackSettings());
    server.bind();
    server.stop();
    // A stop made before run has to be remembered. If it were forgotten, run would keep serving
    // and the join below would hang.
    std::thread runner([&] { server.run(); });
    runner.join();  // returns because stop came first
    // Here the server has already run and returned, so this covers a second stop with nothing left
    // to end.
    server.stop();
}

}  // namespace
}  // namespace mindi::server::test
