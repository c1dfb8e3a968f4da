#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/http.h"
#include "platform/routine.h"
#include "platform/scene.h"

using Kx_WebClientCallback = std::function<void(const std::string& result)>;
using Kx_LoadImageCallback = std::function<void()>;

// The game's one HTTP client, on the object "WebClient", alive for the whole run.
class Kx_WebClient : public platform::Component {
  public:
    static inline Kx_WebClient* myInstance = nullptr;
    static inline platform::Event<std::string> onGETresponse;

    void awake() override;
    void onDestroy() override;

    using Deadline = std::chrono::steady_clock::time_point;
    // Starts the request and returns at once; the callback gets the reply body (empty when the
    // network failed, or when the deadline, if one is given, passed first). A reply whose owner is
    // gone by then is dropped, never delivered.
    void GET(const std::string& url, Kx_WebClientCallback callback,
             const platform::Component* owner = nullptr, std::optional<Deadline> deadline = std::nullopt);
    void POST(const std::string& url, const platform::HttpFields& form);

    // The client of the loaded scenes: the "WebClient" object's component, made when missing.
    static Kx_WebClient* find();

  private:
    platform::TimedRoutine getRoutine(std::string url, Kx_WebClientCallback callback,
                                      std::weak_ptr<void> owner, bool hasOwner,
                                      std::chrono::milliseconds timeout);
    platform::TimedRoutine postRoutine(platform::HttpRequestPtr req);
};
