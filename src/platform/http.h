#pragma once

// HTTP client of the engine. Transfers run on one worker thread owned by the client (loading the CA
// bundle alone would stall a frame); finished replies are handed to the frame loop in poll(), so
// everything a caller can see about a request changes on the frame-loop thread only.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct HttpLimits {
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 15000;  // the whole request, redirects included
    size_t maxReplyBytes = 2 * 1024 * 1024;
    int maxRedirects = 3;
};

enum class HttpStatus { Pending, Done, Failed };

class HttpClient;
struct HttpCore;

// One request, shared by the client and whoever waits for it; outlives either.
class HttpRequest {
  public:
    explicit HttpRequest(std::string url) : mUrl(std::move(url)) {}
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    HttpStatus status() const { return mStatus; }
    bool isDone() const { return mStatus != HttpStatus::Pending; }  // Done or Failed
    // Done: a reply came (any status code, its body). Failed: no usable reply; the body is empty.
    long httpCode() const { return mHttpCode; }
    const std::string& body() const { return mBody; }
    const std::string& error() const { return mError; }  // one readable line, empty unless Failed
    const std::string& url() const { return mUrl; }
    bool isCancelled() const { return mCancelled.load(std::memory_order_relaxed); }

    // The owner went away: the transfer is stopped and its reply dropped, never delivered. A request
    // still pending becomes Failed ("cancelled") at once, so nothing can wait on it forever.
    void cancel();

  private:
    friend class HttpClient;
    void finish(HttpStatus status, long code, std::string body, std::string error);

    std::string mUrl;
    HttpStatus mStatus = HttpStatus::Pending;
    long mHttpCode = 0;
    std::string mBody;
    std::string mError;
    std::atomic<bool> mCancelled{false};  // the only field the worker thread reads
    std::weak_ptr<HttpCore> mCore;        // to wake the worker on cancel
};

using HttpRequestPtr = std::shared_ptr<HttpRequest>;
using HttpFields = std::vector<std::pair<std::string, std::string>>;

class HttpClient {
  public:
    explicit HttpClient(HttpLimits limits = {});
    ~HttpClient();  // stops the transfers; requests still pending become Failed
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const HttpLimits& limits() const { return mLimits; }

    // timeout, when above zero, bounds this request below the limits' total (a caller with a deadline
    // of its own: the whole of a profile exchange).
    HttpRequestPtr get(const std::string& url, std::chrono::milliseconds timeout = {});
    // Body is application/x-www-form-urlencoded with every name and value percent-encoded.
    HttpRequestPtr postForm(const std::string& url, const HttpFields& fields);

    // Once a frame on the frame-loop thread: finished transfers become Done/Failed here and only here,
    // in the order they finished.
    void poll();
    // Requests handed out that are neither delivered nor cancelled yet.
    size_t pending() const;

    // Blocks until a finished transfer waits for poll() or the time is up; for tools and tests that
    // have no frame loop. Returns whether something is waiting.
    bool waitForReplies(std::chrono::milliseconds timeout);

    // https:// to any host; http:// only to loopback (127.0.0.0/8, localhost, [::1]); nothing else.
    static bool isAllowedUrl(const std::string& url, std::string* why = nullptr);

  private:
    HttpRequestPtr submit(const std::string& url, bool post, std::string body,
                          std::chrono::milliseconds timeout = {});

    HttpLimits mLimits;
    std::shared_ptr<HttpCore> mCore;
    std::vector<HttpRequestPtr> mInFlight;  // frame thread only
};

// Percent-encodes everything but unreserved characters (A-Z a-z 0-9 - . _ ~), e.g. for query values.
std::string urlEncode(std::string_view text);
// name=value pairs joined by '&', both sides url-encoded.
std::string formEncode(const HttpFields& fields);

}  // namespace platform
