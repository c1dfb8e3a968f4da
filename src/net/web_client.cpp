/*
 * Runs GET and POST requests as routines on one component that outlives scene changes. GET turns a
 * deadline into a timeout, and its routine waits for the reply and hands the body to the callback
 * unless the receiver has died meanwhile; POST waits too but passes nothing back.
 */
#include "net/web_client.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/web.h"

using platform::Log;

void Kx_WebClient::awake() {
    // A second copy removes its own object and leaves the first one registered.
    if (myInstance && myInstance != this) {
        sceneObject()->destroy();
        return;
    }
    myInstance = this;
    sceneObject()->dontDestroyOnLoad();
}

void Kx_WebClient::onDestroy() {
    // A removed duplicate comes through here too, and must not clear the pointer to the survivor.
    if (myInstance == this) myInstance = nullptr;
}

Kx_WebClient* Kx_WebClient::find() {
    if (auto* o = platform::engine().findObject("WebClient"))
        if (auto* c = o->getComponent<Kx_WebClient>()) return c;
    if (myInstance) return myInstance;
    auto* o = platform::SceneObject::create("WebClient");
    return o->addComponent<Kx_WebClient>();
}

void Kx_WebClient::GET(const std::string& url, Kx_WebClientCallback callback,
                       const platform::Component* owner, std::optional<Deadline> deadline) {
    std::chrono::milliseconds timeout{0};
    if (deadline) {
        // A deadline already past still makes a request, one that fails at once, so the caller's
        // chain goes on the same way.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Deadline::clock::now());
        // Zero is what goes out when no deadline is given, so a deadline 250 ms past becomes 1,
        // not 0 or -250.
        timeout = std::max(left, std::chrono::milliseconds(1));
    }
    // An empty weak pointer counts as expired, so the separate flag is what lets a request without
    // an owner still deliver.
    startRoutine(getRoutine(url, std::move(callback), owner ? owner->aliveToken() : std::weak_ptr<void>{},
                            owner != nullptr, timeout));
}

platform::TimedRoutine Kx_WebClient::getRoutine(std::string url, Kx_WebClientCallback callback,
                                                std::weak_ptr<void> owner, bool hasOwner,
                                                std::chrono::milliseconds timeout) {
    auto req = platform::Web::get(url, timeout);
    platform::RequestGuard guard(req);
    co_await platform::Web::wait(req);
    if (req->status() == platform::HttpStatus::Failed)
        Log::info("WebClient: request failed: " + req->error());
    if (!callback) co_return;
    if (hasOwner && owner.expired()) {
        Log::info("WebClient: reply dropped, its receiver is gone");
        co_return;
    }
    callback(req->body());
}

void Kx_WebClient::POST(const std::string& url, const platform::HttpFields& form) {
    startRoutine(postRoutine(platform::Web::postForm(url, form)));
}

platform::TimedRoutine Kx_WebClient::postRoutine(platform::HttpRequestPtr req) {
    platform::RequestGuard guard(req);
    co_await platform::Web::wait(req);
    (void)req->error();  // a POST reports nothing
}
