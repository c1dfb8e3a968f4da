/*
 * Keeps one HttpClient for the process, made at the first request, and has the engine drive it
 * through a frame hook that polls it and reports whether requests are pending. The request calls
 * go through client(), which puts client and hook in place, then tell the engine to expect
 * external work. After configure() or shutdown() the next request makes a new client.
 */
#include "platform/web.h"

#include "platform/engine.h"

namespace platform {
namespace {

struct WebState {
    std::unique_ptr<HttpClient> client;
    HttpLimits limits;
    int hook = 0;
    Engine* hookedEngine = nullptr;
    uint64_t hookedFrame = 0;
};

WebState& st() {
    static WebState s;
    return s;
}

HttpClient& client() {
    auto& s = st();
    if (!s.client) s.client = std::make_unique<HttpClient>(s.limits);
    // The engine may have been reset since (tests): hook in again when our hook is gone.
    Engine& e = Engine::get();
    if (s.hook == 0 || !e.hasFrameHook(s.hook)) {
        s.hook = e.addFrameHook([] {
            auto& ws = st();
            if (!ws.client) return false;
            ws.client->poll();
            return ws.client->pending() > 0;
        });
    }
    return *s.client;
}

}  // namespace

HttpRequestPtr Web::get(const std::string& url, std::chrono::milliseconds timeout) {
    HttpRequestPtr req = client().get(url, timeout);
    Engine::get().expectExternalWork();
    return req;
}

HttpRequestPtr Web::postForm(const std::string& url, const HttpFields& fields) {
    HttpRequestPtr req = client().postForm(url, fields);
    Engine::get().expectExternalWork();
    return req;
}

WaitUntil Web::wait(const HttpRequestPtr& req) {
    // The lambda holds its own reference to the request; a null one counts as done.
    return WaitUntil{[req] { return !req || req->isDone(); }};
}

void Web::configure(const HttpLimits& limits) {
    auto& s = st();
    s.limits = limits;
    s.client.reset();
}

void Web::shutdown() {
    st().client.reset();
}

size_t Web::pending() {
    return st().client ? st().client->pending() : 0;
}

}  // namespace platform
