// The HTTP client of the browser build: each request is one fetch() of the page, whose reply the
// page hands back through mindi_http_done. Replies are delivered in poll() only, in the order they
// finished, as on the desktop.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/web/page.h"

namespace platform {

// Owned by the client; requests and owners() hold it weakly, so a cancel or a reply that comes
// after the client is gone finds nothing to act on. A request sits in active until the page
// answers, and its result in finished until poll() delivers it.
struct HttpCore {
    struct Finished {
        HttpRequestPtr request;
        HttpStatus status;
        long code;
        std::string body;
        std::string error;
    };
    std::map<int, HttpRequestPtr> active;  // by the page's request id
    std::vector<Finished> finished;

    // A request the page has answered is no longer in active, so the page isn't called for it.
    void cancel(const HttpRequest* r) {
        for (auto it = active.begin(); it != active.end(); ++it)
            if (it->second.get() == r) {
                mindi_http_cancel(it->first);
                active.erase(it);
                return;
            }
    }
};

namespace {

// Every client's requests by id; the page answers by id alone.
std::map<int, std::weak_ptr<HttpCore>>& owners() {
    static std::map<int, std::weak_ptr<HttpCore>> m;
    return m;
}
// One count for the whole process, so requests of two clients don't share an id in owners().
int gNextId = 1;

// Keeps an error on one line: "timed out" followed by a line break becomes just "timed out".
std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

void HttpRequest::finish(HttpStatus status, long code, std::string body, std::string error) {
    mStatus = status;
    mHttpCode = code;
    mBody = std::move(body);
    mError = std::move(error);
}

void HttpRequest::cancel() {
    // The exchange lets only the first call through. The status changes at once, without waiting
    // for poll(); a request that already has its result keeps it.
    if (mCancelled.exchange(true)) return;
    if (mStatus == HttpStatus::Pending) finish(HttpStatus::Failed, 0, {}, "cancelled");
    if (auto core = mCore.lock()) core->cancel(this);
}

HttpClient::HttpClient(HttpLimits limits) : mLimits(limits) {
    mLimits.connectTimeoutMs = std::max(1L, mLimits.connectTimeoutMs);
    mLimits.totalTimeoutMs = std::max(1L, mLimits.totalTimeoutMs);
    mLimits.maxRedirects = std::max(0, mLimits.maxRedirects);
    mCore = std::make_shared<HttpCore>();
}

HttpClient::~HttpClient() {
    for (auto& [id, r] : mCore->active) {
        mindi_http_cancel(id);
        owners().erase(id);
    }
    // A reply that arrived but was not yet polled is still pending here and fails too, so no
    // routine waits on it for ever.
    for (const HttpRequestPtr& r : mInFlight)
        if (!r->isDone()) r->finish(HttpStatus::Failed, 0, {}, "HTTP client shut down");
}

HttpRequestPtr HttpClient::get(const std::string& url, std::chrono::milliseconds timeout) {
    return submit(url, false, {}, timeout);
}

HttpRequestPtr HttpClient::postForm(const std::string& url, const HttpFields& fields) {
    return submit(url, true, formEncode(fields));
}

HttpRequestPtr HttpClient::submit(const std::string& url, bool post, std::string body,
                                  std::chrono::milliseconds timeout) {
    auto request = std::make_shared<HttpRequest>(url);
    std::string why;
    if (!isAllowedUrl(url, &why)) {
        // A refused URL comes back already failed and never enters mInFlight, so it doesn't count
        // as pending.
        request->finish(HttpStatus::Failed, 0, {}, oneLine("URL not allowed: " + why));
        return request;
    }
    request->mCore = mCore;
    const int id = gNextId++;
    // Registered before the page is asked, so the answer finds its request however soon it comes.
    mCore->active[id] = request;
    owners()[id] = mCore;
    mInFlight.push_back(request);
    const long cap = static_cast<long>(std::min<size_t>(mLimits.maxReplyBytes, 0x7fffffff));
    long total = mLimits.totalTimeoutMs;
    // A request's own time-out can only shorten the client's: with a limit of 30000 ms, 5000 gives
    // 5000 and 60000 gives 30000. Zero or less leaves the limit as it is.
    if (timeout.count() > 0)
        total = std::min<long>(total, std::max<long>(1, static_cast<long>(timeout.count())));
    mindi_http_start(id, url.c_str(), post ? 1 : 0, body.c_str(), static_cast<int>(total),
                     static_cast<int>(cap));
    return request;
}

void HttpClient::poll() {
    std::vector<HttpCore::Finished> results;
    results.swap(mCore->finished);
    for (HttpCore::Finished& r : results) {
        // Cancelled between its reply and this poll: cancel() has already set the result, which
        // must stay.
        if (r.request->isCancelled() || r.request->isDone()) continue;
        r.request->finish(r.status, r.code, std::move(r.body), std::move(r.error));
    }
    mInFlight.erase(std::remove_if(mInFlight.begin(), mInFlight.end(),
                                   [](const HttpRequestPtr& r) { return r->isDone(); }),
                    mInFlight.end());
}

size_t HttpClient::pending() const {
    return static_cast<size_t>(std::count_if(mInFlight.begin(), mInFlight.end(),
                                             [](const HttpRequestPtr& r) { return !r->isDone(); }));
}

// The page's thread cannot block; replies only arrive between frames.
bool HttpClient::waitForReplies(std::chrono::milliseconds) {
    return !mCore->finished.empty();
}

bool HttpClient::isAllowedUrl(const std::string& url, std::string* why) {
    if (url.empty()) {
        if (why) *why = "empty URL";
        return false;
    }
    char reason[256] = {0};
    if (mindi_url_allowed(url.c_str(), reason, sizeof reason)) return true;
    if (why) *why = reason;
    return false;
}

}  // namespace platform

// The page's answer to mindi_http_start: failed 0 for a reply (any status code) with its body,
// 1 for no usable reply with a reason.
extern "C" EMSCRIPTEN_KEEPALIVE void mindi_http_done(int id, int failed, int code, const char* body,
                                                     int bodyBytes, const char* error) {
    using namespace platform;
    auto it = owners().find(id);
    if (it == owners().end()) return;
    std::shared_ptr<HttpCore> core = it->second.lock();
    // An id is answered once: its entry goes now, so a second answer would stop at the lookup
    // above.
    owners().erase(it);
    if (!core) return;
    auto a = core->active.find(id);
    // A cancelled request has left active, so its late answer is dropped.
    if (a == core->active.end()) return;
    HttpRequestPtr request = a->second;
    core->active.erase(a);
    // Only queued here; the request stays pending until poll(). The body is taken by its length,
    // so NUL bytes inside it are kept.
    core->finished.push_back(
        {request, failed ? HttpStatus::Failed : HttpStatus::Done, failed ? 0L : long(code),
         failed ? std::string() : std::string(body ? body : "", static_cast<size_t>(std::max(0, bodyBytes))),
         failed ? oneLine(error ? error : "request failed") : std::string()});
}
