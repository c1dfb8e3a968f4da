// bench_server_load: a keep-alive HTTP load generator for the profile server, on loopback only.
//
// N connections each keep one request in flight (closed loop), spread over a few epoll threads; the run
// ends at the time bound or the request bound, whichever comes first, and prints req/s with the p50, p99
// and maximum latency. Optionally it first opens many idle or header-dripping connections from other
// loopback source addresses and keeps them open (reopening what the server closes), to show that
// well-behaved clients are still served beside them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Turns the command line into Settings, starts the client threads and, if asked for, one thread of
// idle and slow connections, then merges the per-thread results into one report. The threads
// communicate through Shared: main sets mMeasuring after the warm-up and mStop at the end, while
// the clients draw requests from a common count. Each client thread drives its connections from
// its own epoll loop, moving them from request to reply and on to the next request. Results are
// read only after the threads are joined, so they need no locks.
struct Target {
    // Large enough for IPv4 and IPv6. It starts zeroed, so parseUrl can compare two addresses byte
    // by byte.
    sockaddr_storage mAddress{};
    socklen_t mLength = 0;
    bool mIpv6 = false;
    std::string mHostHeader;
};

struct Settings {
    std::vector<std::string> mPaths;
    Target mTarget;
    int mConnections = 16;
    // 0 lets parseArgs choose from the number of cores.
    int mThreads = 0;
    double mDuration = 10.0;
    double mWarmup = 1.0;
    long long mRequests = 0;  // 0: only the time bound
    int mIdle = 0;
    int mSlow = 0;
    int mHostilePerAddress = 100;
    int mDripMs = 1000;
    bool mCsv = false;
};

// Ends the whole process, even when called from a client thread. Status 2 sets bad arguments and
// failed connects apart from the 1 that main returns for a run with errors.
[[noreturn]] void die(const std::string& message) {
    fmt::print(stderr, "bench_server_load: {}\n", message);
    std::exit(2);
}

// The whole text must be one decimal number: "80" gives 80, while "", "80x" and a value too large
// for long long give nothing. A minus sign is accepted, so callers check the range.
std::optional<long long> number(std::string_view text) {
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// "http://HOST:PORT/path?query" with HOST a loopback address: this tool never sends anywhere else.
void parseUrl(const std::string& url, Settings& settings) {
    constexpr std::string_view SCHEME = "http://";
    if (url.rfind(SCHEME, 0) != 0) {
        die(fmt::format("only http:// URLs on loopback: '{}'", url));
    }
    std::string rest = url.substr(SCHEME.size());
    std::size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    std::string host;
    std::string port = "80";
    // An IPv6 address contains colons itself, so it stands in brackets: "[::1]:8080" gives host
    // "::1" and port "8080".
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string::npos) die(fmt::format("bad address in '{}'", url));
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':') port = authority.substr(close + 2);
    } else {
        std::size_t colon = authority.rfind(':');
        host = authority.substr(0, colon);
        if (colon != std::string::npos) port = authority.substr(colon + 1);
    }
    // inet_pton reads only numeric addresses, and no name lookup is done, so this one name is
    // translated by hand.
    if (host == "localhost") host = "127.0.0.1";
    auto portNumber = number(port);
    if (!portNumber || *portNumber < 1 || *portNumber > 65535) die(fmt::format("bad port in '{}'", url));
    Target target;
    target.mHostHeader = authority;
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        if ((ntohl(v4.s_addr) >> 24) != 127) die(fmt::format("{} is not a loopback address", host));
        auto* sin = reinterpret_cast<sockaddr_in*>(&target.mAddress);
        sin->sin_family = AF_INET;
        sin->sin_addr = v4;
        sin->sin_port = htons(static_cast<std::uint16_t>(*portNumber));
        target.mLength = sizeof(sockaddr_in);
    } else if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        if (!IN6_IS_ADDR_LOOPBACK(&v6)) die(fmt::format("{} is not a loopback address", host));
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(&target.mAddress);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_addr = v6;
        sin6->sin6_port = htons(static_cast<std::uint16_t>(*portNumber));
        target.mLength = sizeof(sockaddr_in6);
        target.mIpv6 = true;
    } else {
        die(fmt::format("'{}' is not a loopback address", host));
    }
    if (!settings.mPaths.empty() &&
        std::memcmp(&settings.mTarget.mAddress, &target.mAddress, target.mLength) != 0) {
        die("every --url must name the same host and port");
    }
    settings.mTarget = target;
    settings.mPaths.push_back(path);
}

std::string usage() {
    return "Usage: bench_server_load --url http://127.0.0.1:PORT/PATH [--url ...] [options]\n"
           "  --connections N   kept-alive connections, one request in flight each (default 16)\n"
           "  --threads N       client threads (default: a quarter of the cores, at most N connections)\n"
           "  --duration S      seconds measured after the warm-up (default 10)\n"
           "  --warmup S        seconds run before measuring (default 1)\n"
           "  --requests N      stop after N measured requests (default: no bound)\n"
           "  --idle N          hold N idle connections open meanwhile (from 127.0.0.2 upwards)\n"
           "  --slow N          hold N connections that drip their request header a byte at a time\n"
           "  --per-address N   idle or slow connections per source address (default 100)\n"
           "  --drip-ms N       pause between dripped bytes (default 1000)\n"
           "  --csv             one line: connections,requests,errors,req_per_s,p50_ms,p99_ms,max_ms\n";
}

// Handles the flags that take no value first; every other flag consumes the next argument. The two
// lambdas check the range of that value and name the flag in the error. Defaults that depend on
// other settings are worked out after the loop, so the order of the options does not matter.
Settings parseArgs(int argc, char** argv) {
    Settings settings;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag == "--help") {
            fmt::print("{}", usage());
            std::exit(0);
        }
        if (flag == "--csv") {
            settings.mCsv = true;
            continue;
        }
        if (i + 1 >= args.size()) die(fmt::format("{} needs a value (see --help)", flag));
        const std::string& value = args[++i];
        auto whole = [&](long long low, long long high) {
            auto n = number(value);
            if (!n || *n < low || *n > high) die(fmt::format("{} must be from {} to {}", flag, low, high));
            return *n;
        };
        auto seconds = [&] {
            char* end = nullptr;
            double s = std::strtod(value.c_str(), &end);
            // The range test is negated as a whole so that "nan", which strtod accepts, is refused
            // too: each comparison with it is false.
            if (end == value.c_str() || *end != '\0' || !(s >= 0.0 && s <= 3600.0))
                die(fmt::format("{} must be seconds from 0 to 3600", flag));
            return s;
        };
        if (flag == "--url") {
            parseUrl(value, settings);
        } else if (flag == "--connections") {
            settings.mConnections = static_cast<int>(whole(1, 10000));
        } else if (flag == "--threads") {
            settings.mThreads = static_cast<int>(whole(1, 256));
        } else if (flag == "--duration") {
            settings.mDuration = seconds();
        } else if (flag == "--warmup") {
            settings.mWarmup = seconds();
        } else if (flag == "--requests") {
            settings.mRequests = whole(1, 1000000000);
        } else if (flag == "--idle") {
            settings.mIdle = static_cast<int>(whole(0, 100000));
        } else if (flag == "--slow") {
            settings.mSlow = static_cast<int>(whole(0, 100000));
        } else if (flag == "--per-address") {
            settings.mHostilePerAddress = static_cast<int>(whole(1, 100000));
        } else if (flag == "--drip-ms") {
            settings.mDripMs = static_cast<int>(whole(1, 60000));
        } else {
            die(fmt::format("unknown option '{}' (see --help)", flag));
        }
    }
    if (settings.mPaths.empty()) die("give at least one --url (see --help)");
    if (settings.mThreads == 0) {
        // hardware_concurrency may return 0 when the count is unknown. 16 cores give 4 threads; 2
        // cores give 0, raised to 1.
        int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
        settings.mThreads = std::max(1, cores / 4);
    }
    // With no more threads than connections, each thread has at least one to drive.
    settings.mThreads = std::min(settings.mThreads, settings.mConnections);
    return settings;
}

// Many sockets at once need many descriptors: take what the hard limit allows.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        // A process may raise its soft limit to the hard one without privileges. The result is not
        // checked; too few descriptors show up later as sockets that fail to open.
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Returns a non-blocking socket that may still be connecting, or -1 after closing what it opened.
// The caller owns the descriptor. A null source leaves the local address to the kernel.
int openSocket(const Target& target, const sockaddr_storage* source) {
    int fd = socket(target.mIpv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    // Sends small writes at once, so neither a request nor a single dripped byte is held back by
    // Nagle's algorithm.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (source) {
        // Other source addresses stand for other machines; the kernel picks the port.
        setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
        // Only the size of a sockaddr_in is read, so the source must be IPv4 and runHostile may
        // pass a pointer to that smaller type.
        if (bind(fd, reinterpret_cast<const sockaddr*>(source), sizeof(sockaddr_in)) != 0) {
            close(fd);
            return -1;
        }
    }
    // A non-blocking connect normally reports EINPROGRESS. Its outcome arrives later through
    // epoll, as a writable socket or an error.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&target.mAddress), target.mLength) != 0 &&
        errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    return fd;
}

// One well-behaved client connection: send, read the whole reply, send again.
struct Connection {
    int mFd = -1;
    // Counts up without wrapping; requestFor reduces it to a valid path index.
    std::size_t mNextPath = 0;
    std::string mRequest;
    // Bytes of mRequest already written, since one send may take only part of it.
    std::size_t mSent = 0;
    // Received bytes not yet consumed as a reply; a reply may arrive in several pieces.
    std::string mIn;
    Clock::time_point mStarted;
    // True from the start of a request until its reply is taken or the connection is reopened.
    bool mBusy = false;
};

// Written by one client thread and read by main after the join. mErrors counts both replies other
// than 200 and connections lost with a request in flight, while measuring.
struct ThreadResult {
    std::vector<float> mLatencyMs;
    long long mErrors = 0;
    long long mReconnects = 0;
    std::map<int, long long> mStatuses;
};

// mLimit is set before any thread starts and does not change afterwards, so it needs no atomic.
struct Shared {
    std::atomic<bool> mMeasuring{false};
    std::atomic<bool> mStop{false};
    // May end above mLimit, because each thread adds its claim before comparing.
    std::atomic<long long> mClaimed{0};
    long long mLimit = 0;
};

// Paths are used in turn: with two of them, indexes 0, 1, 2 give the first, the second and the
// first again. HTTP/1.1 keeps connections open by default, so no Connection header is sent.
std::string requestFor(const Settings& settings, std::size_t index) {
    return fmt::format("GET {} HTTP/1.1\r\nHost: {}\r\nUser-Agent: bench_server_load\r\n\r\n",
                       settings.mPaths[index % settings.mPaths.size()], settings.mTarget.mHostHeader);
}

// Parses one reply at the front of `in`: its status and total length, or nothing while incomplete.
std::optional<std::pair<int, std::size_t>> completeReply(const std::string& in, bool& close) {
    std::size_t headerEnd = in.find("\r\n\r\n");
    if (headerEnd == std::string::npos) return std::nullopt;
    int status = 0;
    // In "HTTP/1.1 200 OK" the status code occupies offsets 9 to 11. A reply that does not start
    // this way keeps status 0, which is later counted as an error.
    if (in.size() > 12 && in.compare(0, 5, "HTTP/") == 0) {
        std::from_chars(in.data() + 9, in.data() + 12, status);
    }
    // Stays 0 without a Content-Length header, in which case the reply ends at the blank line.
    std::size_t length = 0;
    std::size_t at = in.find("\r\n") + 2;
    while (at < headerEnd) {
        std::size_t end = in.find("\r\n", at);
        std::string_view line(in.data() + at, end - at);
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::string name(line.substr(0, colon));
            // Header names are case-insensitive, so they are lowered before comparison.
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            if (name == "content-length") {
                std::from_chars(value.data(), value.data() + value.size(), length);
            } else if (name == "connection" && (value == "close" || value == "Close")) {
                close = true;
            }
        }
        at = end + 2;
    }
    // A blank line found at offset 40 with a content length of 5 gives 40 + 4 + 5 = 49 bytes.
    std::size_t total = headerEnd + 4 + length;
    if (in.size() < total) return std::nullopt;
    return std::make_pair(status, total);
}

// Drives count connections from one epoll loop, with first as the index of its first connection
// across all threads. Each event moves a connection on: write what is left of the request, read
// all that has arrived, then look for a complete reply. A finished connection claims another
// request or leaves the busy count. Connections that fail or are closed by the server are replaced
// by new ones.
void runClients(const Settings& settings, int first, int count, Shared& shared, ThreadResult& result) {
    int epoll = epoll_create1(EPOLL_CLOEXEC);
    std::vector<Connection> connections(static_cast<std::size_t>(count));
    // Decides whether another request may start. Warm-up requests are free; afterwards, if there
    // is a limit, the shared fetch_add hands out at most mLimit claims across all threads.
    auto claim = [&] {
        if (shared.mStop) return false;
        if (!shared.mMeasuring || shared.mLimit == 0) return true;
        return shared.mClaimed.fetch_add(1) < shared.mLimit;
    };
    auto send = [&](Connection& c) {
        c.mRequest = requestFor(settings, c.mNextPath++);
        c.mSent = 0;
        // The clock starts before anything is written, so the latency includes sending and, on a
        // new socket, the rest of the connect.
        c.mStarted = Clock::now();
        c.mBusy = true;
        // Nothing is written here. Asking for EPOLLOUT makes the loop write once the socket is
        // ready, which also covers a connect still in progress.
        epoll_event event{EPOLLIN | EPOLLOUT, {.ptr = &c}};
        epoll_ctl(epoll, EPOLL_CTL_MOD, c.mFd, &event);
    };
    auto open = [&](Connection& c) {
        if (c.mFd >= 0) {
            // Closing the descriptor also takes it out of the epoll set, as it has no duplicates.
            close(c.mFd);
            ++result.mReconnects;
        }
        c.mIn.clear();
        c.mBusy = false;
        c.mFd = openSocket(settings.mTarget, nullptr);
        if (c.mFd < 0) die(fmt::format("cannot connect: {}", std::strerror(errno)));
        // No EPOLLOUT yet: a connected socket with nothing to send is nearly always writable and
        // would wake the loop constantly.
        epoll_event event{EPOLLIN, {.ptr = &c}};
        epoll_ctl(epoll, EPOLL_CTL_ADD, c.mFd, &event);
    };
    for (int i = 0; i < count; ++i) {
        // Starting from the global index spreads the paths over the connections of all threads.
        connections[static_cast<std::size_t>(i)].mNextPath = static_cast<std::size_t>(first + i);
        open(connections[static_cast<std::size_t>(i)]);
        if (claim()) send(connections[static_cast<std::size_t>(i)]);
    }
    std::vector<epoll_event> events(256);
    char buffer[65536];
    int busy = count;
    while (busy > 0) {
        // The 100 ms limit lets the loop notice mStop even when no socket has an event.
        int n = epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 100);
        for (int e = 0; e < n; ++e) {
            Connection& c = *static_cast<Connection*>(events[static_cast<std::size_t>(e)].data.ptr);
            bool failed = (events[static_cast<std::size_t>(e)].events & (EPOLLERR | EPOLLHUP)) != 0;
            if (!failed && c.mBusy && c.mSent < c.mRequest.size()) {
                ssize_t w =
                    ::send(c.mFd, c.mRequest.data() + c.mSent, c.mRequest.size() - c.mSent, MSG_NOSIGNAL);
                if (w > 0) {
                    c.mSent += static_cast<std::size_t>(w);
                    if (c.mSent == c.mRequest.size()) {
                        // The whole request is out, so wait only for input; keeping EPOLLOUT would
                        // make epoll_wait return at once while the reply is pending.
                        epoll_event event{EPOLLIN, {.ptr = &c}};
                        epoll_ctl(epoll, EPOLL_CTL_MOD, c.mFd, &event);
                    }
                } else if (errno != EAGAIN) {
                    failed = true;
                }
            }
            bool closeAfter = false;
            // Reads until EAGAIN. A return of 0 means the server closed the connection, but the
            // bytes read before it stay in mIn for the parser.
            while (!failed) {
                ssize_t r = recv(c.mFd, buffer, sizeof buffer, 0);
                if (r > 0) {
                    c.mIn.append(buffer, static_cast<std::size_t>(r));
                    continue;
                }
                if (r == 0 || errno != EAGAIN) failed = true;
                break;
            }
            // Parsed even after a failure, so a full reply followed by a close counts as an answer
            // and only the socket is replaced.
            auto reply = completeReply(c.mIn, closeAfter);
            if (reply && c.mBusy) {
                float ms = std::chrono::duration<float, std::milli>(Clock::now() - c.mStarted).count();
                if (shared.mMeasuring) {
                    result.mLatencyMs.push_back(ms);
                    ++result.mStatuses[reply->first];
                    if (reply->first != 200) ++result.mErrors;
                }
                // Removes just this reply, leaving any bytes after it.
                c.mIn.erase(0, reply->second);
                c.mBusy = false;
                // Has to come before send, which registers its interest on the current descriptor.
                if (closeAfter || failed) open(c);
                if (claim()) {
                    send(c);
                } else {
                    --busy;
                }
            } else if (failed) {
                // Losing the connection is an error only with a request outstanding; a server may
                // close an idle one.
                if (c.mBusy && shared.mMeasuring) ++result.mErrors;
                open(c);
                if (c.mBusy || claim()) {
                    send(c);
                } else {
                    --busy;
                }
            }
        }
        if (shared.mStop) {
            // Replies still in flight are waited for briefly, then dropped.
            static thread_local Clock::time_point stopSeen = Clock::now();
            // stopSeen is set the first time this point is reached after the stop, so the two
            // seconds run from then.
            if (Clock::now() - stopSeen > std::chrono::seconds(2)) break;
        }
    }
    for (Connection& c : connections) close(c.mFd);
    close(epoll);
}

// Idle or header-dripping connections from 127.0.0.2 upwards, kept open for the whole run.
struct HostileResult {
    long long mOpened = 0;
    long long mClosedByServer = 0;
    long long mFailedToOpen = 0;
    int mOpenAtEnd = 0;
};

// Opens all its connections before setting ready, then reopens those the server closes and drips
// bytes on the slow ones until mStop. Main reads result only after joining this thread.
void runHostile(const Settings& settings, Shared& shared, std::atomic<bool>& ready, HostileResult& result) {
    const int total = settings.mIdle + settings.mSlow;
    struct Hostile {
        int mFd = -1;
        bool mSlow = false;
        std::size_t mDripped = 0;
        sockaddr_in mSource{};
    };
    std::vector<Hostile> hostiles(static_cast<std::size_t>(total));
    int epoll = epoll_create1(EPOLL_CLOEXEC);
    // The text ends inside a header value with no blank line after it. Once it is used up, further
    // bytes are 'x', so the request header never completes.
    const std::string drip = fmt::format("GET /webserver/Vantor_Server.php HTTP/1.1\r\nHost: {}\r\nX-Slow: ",
                                         settings.mTarget.mHostHeader);
    auto open = [&](Hostile& h) {
        h.mFd = openSocket(settings.mTarget, reinterpret_cast<const sockaddr_storage*>(&h.mSource));
        h.mDripped = 0;
        // A failed open leaves mFd at -1 and is not retried; the drip and clean-up loops skip it.
        if (h.mFd < 0) {
            ++result.mFailedToOpen;
            return;
        }
        ++result.mOpened;
        epoll_event event{EPOLLIN | EPOLLRDHUP, {.ptr = &h}};
        epoll_ctl(epoll, EPOLL_CTL_ADD, h.mFd, &event);
    };
    for (int i = 0; i < total; ++i) {
        Hostile& h = hostiles[static_cast<std::size_t>(i)];
        // The first mIdle entries stay silent and the rest drip.
        h.mSlow = i >= settings.mIdle;
        std::uint32_t address =
            (127U << 24) + 2U + static_cast<std::uint32_t>(i / settings.mHostilePerAddress);
        h.mSource.sin_family = AF_INET;
        h.mSource.sin_addr.s_addr = htonl(address);
        open(h);
        if (i % 500 == 499) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // let accept keep up
    }
    ready = true;
    std::vector<epoll_event> events(512);
    Clock::time_point nextDrip = Clock::now();
    char buffer[4096];
    while (!shared.mStop) {
        // Waits at most 50 ms, which bounds how late a drip or the stop is noticed on quiet
        // sockets.
        int n = epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 50);
        for (int e = 0; e < n; ++e) {
            Hostile& h = *static_cast<Hostile*>(events[static_cast<std::size_t>(e)].data.ptr);
            ssize_t r = recv(h.mFd, buffer, sizeof buffer, 0);
            if (r > 0) continue;  // a reply (a refusal or a time-out notice): the close follows
            if (r < 0 && errno == EAGAIN) continue;
            epoll_ctl(epoll, EPOLL_CTL_DEL, h.mFd, nullptr);
            close(h.mFd);
            ++result.mClosedByServer;
            open(h);  // an attacker comes straight back
        }
        if (settings.mSlow > 0 && Clock::now() >= nextDrip) {
            // Counted from now, not from the missed time, so a late round is not followed by a
            // burst.
            nextDrip = Clock::now() + std::chrono::milliseconds(settings.mDripMs);
            for (Hostile& h : hostiles) {
                if (!h.mSlow || h.mFd < 0) continue;
                char c = h.mDripped < drip.size() ? drip[h.mDripped] : 'x';
                // The position moves only if the byte was accepted; otherwise the same one is
                // tried next round.
                if (::send(h.mFd, &c, 1, MSG_NOSIGNAL) == 1) ++h.mDripped;
            }
        }
    }
    for (Hostile& h : hostiles) {
        if (h.mFd >= 0) {
            ++result.mOpenAtEnd;
            close(h.mFd);
        }
    }
    close(epoll);
}

// Adding 0.5 rounds to the nearest rank: 100 samples at 0.99 give 98.51, index 98. The vector is
// reordered, not changed in content.
float percentile(std::vector<float>& samples, double p) {
    if (samples.empty()) return 0.0F;
    auto index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(index), samples.end());
    return samples[index];
}

}  // namespace

// The order of the phases matters: the idle and slow connections are up before the clients start,
// the warm-up passes before measuring begins, and all threads are joined before their results are
// merged.
int main(int argc, char** argv) {
    Settings settings = parseArgs(argc, argv);
    raiseDescriptorLimit();
    Shared shared;
    shared.mLimit = settings.mRequests;

    // Already true when no such connections are wanted, which skips the thread and the wait.
    std::atomic<bool> hostileReady{settings.mIdle + settings.mSlow == 0};
    HostileResult hostile;
    std::thread hostileThread;
    if (!hostileReady) {
        hostileThread = std::thread([&] { runHostile(settings, shared, hostileReady, hostile); });
        while (!hostileReady) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The connects do not block, so some may still be in progress when ready is set; this
        // gives them time to settle.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }

    // Sized once before the threads start, so each thread's reference to its own element stays
    // valid.
    std::vector<ThreadResult> results(static_cast<std::size_t>(settings.mThreads));
    std::vector<std::thread> threads;
    int first = 0;
    for (int t = 0; t < settings.mThreads; ++t) {
        // The remainder goes to the first threads: 10 connections on 3 threads give 4, 3 and 3.
        int count =
            settings.mConnections / settings.mThreads + (t < settings.mConnections % settings.mThreads);
        // first, count and t are copied because the loop changes them or ends their lifetime while
        // the thread runs.
        threads.emplace_back([&, first, count, t] {
            runClients(settings, first, count, shared, results[static_cast<std::size_t>(t)]);
        });
        first += count;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(settings.mWarmup));
    const Clock::time_point start = Clock::now();
    shared.mMeasuring = true;
    const Clock::time_point deadline = start + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(settings.mDuration));
    while (Clock::now() < deadline && (shared.mLimit == 0 || shared.mClaimed < shared.mLimit)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Taken before the stop, so the time spent waiting for the threads does not lower the rate.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Cleared before mStop so that replies and lost connections during the shutdown are not
    // recorded.
    shared.mMeasuring = false;
    shared.mStop = true;
    for (std::thread& thread : threads) thread.join();
    if (hostileThread.joinable()) hostileThread.join();

    std::vector<float> all;
    long long errors = 0;
    long long reconnects = 0;
    std::map<int, long long> statuses;
    for (ThreadResult& r : results) {
        all.insert(all.end(), r.mLatencyMs.begin(), r.mLatencyMs.end());
        errors += r.mErrors;
        reconnects += r.mReconnects;
        for (auto [status, n] : r.mStatuses) statuses[status] += n;
    }
    const double rate = static_cast<double>(all.size()) / seconds;
    const float p50 = percentile(all, 0.50);
    const float p99 = percentile(all, 0.99);
    const float max = all.empty() ? 0.0F : *std::max_element(all.begin(), all.end());
    if (settings.mCsv) {
        fmt::print("{},{},{},{:.0f},{:.3f},{:.3f},{:.3f}\n", settings.mConnections, all.size(), errors, rate,
                   p50, p99, max);
    } else {
        fmt::print(
            "connections {}  requests {}  errors {}  req/s {:.0f}  p50 {:.3f} ms  p99 {:.3f} ms  max {:.3f} "
            "ms\n",
            settings.mConnections, all.size(), errors, rate, p50, p99, max);
        std::string codes;
        for (auto [status, n] : statuses) codes += fmt::format(" {}:{}", status, n);
        fmt::print("statuses{}  reconnects {}\n", codes, reconnects);
        if (settings.mIdle + settings.mSlow > 0) {
            fmt::print(
                "hostile: {} idle + {} slow, opened {}, closed by the server {}, refused {}, open at the end "
                "{}\n",
                settings.mIdle, settings.mSlow, hostile.mOpened, hostile.mClosedByServer,
                hostile.mFailedToOpen, hostile.mOpenAtEnd);
        }
    }
    // Success needs at least one measured reply as well as no errors, so a run that measured
    // nothing fails.
    return errors == 0 && !all.empty() ? 0 : 1;
}
