/*
 * Runs HttpClient against real servers on loopback and checks replies, form posts, the size cap,
 * cancelling, redirects, time-outs, TLS refusal and shutdown. The fixture starts a server with a
 * common set of routes; a test sends a request, usually drives the client with pollUntilDone, and
 * then reads status, code, body and error from the request object. A finished transfer reaches
 * that object only through poll(), whereas cancelling, a disallowed URL or the end of the client
 * fails it without a poll. Route handlers run on server threads, so what /form received is shared
 * under a mutex. The failure tests at the end do without the fixture and set up their own peer
 * where they need one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include "platform/http.h"
#include "test_servers.h"

using platform::HttpClient;
using platform::HttpLimits;
using platform::HttpRequestPtr;
using platform::HttpStatus;
using testing_http::LoopbackServer;
using testing_http::pollUntilDone;
using testing_http::SilentServer;

namespace {

std::string repeatedBody(size_t n) {
    return std::string(n, 'x');
}

// gtest builds a new fixture object for each test, so the server, its port, its routes and the
// recorded form data are not shared between tests.
class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& r = mServer.routes();
        r.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        r.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_param_value("v"), "text/plain");
        });
        // Records the last form post for the test thread to compare. The map is cleared first, so
        // fields of an earlier post cannot linger, and httplib has already decoded the names and
        // values in req.params.
        r.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mSeenMutex);
            mSeenContentType = req.get_header_value("Content-Type");
            mSeenFields.clear();
            for (const auto& [k, v] : req.params) mSeenFields[k] = v;
            res.set_content("stored", "text/plain");
        });
        r.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            // matches[1] is the number from the path, so /status/404 answers with code 404 and the
            // body "went wrong 404".
            res.status = std::stoi(req.matches[1]);
            res.set_content("went wrong " + std::string(req.matches[1]), "text/plain");
        });
        // The whole body is set at once, so the reply announces its length in advance, unlike
        // /big-chunked.
        r.Get("/big", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(repeatedBody(std::stoul(req.get_param_value("n"))), "text/plain");
        });
        // A chunked reply carries no Content-Length, so the client can find out that it is too
        // long only while the data arrives.
        r.Get("/big-chunked", [](const httplib::Request& req, httplib::Response& res) {
            const size_t total = std::stoul(req.get_param_value("n"));
            res.set_chunked_content_provider("text/plain", [total](size_t offset, httplib::DataSink& sink) {
                // The provider is called again until done(), with offset counting the bytes sent
                // so far. For n = 65537 it sends eight parts of 8192 bytes, then one of a single
                // byte, and finishes on the next call.
                if (offset >= total) {
                    sink.done();
                    return true;
                }
                const std::string part = repeatedBody(std::min<size_t>(8192, total - offset));
                return sink.write(part.data(), part.size());
            });
        });
        mServer.start();
    }

    // Answers both GET and POST on the path, so postForm can be redirected too. The server is
    // already running when tests call this, so add the route before sending the request that needs
    // it.
    void redirect(const std::string& path, const std::string& location, int code = 302) {
        auto handler = [location, code](const httplib::Request&, httplib::Response& res) {
            res.status = code;
            res.set_header("Location", location);
        };
        mServer.routes().Get(path, handler);
        mServer.routes().Post(path, handler);
    }

    LoopbackServer mServer;
    // Guards the two members below, which the /form handler writes on a server thread and the
    // tests read on their own.
    std::mutex mSeenMutex;
    std::string mSeenContentType;
    std::map<std::string, std::string> mSeenFields;
};

TEST_F(HttpClientTest, GetReturnsTheReply) {
    HttpClient client;
    const std::string port = std::to_string(mServer.port());
    for (const std::string& url : {mServer.url("/hello"), "http://localhost:" + port + "/hello"}) {
        HttpRequestPtr r = client.get(url);
        // Holds however fast the server answers, because a reply is handed over only in poll().
        EXPECT_EQ(r->status(), HttpStatus::Pending);
        EXPECT_EQ(client.pending(), 1u);
        pollUntilDone(client, r);
        EXPECT_EQ(r->status(), HttpStatus::Done) << r->error();
        EXPECT_EQ(r->httpCode(), 200);
        EXPECT_EQ(r->body(), "hello");
        EXPECT_EQ(r->error(), "");
        EXPECT_EQ(r->url(), url);
        EXPECT_EQ(client.pending(), 0u);
    }
}

TEST_F(HttpClientTest, FormPostArrivesDecoded) {
    HttpClient client;
    // The values hold the characters that would split or alter a form body if sent raw, such as &,
    // =, + and %. The last pair puts them in a field name, so names must be encoded as well, and
    // the empty value must still arrive as a field.
    const platform::HttpFields fields = {{"name", "Lily & Thomas"},
                                         {"note", "100% = a+b?/#;"},
                                         {"empty", ""},
                                         {"utf8", "caf\xC3\xA9"},
                                         {"k=1&x", "v"}};
    HttpRequestPtr r = client.postForm(mServer.url("/form"), fields);
    pollUntilDone(client, r);
    ASSERT_EQ(r->status(), HttpStatus::Done) << r->error();
    EXPECT_EQ(r->body(), "stored");
    std::lock_guard<std::mutex> lock(mSeenMutex);
    EXPECT_EQ(mSeenContentType, "application/x-www-form-urlencoded");
    std::map<std::string, std::string> expected(fields.begin(), fields.end());
    EXPECT_EQ(mSeenFields, expected);
}

// Error codes from the server still count as Done, with code and body available. Callers must
// therefore check httpCode() as well as status().
TEST_F(HttpClientTest, HttpErrorStatusIsAReplyWithItsBody) {
    HttpClient client;
    for (int code : {404, 500, 503}) {
        HttpRequestPtr r = client.get(mServer.url("/status/" + std::to_string(code)));
        pollUntilDone(client, r);
        EXPECT_EQ(r->status(), HttpStatus::Done) << code;
        EXPECT_EQ(r->httpCode(), code);
        EXPECT_EQ(r->body(), "went wrong " + std::to_string(code));
    }
}

TEST_F(HttpClientTest, ReplySizeIsCapped) {
    HttpLimits limits;
    // This is 65536 bytes, the number expected in the error text below.
    limits.maxReplyBytes = 64 * 1024;
    HttpClient client(limits);
    struct Case {
        const char* path;
        size_t size;
        bool fits;
    };
    // The cap is inclusive: 65536 bytes pass and 65537 fail. Each size is sent both with a known
    // length and chunked, since the client learns the size in different ways.
    const Case cases[] = {
        {"/big", 64 * 1024, true},        {"/big-chunked", 64 * 1024, true},
        {"/big", 64 * 1024 + 1, false},   {"/big-chunked", 64 * 1024 + 1, false},
        {"/big", 3 * 1024 * 1024, false}, {"/big-chunked", 3 * 1024 * 1024, false},
    };
    for (const Case& c : cases) {
        HttpRequestPtr r = client.get(mServer.url(std::string(c.path) + "?n=" + std::to_string(c.size)));
        pollUntilDone(client, r);
        SCOPED_TRACE(r->url());
        if (c.fits) {
            EXPECT_EQ(r->status(), HttpStatus::Done) << r->error();
            EXPECT_EQ(r->body().size(), c.size);
        } else {
            EXPECT_EQ(r->status(), HttpStatus::Failed);
            EXPECT_NE(r->error().find("larger than the limit of 65536 bytes"), std::string::npos)
                << r->error();
            // What had arrived before the cap was hit is not exposed as a partial body.
            EXPECT_TRUE(r->body().empty());
        }
    }
}

TEST_F(HttpClientTest, ManyRequestsAtOnceEachGetTheirOwnReply) {
    HttpClient client;
    std::vector<HttpRequestPtr> requests;
    for (int i = 0; i < 12; ++i)
        requests.push_back(client.get(mServer.url("/echo?v=reply" + std::to_string(i))));
    // Nothing has polled yet, so all twelve still count as pending even if some transfers are
    // over.
    EXPECT_EQ(client.pending(), 12u);
    pollUntilDone(client, requests);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(requests[i]->status(), HttpStatus::Done);
        // Each request asked for a different text, so replies handed to the wrong request would
        // show.
        EXPECT_EQ(requests[i]->body(), "reply" + std::to_string(i));
    }
    EXPECT_EQ(client.pending(), 0u);
}

TEST_F(HttpClientTest, StateChangesOnlyInPoll) {
    HttpClient client;
    HttpRequestPtr r = client.get(mServer.url("/hello"));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // waitForReplies returns true once a reply is ready but does not deliver it. The deadline only
    // keeps a broken client from hanging the test.
    while (!client.waitForReplies(std::chrono::milliseconds(50)) &&
           std::chrono::steady_clock::now() < giveUp) {
    }
    // The transfer is over on the worker, but the frame thread has not polled yet.
    EXPECT_EQ(r->status(), HttpStatus::Pending);
    EXPECT_TRUE(r->body().empty());
    EXPECT_EQ(r->httpCode(), 0);
    EXPECT_EQ(client.pending(), 1u);
    client.poll();
    EXPECT_EQ(r->status(), HttpStatus::Done);
    EXPECT_EQ(r->body(), "hello");
}

TEST_F(HttpClientTest, CancelDropsAFinishedReply) {
    HttpClient client;
    HttpRequestPtr r = client.get(mServer.url("/hello"));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!client.waitForReplies(std::chrono::milliseconds(50)) &&
           std::chrono::steady_clock::now() < giveUp) {
    }
    // The reply is waiting but not yet delivered, so the cancel has to win: the poll below must
    // drop the reply and not turn the request into Done.
    r->cancel();
    EXPECT_EQ(r->status(), HttpStatus::Failed);
    EXPECT_EQ(r->error(), "cancelled");
    client.poll();
    EXPECT_EQ(r->status(), HttpStatus::Failed);
    EXPECT_TRUE(r->body().empty());
    EXPECT_EQ(client.pending(), 0u);
}

TEST_F(HttpClientTest, CancelStopsATransferInFlight) {
    SilentServer silent;
    HttpClient client;
    // This server never answers, so the transfer cannot have finished by the time it is cancelled.
    HttpRequestPtr stuck = client.get(silent.url("/never"));
    stuck->cancel();
    // Cancelling takes effect at once, without a poll.
    EXPECT_TRUE(stuck->isDone());
    EXPECT_EQ(client.pending(), 0u);
    // The worker carries on with later requests.
    HttpRequestPtr next = client.get(mServer.url("/hello"));
    pollUntilDone(client, next);
    EXPECT_EQ(next->body(), "hello");
    EXPECT_EQ(stuck->error(), "cancelled");
}

TEST_F(HttpClientTest, RedirectsAreCheckedBeforeTheyAreFollowed) {
    // The hops form one chain to /hello. Starting at /hop1 takes three redirects and succeeds;
    // /hop0 puts a fourth in front and fails. /loop points to itself and must run into the same
    // limit.
    redirect("/to-hello", "/hello");
    redirect("/to-file", "file:///etc/passwd");
    redirect("/to-remote", "http://example.com/");
    redirect("/to-private", "http://10.0.0.1/", 301);
    // The host is loopback here, so the scheme alone has to get this one refused.
    redirect("/to-ftp", "ftp://127.0.0.1/x", 307);
    redirect("/loop", "/loop");
    redirect("/hop1", "/hop2", 301);
    redirect("/hop2", "/hop3", 307);
    redirect("/hop3", "/hello", 308);
    redirect("/hop0", "/hop1");
    struct Case {
        const char* path;
        HttpStatus status;
        // The exact body when status is Done, otherwise a piece of the error text.
        const char* bodyOrError;
    };
    const Case cases[] = {
        {"/to-hello", HttpStatus::Done, "hello"},
        {"/hop1", HttpStatus::Done, "hello"},  // three redirects are followed
        {"/to-file", HttpStatus::Failed, "redirect not followed"},
        {"/to-remote", HttpStatus::Failed, "redirect not followed"},
        {"/to-private", HttpStatus::Failed, "redirect not followed"},
        {"/to-ftp", HttpStatus::Failed, "redirect not followed"},
        {"/hop0", HttpStatus::Failed, "too many redirects"},
        {"/loop", HttpStatus::Failed, "too many redirects"},
    };
    HttpClient client;
    for (const Case& c : cases) {
        HttpRequestPtr r = client.get(mServer.url(c.path));
        pollUntilDone(client, r);
        SCOPED_TRACE(c.path);
        ASSERT_EQ(r->status(), c.status) << r->error();
        if (c.status == HttpStatus::Done) {
            EXPECT_EQ(r->body(), c.bodyOrError);
        } else {
            EXPECT_NE(r->error().find(c.bodyOrError), std::string::npos) << r->error();
            EXPECT_TRUE(r->body().empty());
        }
    }
}

TEST_F(HttpClientTest, PostRedirectsKeepOrDropTheBodyByStatus) {
    // The fixture answers /form only for POST, so the 303 case needs a GET route to land on.
    mServer.routes().Get("/form", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("got a GET", "text/plain");
    });
    // After a 303 the client asks for the new address with GET and drops the form, while a 307
    // repeats the POST with its body. The two replies differ, so each shows which method arrived.
    redirect("/see-other", "/form", 303);
    redirect("/temporary", "/form", 307);
    HttpClient client;
    HttpRequestPtr seeOther = client.postForm(mServer.url("/see-other"), {{"a", "1"}});
    HttpRequestPtr temporary = client.postForm(mServer.url("/temporary"), {{"a", "2"}});
    pollUntilDone(client, {seeOther, temporary});
    EXPECT_EQ(seeOther->body(), "got a GET");
    EXPECT_EQ(temporary->body(), "stored");
    std::lock_guard<std::mutex> lock(mSeenMutex);
    // Only the form sent through the 307 was stored.
    EXPECT_EQ(mSeenFields, (std::map<std::string, std::string>{{"a", "2"}}));
}

// The URL is checked inside get() and postForm(), so the request comes back already Failed, needs
// no poll and never counts as pending.
TEST(HttpClientFailures, DisallowedUrlsFailAtOnceWithoutATransfer) {
    HttpClient client;
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/file", "gopher://127.0.0.1/",
                            "http://example.com/", "http://10.0.0.1/", "not a url", ""}) {
        HttpRequestPtr r = client.get(url);
        SCOPED_TRACE(url);
        EXPECT_EQ(r->status(), HttpStatus::Failed);
        // rfind with position 0 tests for a prefix; the rest of the message may vary.
        EXPECT_EQ(r->error().rfind("URL not allowed: ", 0), 0u) << r->error();
        HttpRequestPtr p = client.postForm(url, {{"a", "b"}});
        EXPECT_EQ(p->status(), HttpStatus::Failed);
    }
    EXPECT_EQ(client.pending(), 0u);
}

TEST(HttpClientFailures, RefusedConnectionFails) {
    HttpClient client;
    // Relies on nothing listening on port 1 of loopback, so that the connection is refused
    // straight away.
    HttpRequestPtr r = client.get("http://127.0.0.1:1/");
    pollUntilDone(client, r);
    EXPECT_EQ(r->status(), HttpStatus::Failed);
    // Zero means that no reply came, which sets this apart from an HTTP error code.
    EXPECT_EQ(r->httpCode(), 0);
    EXPECT_FALSE(r->error().empty());
    EXPECT_EQ(r->error().find('\n'), std::string::npos);
    EXPECT_TRUE(r->body().empty());
}

TEST(HttpClientFailures, SilentServerTimesOut) {
    SilentServer silent;
    HttpLimits limits;
    limits.connectTimeoutMs = 200;
    // The connection itself succeeds, so it is this limit on the whole transfer that ends the
    // request, well inside the ten seconds of pollUntilDone.
    limits.totalTimeoutMs = 300;
    HttpClient client(limits);
    HttpRequestPtr r = client.get(silent.url("/never"));
    pollUntilDone(client, r);
    EXPECT_EQ(r->status(), HttpStatus::Failed);
    EXPECT_EQ(r->error().rfind("timed out", 0), 0u) << r->error();
}

TEST(HttpClientFailures, UntrustedTlsPeerIsRefused) {
    testing_http::SelfSignedCertificate certificate;
    // Atomic because the handler would count on a server thread.
    std::atomic<int> served{0};
    LoopbackServer server(std::make_unique<httplib::SSLServer>(certificate.cert, certificate.key));
    server.routes().Get("/hello", [&served](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content("hello", "text/plain");
    });
    server.start();
    HttpClient client;
    HttpRequestPtr r = client.get(server.url("/hello", "https"));
    pollUntilDone(client, r);
    EXPECT_EQ(r->status(), HttpStatus::Failed);
    EXPECT_NE(r->error().find("certificate"), std::string::npos) << r->error();
    // The handshake has to fail before the request is sent, so the handler must never have run.
    EXPECT_EQ(served.load(), 0);
}

TEST(HttpClientFailures, DestroyingTheClientWithTransfersInFlightFailsThem) {
    SilentServer silent;
    std::vector<HttpRequestPtr> requests;
    {
        HttpClient client;
        for (int i = 0; i < 4; ++i) requests.push_back(client.get(silent.url("/never")));
        requests.push_back(client.postForm(silent.url("/never"), {{"a", "b"}}));
        // With no reply to deliver, this poll leaves the transfers running for the destructor to
        // fail.
        client.poll();
    }
    for (const HttpRequestPtr& r : requests) {
        EXPECT_EQ(r->status(), HttpStatus::Failed);
        EXPECT_EQ(r->error(), "HTTP client shut down");
        r->cancel();  // harmless once the client is gone
    }
}

}  // namespace
