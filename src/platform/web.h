#pragma once
// The engine's HTTP service: one client for the process, polled once a frame, with requests
// that a routine can await:
//     auto req = Web::get(url);
//     co_await Web::wait(req);   // resumes on the frame loop once the reply is in
#include <memory>
#include <string>

#include "platform/http.h"
#include "platform/routine.h"

namespace platform {

class Web {
  public:
    static HttpRequestPtr get(const std::string& url, std::chrono::milliseconds timeout = {});
    static HttpRequestPtr postForm(const std::string& url, const HttpFields& fields);
    static WaitUntil wait(const HttpRequestPtr& req);
    // Limits for requests made from now on (tests use short time-outs); recreates the client.
    static void configure(const HttpLimits& limits);
    // Stops every transfer (end of the program, tests).
    static void shutdown();
    static size_t pending();
};

// Cancels its request when destroyed before the reply came: a routine that dies with its owner
// drops the reply instead of leaving the transfer running.
class RequestGuard {
  public:
    explicit RequestGuard(HttpRequestPtr req) : mReq(std::move(req)) {}
    ~RequestGuard() {
        if (mReq && !mReq->isDone()) mReq->cancel();
    }
    RequestGuard(const RequestGuard&) = delete;
    RequestGuard& operator=(const RequestGuard&) = delete;

  private:
    HttpRequestPtr mReq;
};

}  // namespace platform
