// Costs on the frame thread: decoding an avatar, and a loopback GET from request to delivered reply.

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "platform/http.h"
#include "platform/picture.h"

namespace {

// Builds a 122 x 122 test PNG in memory and times its decoding, then times GET requests against an
// httplib server running on a second thread of the same process. The PNG is made once, before the
// timed loop, so only decoding is measured. In the GET benchmark one client serves all iterations,
// and each iteration waits until its own reply is delivered.
std::string avatarPng() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 122, 122, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < 122; ++y) {
        auto* row = static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(s->pitch) * y;
        for (int x = 0; x < 122 * 4; ++x) row[x] = static_cast<uint8_t>((x * 7) ^ (y * 13));
    }
    // SDL_RWFromMem cannot grow its buffer, so it is sized for the raw pixels (59,536 bytes) plus
    // 4,096 for what PNG adds.
    std::string buffer(122 * 122 * 4 + 4096, '\0');
    SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    IMG_SavePNG_RW(s, rw, 0);
    // The write position is the length of the PNG; it has to be read before the stream is closed.
    buffer.resize(static_cast<size_t>(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return buffer;
}

void BM_DecodeAvatarPng(benchmark::State& state) {
    const std::string png = avatarPng();
    for (auto _ : state) {
        auto picture = platform::decodePicture(png);
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_DecodeAvatarPng);

void BM_LoopbackGet(benchmark::State& state) {
    httplib::Server server;
    server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello", "text/plain");
    });
    server.set_tcp_nodelay(true);  // else Nagle holds each reply on the reused connection ~40 ms
    // Binding before the thread starts makes the port known here for the URL.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/hello";
    {
        platform::HttpClient client;
        for (auto _ : state) {
            platform::HttpRequestPtr r = client.get(url);
            while (!r->isDone()) {
                client.waitForReplies(std::chrono::milliseconds(100));
                client.poll();
            }
            if (r->body() != "hello") state.SkipWithError("wrong reply");
        }
    }
    // Makes listen_after_bind return, without which the join below would wait forever.
    server.stop();
    serving.join();
}
BENCHMARK(BM_LoopbackGet)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
