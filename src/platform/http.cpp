/*
 * Runs HTTP requests on one worker thread that drives curl's multi interface, and hands the
 * outcomes back to the frame thread. A submitted URL is checked first, then its job is queued
 * under a mutex and the worker is woken. The worker turns jobs into transfers, follows redirects
 * itself with the same URL check on each hop, and queues a result. Nothing becomes visible in a
 * request until poll() applies those results on the frame thread, so request fields need no lock.
 * Cancelling finishes a request at once and leaves the worker to drop its transfer. Shutdown stops
 * and joins the worker before failing what is left.
 */
#include "platform/http.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

const char* USER_AGENT = "Mindi/0.1";

// Needed by the client and by isAllowedUrl(), which works without a client. If the initialisation
// throws, call_once leaves the flag unset and the next caller tries again.
void ensureCurlGlobal() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("curl_global_init failed");
        }
    });
}

// Changes A to Z only, so the result does not depend on the locale.
std::string lowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Error texts go out as one line.
std::string oneLine(std::string s) {
    for (char& c : s) {
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool isLoopbackHost(const std::string& host) {
    const std::string h = lowerAscii(host);
    if (h == "localhost" || h == "[::1]") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, h.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    return false;
}

// The address curl actually connected to; guards plain http against a name that does not resolve
// where its spelling says.
bool isLoopbackAddress(const char* ip) {
    // No address counts as not loopback, so the caller refuses it.
    if (ip == nullptr) return false;
    in_addr v4{};
    if (inet_pton(AF_INET, ip, &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, ip, &v6) == 1) {
        static const in6_addr LOOPBACK = IN6ADDR_LOOPBACK_INIT;
        return std::memcmp(&v6, &LOOPBACK, sizeof v6) == 0;
    }
    return false;
}

struct CheckedUrl {
    std::string normalized;  // what curl fetches: the same parse the check looked at
    bool plainHttp = false;
};

// Returns false with a reason in `why`; both pointers may be null. Plain http passes only for a
// loopback host, and `plainHttp` later decides which protocol curl may use and whether the
// connected address is checked.
bool checkUrl(const std::string& url, std::string* why, CheckedUrl* out) {
    ensureCurlGlobal();
    auto fail = [why](std::string reason) {
        if (why != nullptr) *why = std::move(reason);
        return false;
    };
    if (url.empty()) return fail("empty URL");

    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
    if (!u) return fail("out of memory");
    // The flag lets unknown schemes parse, so they reach the scheme test below and get an error
    // that names them.
    if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return fail("not a valid URL");
    }
    // Copies the part out before freeing curl's string; a part that is absent comes back empty.
    auto part = [&u](CURLUPart which) {
        char* text = nullptr;
        std::string value;
        if (curl_url_get(u.get(), which, &text, 0) == CURLUE_OK && text != nullptr) value = text;
        curl_free(text);
        return value;
    };
    const std::string scheme = lowerAscii(part(CURLUPART_SCHEME));
    const std::string host = part(CURLUPART_HOST);
    if (scheme != "https" && scheme != "http") {
        return fail(fmt::format("scheme \"{}\" is not allowed (https only)", scheme));
    }
    if (host.empty()) return fail("no host in URL");
    const bool plainHttp = scheme == "http";
    if (plainHttp && !isLoopbackHost(host)) {
        return fail(fmt::format("plain http is allowed only to loopback, not to \"{}\"", host));
    }
    if (out != nullptr) {
        out->normalized = part(CURLUPART_URL);
        out->plainHttp = plainHttp;
        if (out->normalized.empty()) return fail("not a valid URL");
    }
    return true;
}

}  // namespace

// --- shared between the frame thread and the worker -------------------------------------------------

struct HttpJob {
    HttpRequestPtr request;
    CheckedUrl url;
    bool post = false;
    std::string body;
    Clock::time_point deadline = Clock::time_point::max();  // the caller's, when it set one
};

// Carries an outcome from the worker to poll(), which alone moves it into the request.
struct HttpResult {
    HttpRequestPtr request;
    HttpStatus status = HttpStatus::Failed;
    long code = 0;
    std::string body;
    std::string error;
};

// One hop of a request on the worker thread.
struct HttpTransfer {
    HttpJob job;
    int redirects = 0;
    // Set once for the whole chain of redirects, so each hop gets only the time that is left.
    Clock::time_point deadline;
    // Set while curl works on a hop, null between hops. The struct does not free it: complete(),
    // drop() and the failure path of start() do.
    CURL* easy = nullptr;
    std::string reply;
    size_t cap = 0;
    // This flag and the next tell our own aborts apart from curl's failures, which complete()
    // could not do from the result code alone.
    bool overCap = false;
    bool addressRefused = false;
    std::string refusedAddress;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

struct HttpCore {
    explicit HttpCore(const HttpLimits& l) : limits(l), multi(curl_multi_init()) {
        if (multi == nullptr) throw std::runtime_error("curl_multi_init failed");
    }
    // The handles must be gone from the multi handle by now: run() drops them before it returns,
    // and the client joins the worker first.
    ~HttpCore() { curl_multi_cleanup(multi); }

    // The one curl call here made from other threads. If the worker is not in curl_multi_poll yet,
    // its next poll returns at once, so a wake between two steps is not lost.
    void wake() { curl_multi_wakeup(multi); }
    void run();

    const HttpLimits limits;
    CURLM* const multi;

    std::mutex mutex;  // guards the three below
    std::condition_variable repliesReady;
    std::vector<HttpJob> incoming;
    std::vector<HttpResult> finished;
    bool stopping = false;

    std::thread worker;

  private:
    // Worker thread only.
    void start(std::unique_ptr<HttpTransfer> t);
    void complete(CURL* easy, CURLcode code);
    void deliver(HttpTransfer& t, HttpStatus status, long code, std::string body, std::string error);
    void fail(HttpTransfer& t, long code, std::string error) {
        deliver(t, HttpStatus::Failed, code, {}, std::move(error));
    }
    void drop(CURL* easy);

    // Transfers whose handle is in `multi`. Held by pointer because curl keeps addresses of the
    // transfer and its error buffer, which must not move when the vector grows.
    std::vector<std::unique_ptr<HttpTransfer>> mActive;
};

namespace {

size_t onReplyData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpTransfer*>(user);
    const size_t len = size * count;
    // Catches replies that do not announce their length. With a cap of 10 and 8 bytes held, a
    // chunk of 3 aborts and a chunk of 2 still fits.
    if (t->reply.size() + len > t->cap) {
        t->overCap = true;
        return 0;  // aborts the transfer with CURLE_WRITE_ERROR
    }
    t->reply.append(data, len);
    return len;
}

// Called once curl is connected but before it sends the request, so a refused address never
// receives the form data.
int onBeforeRequest(void* user, char* primaryIp, char* /*localIp*/, int /*primaryPort*/, int /*localPort*/) {
    auto* t = static_cast<HttpTransfer*>(user);
    if (t->job.url.plainHttp && !isLoopbackAddress(primaryIp)) {
        t->addressRefused = true;
        t->refusedAddress = primaryIp != nullptr ? primaryIp : "?";
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

bool isRedirect(long code) {
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

}  // namespace

// Begins one hop, for a new job or for a redirect. Every failure here is delivered as a result,
// and the transfer then ends with `t`.
void HttpCore::start(std::unique_ptr<HttpTransfer> t) {
    const long remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(t->deadline - Clock::now()).count();
    // Must return at 0 too: curl reads a timeout of 0 as no limit.
    if (remaining <= 0) {
        fail(*t, 0, fmt::format("timed out after {} ms", limits.totalTimeoutMs));
        return;
    }
    CURL* e = curl_easy_init();
    if (e == nullptr) {
        fail(*t, 0, "could not start the transfer");
        return;
    }
    t->easy = e;
    // The same transfer serves every hop; without this reset the body of a redirect would precede
    // the final reply.
    t->reply.clear();
    t->overCap = false;
    t->addressRefused = false;
    t->errorBuffer[0] = '\0';
    t->cap = limits.maxReplyBytes;

    const char* protocols = t->job.url.plainHttp ? "http" : "https";
    curl_easy_setopt(e, CURLOPT_URL, t->job.url.normalized.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    // curl must not use signals for its timeouts in a program with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);  // do not block shutdown on a stuck name lookup
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are checked and followed here
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Connecting may not outlast the deadline: with a limit of 5000 ms and 1200 ms left, it gets
    // 1200.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::min(limits.connectTimeoutMs, remaining));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, remaining);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxReplyBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onReplyData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_USERAGENT, USER_AGENT);
    if (t->job.url.plainHttp) {
        curl_easy_setopt(e, CURLOPT_NOPROXY, "*");  // loopback never goes through a proxy
        curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, onBeforeRequest);
        curl_easy_setopt(e, CURLOPT_PREREQDATA, t.get());
    }
    if (t->job.post) {
        // The size has to come first: COPYPOSTFIELDS copies that many bytes, and without it would
        // stop at the first zero byte.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->job.body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, t->job.body.c_str());
    }
    // The transfer is not in mActive yet, so the handle is freed here.
    if (curl_multi_add_handle(multi, e) != CURLM_OK) {
        curl_easy_cleanup(e);
        t->easy = nullptr;
        fail(*t, 0, "could not start the transfer");
        return;
    }
    mActive.push_back(std::move(t));
}

// Abandons a transfer without a result. The handle goes before the transfer, since it holds
// pointers into it.
void HttpCore::drop(CURL* easy) {
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    mActive.erase(std::remove_if(mActive.begin(), mActive.end(),
                                 [easy](const std::unique_ptr<HttpTransfer>& t) { return t->easy == easy; }),
                  mActive.end());
}

void HttpCore::deliver(HttpTransfer& t, HttpStatus status, long code, std::string body, std::string error) {
    // cancel() has already finished such a request. One cancelled after this test is skipped by
    // poll().
    if (t.job.request->isCancelled()) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished.push_back(
            HttpResult{t.job.request, status, code, std::move(body), oneLine(std::move(error))});
    }
    repliesReady.notify_all();
}

void HttpCore::complete(CURL* easy, CURLcode result) {
    auto it = std::find_if(mActive.begin(), mActive.end(),
                           [easy](const std::unique_ptr<HttpTransfer>& t) { return t->easy == easy; });
    if (it == mActive.end()) return;
    // Taken off the list first, because a redirect puts the transfer back through start().
    std::unique_ptr<HttpTransfer> t = std::move(*it);
    mActive.erase(it);
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    std::string location;
    // curl gives the target as an absolute URL, relative ones already resolved. The text belongs
    // to the handle, so it is copied before the cleanup below.
    if (const char* loc = nullptr; curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &loc) == CURLE_OK && loc) {
        location = loc;
    }
    const std::string detail = t->errorBuffer[0] != '\0' ? t->errorBuffer : curl_easy_strerror(result);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    t->easy = nullptr;

    if (result != CURLE_OK) {
        std::string error;
        if (t->overCap || result == CURLE_FILESIZE_EXCEEDED) {
            error = fmt::format("reply larger than the limit of {} bytes", limits.maxReplyBytes);
        } else if (t->addressRefused) {
            error =
                fmt::format("plain http is allowed only to loopback, refused address {}", t->refusedAddress);
        } else if (result == CURLE_OPERATION_TIMEDOUT) {
            error = fmt::format("timed out: {}", detail);
        } else {
            error = detail;  // curl's own sentence names the cause, e.g. "Failed to connect to ..."
        }
        fail(*t, code, std::move(error));
        return;
    }
    // Done means that a reply arrived, whatever its status: a 404 ends here, and so does a
    // redirect without a target.
    if (!isRedirect(code) || location.empty()) {
        deliver(*t, HttpStatus::Done, code, std::move(t->reply), {});
        return;
    }

    // With a limit of 2, the third redirect fails; with 0, the first one does.
    if (t->redirects >= limits.maxRedirects) {
        fail(*t, code, fmt::format("too many redirects (more than {})", limits.maxRedirects));
        return;
    }
    std::string why;
    CheckedUrl next;
    if (!checkUrl(location, &why, &next)) {
        fail(*t, code, fmt::format("redirect not followed: {}", why));
        return;
    }
    if (next.plainHttp && !t->job.url.plainHttp) {
        fail(*t, code, "redirect not followed: https must not lead to plain http");
        return;
    }
    // Browsers' rule: 303 always, and 301/302 after a POST, continue as GET.
    if (code == 303 || (t->job.post && (code == 301 || code == 302))) {
        // 307 and 308 do not come here: they send the same method and body to the new address.
        t->job.post = false;
        t->job.body.clear();
    }
    t->job.url = std::move(next);
    ++t->redirects;
    start(std::move(t));
}

void HttpCore::run() {
    for (;;) {
        std::vector<HttpJob> jobs;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Jobs still queued at this point get no result; the client's destructor fails their
            // requests.
            if (stopping) break;
            jobs.swap(incoming);
        }
        for (HttpJob& job : jobs) {
            auto t = std::make_unique<HttpTransfer>();
            t->job = std::move(job);
            // A caller's timeout can shorten the client's total limit but not extend it.
            t->deadline =
                std::min(t->job.deadline, Clock::now() + std::chrono::milliseconds(limits.totalTimeoutMs));
            if (!t->job.request->isCancelled()) start(std::move(t));
        }
        // Backwards, because drop() erases the entry and shifts only those already visited.
        for (size_t i = mActive.size(); i-- > 0;) {
            if (mActive[i]->job.request->isCancelled()) drop(mActive[i]->easy);
        }

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE) complete(msg->easy_handle, msg->data.result);
        }
        // The second is only an upper bound: socket activity or wake() ends the wait early.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    while (!mActive.empty()) drop(mActive.back()->easy);
}

// --- frame-thread side ---------------------------------------------------------------------------------

void HttpRequest::finish(HttpStatus status, long code, std::string body, std::string error) {
    mStatus = status;
    mHttpCode = code;
    mBody = std::move(body);
    mError = std::move(error);
}

void HttpRequest::cancel() {
    // Only the first call acts. A request that had already finished keeps its status and body.
    if (mCancelled.exchange(true)) return;
    if (mStatus == HttpStatus::Pending) finish(HttpStatus::Failed, 0, {}, "cancelled");
    // The core is gone once the client is destroyed, and a request with a refused URL never had
    // one.
    if (auto core = mCore.lock()) core->wake();
}

HttpClient::HttpClient(HttpLimits limits) : mLimits(limits) {
    ensureCurlGlobal();
    // Clamped before the core takes its constant copy. The timeouts stay at 1 or more because curl
    // gives 0 a meaning of its own.
    mLimits.connectTimeoutMs = std::max(1L, mLimits.connectTimeoutMs);
    mLimits.totalTimeoutMs = std::max(1L, mLimits.totalTimeoutMs);
    mLimits.maxRedirects = std::max(0, mLimits.maxRedirects);
    mCore = std::make_shared<HttpCore>(mLimits);
    // The raw pointer stays valid because the destructor joins the thread before mCore is
    // released.
    mCore->worker = std::thread([core = mCore.get()] { core->run(); });
}

HttpClient::~HttpClient() {
    {
        std::lock_guard<std::mutex> lock(mCore->mutex);
        mCore->stopping = true;
    }
    mCore->wake();
    mCore->repliesReady.notify_all();
    mCore->worker.join();
    // With the worker joined, no more results can come. Replies that were never polled are lost,
    // and their requests fail too.
    for (const HttpRequestPtr& r : mInFlight) {
        if (!r->isDone()) r->finish(HttpStatus::Failed, 0, {}, "HTTP client shut down");
    }
}

HttpRequestPtr HttpClient::get(const std::string& url, std::chrono::milliseconds timeout) {
    return submit(url, false, {}, timeout);
}

HttpRequestPtr HttpClient::postForm(const std::string& url, const HttpFields& fields) {
    return submit(url, true, formEncode(fields));
}

// Always returns a request; one with a refused URL is already finished as failed and never reaches
// the worker. A timeout of 0 or less means that only the client's limit applies.
HttpRequestPtr HttpClient::submit(const std::string& url, bool post, std::string body,
                                  std::chrono::milliseconds timeout) {
    auto request = std::make_shared<HttpRequest>(url);
    std::string why;
    CheckedUrl checked;
    if (!checkUrl(url, &why, &checked)) {
        request->finish(HttpStatus::Failed, 0, {}, oneLine("URL not allowed: " + why));
        return request;
    }
    request->mCore = mCore;
    {
        std::lock_guard<std::mutex> lock(mCore->mutex);
        // Counted from now, not from when the worker takes the job up.
        const Clock::time_point deadline =
            timeout.count() > 0 ? Clock::now() + timeout : Clock::time_point::max();
        mCore->incoming.push_back(HttpJob{request, std::move(checked), post, std::move(body), deadline});
    }
    mCore->wake();
    mInFlight.push_back(request);
    return request;
}

void HttpClient::poll() {
    std::vector<HttpResult> results;
    {
        std::lock_guard<std::mutex> lock(mCore->mutex);
        // Swapped out so that the lock is not held while the requests are finished.
        results.swap(mCore->finished);
    }
    for (HttpResult& r : results) {
        // A request cancelled after its result was queued must keep its "cancelled" error.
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

// Returns true as soon as a result is waiting, but applies none: the requests change only at the
// next poll(). Cancelled transfers queue nothing and so do not end the wait.
bool HttpClient::waitForReplies(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mCore->mutex);
    return mCore->repliesReady.wait_for(lock, timeout, [this] { return !mCore->finished.empty(); });
}

bool HttpClient::isAllowedUrl(const std::string& url, std::string* why) {
    return checkUrl(url, why, nullptr);
}

}  // namespace platform
