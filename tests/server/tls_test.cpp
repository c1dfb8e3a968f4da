// HTTPS with a certificate made for the test, and the refusals around it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "server_test_support.h"

namespace mindi::server::test {
namespace {

// A self-signed certificate for 127.0.0.1, made with the openssl tool that bootstrap installs.
class TlsFiles {
  public:
    // mDir is constructed before this body runs, so key() and cert() already give usable paths. A
    // failed run is only recorded in mMade, and each test must assert made() before it uses the
    // files.
    TlsFiles() {
        // The client connects by IP address, so the address has to stand in subjectAltName as an
        // IP entry; the CN alone is not a dependable match. -nodes leaves the key without a
        // passphrase, so nothing prompts for one while the test runs.
        std::string command = fmt::format(
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout '{}' -out '{}' >/dev/null 2>&1",
            key(), cert());
        mMade = std::system(command.c_str()) == 0;
    }
    bool made() const { return mMade; }
    std::string cert() const { return mDir.file("cert.pem"); }
    std::string key() const { return mDir.file("key.pem"); }
    const TempDir& dir() const { return mDir; }

  private:
    TempDir mDir;
    bool mMade = false;
};

TEST(TlsTest, ServesHttpsWithAVerifiedCertificate) {
    TlsFiles tls;
    ASSERT_TRUE(tls.made()) << "openssl could not make a test certificate";
    ServerSettings settings = loopbackSettings();
    settings.mCertFile = tls.cert();
    settings.mKeyFile = tls.key();
    RunningServer server(tls.dir().file("profiles.db"), settings);
    EXPECT_TRUE(server.server().usesTls());

    httplib::SSLClient client("127.0.0.1", server.server().port());
    // A self-signed certificate is its own issuer, so the file the server presents also serves as
    // the client's trust root. Without this line, verification would fail the handshake.
    client.set_ca_cert_path(tls.cert().c_str());
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(5, 0);
    httplib::Result result = client.Get("/webserver/Vantor_Server.php?command=getRandomPlayers&id=");
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);
    nlohmann::json players = parseJson(result->body)["Profiles"]["player"];
    ASSERT_EQ(players.size(), 3U);
    const std::string url = players[0]["avatarUrl"];
    // Searching backwards from position 0 can only match at the start, so this is a prefix test: 0
    // when the URL begins with this server's https origin, npos otherwise.
    EXPECT_EQ(url.rfind(fmt::format("https://127.0.0.1:{}/webserver/avatars/", server.server().port()), 0),
              0U)
        << url;
    httplib::Result picture = client.Get(url.substr(url.find("/webserver/")) + "?width=122&height=122");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");

    // Plain HTTP to the TLS port gets no reply document.
    httplib::Client plain("127.0.0.1", server.server().port());
    // Bounds the wait if the server sits expecting a handshake while this client expects a reply.
    plain.set_read_timeout(5, 0);
    httplib::Result refused = plain.Get("/webserver/Vantor_Server.php?command=getPlayer&id=");
    // A dropped connection leaves no response to look at, so the status is read only when there is
    // a result.
    EXPECT_TRUE(!refused || refused->status != 200);
}

TEST(TlsTest, UnusableSettingsAreRefusedUpFront) {
    TlsFiles tls;
    ASSERT_TRUE(tls.made());
    {
        // The inner scope closes the stream, so the text is on disk before a server opens the
        // file.
        std::ofstream junk(tls.dir().file("junk.pem"));
        junk << "not a certificate\n";
    }
    struct Case {
        const char* mLabel;
        std::string mBind;
        std::string mCert;
        std::string mKey;
        std::string mMessage;
    };
    // The certificate rows all bind to loopback, so the plain HTTP refusal cannot be what stops
    // them. mMessage is matched as a substring, which leaves room for paths and details in the
    // full text.
    const std::vector<Case> cases = {
        {"plain on any address", "0.0.0.0", "", "", "refusing plain HTTP on non-loopback address 0.0.0.0"},
        {"plain on a LAN address", "192.168.1.20", "", "", "refusing plain HTTP"},
        {"plain on any IPv6", "::", "", "", "refusing plain HTTP"},
        {"cert without key", "127.0.0.1", tls.cert(), "", "--cert and --key must be given together"},
        {"missing cert file", "127.0.0.1", tls.dir().file("absent.pem"), tls.key(), "cannot read"},
        {"junk cert", "127.0.0.1", tls.dir().file("junk.pem"), tls.key(), "cannot use certificate"},
        {"key in place of cert", "127.0.0.1", tls.key(), tls.key(), "cannot use certificate"},
    };
    auto store = openProfileStore(":memory:");
    ProfileService service(*store);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mLabel);
        ServerSettings settings = loopbackSettings();
        settings.mBindAddress = c.mBind;
        settings.mCertFile = c.mCert;
        settings.mKeyFile = c.mKey;
        try {
            ProfileServer server(service, settings);
            ADD_FAILURE() << "accepted";
        } catch (const ServerError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mMessage), std::string::npos) << e.what();
        }
        // The program asks the same before it opens its database.
        try {
            // Must refuse each row with the same message as the constructor, without needing a
            // service.
            ProfileServer::checkSettings(settings);
            ADD_FAILURE() << "accepted by checkSettings";
        } catch (const ServerError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mMessage), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace mindi::server::test
