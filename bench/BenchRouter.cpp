// The routing proxy against a direct connection, on loopback: the time to
// fetch a 50 MB body, the time of 1,000 small requests, and the CPU the
// router takes while connections stay open and idle. The site and the client
// are plain blocking sockets on threads of their own, so the two ways differ
// only by the router.
//
// It also floods the router for 10 s as any local process could (pipelined
// requests without the secret, never reading the answers) and reports the
// process's peak memory against what it held before.
//
// Usage: tavelo_bench_router [rounds] [desktop]
//   rounds: default 5, medians over the rounds; "desktop": the route follows
//   the desktop's proxy configuration (none here), as an account without a
//   proxy of its own does, instead of a direct route.

#include "LoopbackServer.h"

#include "proxy/ProxyRouter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t BIG = 50 * 1024 * 1024;
constexpr int SMALL_REQUESTS = 1000;

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

bool sendAll(int fd, const std::string &text)
{
    return sendAll(fd, text.data(), text.size());
}

// Reads up to the end of a head; what came after it stays in `rest`.
std::string readHead(int fd, std::string &rest)
{
    std::string data = std::move(rest);
    rest.clear();
    char buffer[4096];
    size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return std::string();
        data.append(buffer, size_t(got));
    }
    rest = data.substr(end + 4);
    return data.substr(0, end + 4);
}

// One answer: its head, then a body of the declared length. The body's bytes
// are counted, not kept.
size_t readAnswer(int fd, std::string &rest)
{
    const std::string head = readHead(fd, rest);
    const size_t at = head.find("Content-Length: ");
    if (head.empty() || at == std::string::npos)
        return 0;
    const size_t length = std::stoul(head.substr(at + 16));
    size_t have = std::min(rest.size(), length);
    rest.erase(0, have);
    static char buffer[256 * 1024];
    while (have < length) {
        const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, length - have), 0);
        if (got <= 0)
            break;
        have += size_t(got);
    }
    return have;
}

// The site: "/big" is 50 MB, anything else a few bytes; connections are
// kept until the client closes them.
class Site
{
public:
    Site()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 128);
        socklen_t size = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_body.assign(BIG, 'x');
        m_thread = std::thread([this] { serve(); });
    }
    ~Site()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    quint16 port() const { return m_port; }

private:
    void serve()
    {
        for (;;) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            std::thread([this, fd] { answer(fd); }).detach();
        }
    }
    void answer(int fd)
    {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::string rest;
        for (;;) {
            const std::string head = readHead(fd, rest);
            if (head.empty())
                break;
            const bool big
                = head.find(" /big ") != std::string::npos || head.find("/big HTTP") != std::string::npos;
            const size_t length = big ? m_body.size() : 2;
            const std::string answer
                = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
            if (!sendAll(fd, answer) || !sendAll(fd, big ? m_body.data() : "ok", length))
                break;
        }
        ::close(fd);
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::string m_body;
    std::thread m_thread;
};

// The floor for any relay: a thread a direction copying with plain blocking
// calls, nothing else. On loopback, where moving the bytes is the whole cost,
// every relay at least doubles it; this shows by how much here.
class BareRelay
{
public:
    explicit BareRelay(quint16 target)
        : m_target(target)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 16);
        socklen_t size = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~BareRelay()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    quint16 port() const { return m_port; }

private:
    static void copy(int from, int to)
    {
        static thread_local char buffer[256 * 1024];
        ssize_t got;
        while ((got = ::recv(from, buffer, sizeof buffer, 0)) > 0)
            if (!sendAll(to, buffer, size_t(got)))
                break;
        ::shutdown(to, SHUT_WR);
    }
    void serve()
    {
        for (;;) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            const int upstream = connectTo(m_target);
            std::thread([client, upstream] {
                std::thread back([client, upstream] { copy(upstream, client); });
                copy(client, upstream);
                back.join();
                ::close(client);
                ::close(upstream);
            }).detach();
        }
    }

    int m_listener = -1;
    quint16 m_port = 0;
    quint16 m_target = 0;
    std::thread m_thread;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

std::string basic(const RouteTable::Credentials &credentials)
{
    return "Proxy-Authorization: Basic "
        + QByteArray((credentials.user + u':' + credentials.secret).toUtf8()).toBase64().toStdString()
        + "\r\n";
}

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(QByteArray(name) + ':')))
            return line.mid(qsizetype(std::strlen(name)) + 1).trimmed().split(' ').first().toLong();
    }
    return -1;
}

double cpuSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    Site site;
    BareRelay bare(site.port());
    ProxyRouter router;
    if (!router.start()) {
        std::fprintf(stderr, "the router did not start\n");
        return 1;
    }
    const RouteTable::Credentials credentials = router.table().credentials(QStringLiteral("bench"));
    const bool desktop = argc > 2 && std::strcmp(argv[2], "desktop") == 0;
    router.table().set_upstream(
        QStringLiteral("bench"),
        QNetworkProxy(desktop ? QNetworkProxy::DefaultProxy : QNetworkProxy::NoProxy));
    const std::string host = "127.0.0.1:" + std::to_string(site.port());
    const std::string auth = basic(credentials);

    // A connection to the site: directly, or a tunnel through the router.
    const auto open = [&](bool routed) {
        if (!routed)
            return connectTo(site.port());
        const int fd = connectTo(router.port());
        std::string rest;
        sendAll(fd, "CONNECT " + host + " HTTP/1.1\r\nHost: " + host + "\r\n" + auth + "\r\n");
        if (readHead(fd, rest).rfind("HTTP/1.1 200", 0) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    };

    // A local process flooding the router for 10 s: pipelined requests
    // without the secret, never reading an answer, reconnecting whenever it
    // is cut off. The process's peak memory (the router lives in it) against
    // what it held before.
    const long floodBefore = statusKiB("VmRSS");
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    size_t floodBytes = 0;
    int floodConnections = 0;
    std::thread flood([&] {
        std::string block;
        while (block.size() < 256 * 1024)
            block += "A B HTTP/1.1\r\n\r\n";
        QElapsedTimer floodClock;
        floodClock.start();
        while (floodClock.elapsed() < 10000) {
            const int fd = connectTo(router.port());
            if (fd < 0)
                continue;
            ++floodConnections;
            const timeval patience {0, 100000};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
            while (floodClock.elapsed() < 10000) {
                const ssize_t sent = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
                if (sent <= 0)
                    break;
                floodBytes += size_t(sent);
            }
            ::close(fd);
        }
    });
    flood.join();
    const long floodPeak = statusKiB("VmHWM");

    std::vector<double> bigDirect, bigBare, bigTunnel, bigAbsolute, eachDirect, eachAbsolute, keptDirect,
        keptTunnel;
    QElapsedTimer clock;
    // The first round warms up (the site's body, the sockets' buffers) and is
    // not counted.
    for (int round = -1; round < rounds; ++round) {
        // 50 MB: directly, through a tunnel, as a plain HTTP request, and
        // through the bare relay.
        for (const int way : {0, 1, 2, 3}) {
            clock.start();
            const int fd = way == 3 ? connectTo(bare.port())
                : way == 2          ? connectTo(router.port())
                                    : open(way == 1);
            std::string rest;
            if (way == 2)
                sendAll(fd, "GET http://" + host + "/big HTTP/1.1\r\nHost: " + host + "\r\n" + auth + "\r\n");
            else
                sendAll(fd, "GET /big HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
            const size_t got = readAnswer(fd, rest);
            ::close(fd);
            if (got != BIG) {
                std::fprintf(stderr, "a 50 MB body came short: %zu bytes\n", got);
                return 1;
            }
            if (round >= 0)
                (way == 0       ? bigDirect
                     : way == 1 ? bigTunnel
                     : way == 2 ? bigAbsolute
                                : bigBare)
                    .push_back(clock.nsecsElapsed() / 1e6);
        }

        // 1,000 small requests, each on a connection of its own (plain HTTP).
        std::vector<double> direct, absolute;
        for (int i = 0; i < SMALL_REQUESTS; ++i) {
            for (const bool routed : {false, true}) {
                clock.start();
                const int fd = connectTo(routed ? router.port() : site.port());
                std::string rest;
                sendAll(fd,
                        routed ? "GET http://" + host + "/small HTTP/1.1\r\nHost: " + host + "\r\n" + auth
                                + "\r\n"
                               : "GET /small HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
                readAnswer(fd, rest);
                ::close(fd);
                (routed ? absolute : direct).push_back(clock.nsecsElapsed() / 1e3);
            }
        }
        if (round >= 0) {
            eachDirect.push_back(median(direct));
            eachAbsolute.push_back(median(absolute));
        }

        // 1,000 small requests on one open connection (what the web client's
        // HTTPS and WebSocket traffic does through its tunnels).
        for (const bool routed : {false, true}) {
            const int fd = open(routed);
            std::string rest;
            std::vector<double> times;
            for (int i = 0; i < SMALL_REQUESTS; ++i) {
                clock.start();
                sendAll(fd, "GET /small HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
                readAnswer(fd, rest);
                times.push_back(clock.nsecsElapsed() / 1e3);
            }
            ::close(fd);
            if (round >= 0)
                (routed ? keptTunnel : keptDirect).push_back(median(times));
        }
    }

    // The same 50 MB from the tests' fake server (the toolkit's sockets on
    // this thread, so the client runs on a thread of its own): directly and
    // through the router, as a plain HTTP request and through a tunnel.
    QTemporaryDir served;
    {
        QFile big(served.path() + QStringLiteral("/big"));
        if (!big.open(QIODevice::WriteOnly) || big.write(QByteArray(qsizetype(BIG), 'x')) != qint64(BIG))
            return 1;
    }
    LoopbackServer fake(served.path());
    if (!fake.start())
        return 1;
    const std::string fakeHost = "127.0.0.1:" + std::to_string(fake.port());
    std::vector<double> fakeDirect, fakeAbsolute, fakeTunnel;
    for (int round = -1; round < rounds; ++round) {
        for (const int way : {0, 1, 2}) {
            std::atomic<bool> done {false};
            double elapsed = 0;
            size_t got = 0;
            std::thread client([&] {
                QElapsedTimer timer;
                timer.start();
                std::string rest;
                int fd = connectTo(way == 0 ? fake.port() : router.port());
                if (way == 2) {
                    sendAll(fd,
                            "CONNECT " + fakeHost + " HTTP/1.1\r\nHost: " + fakeHost + "\r\n" + auth
                                + "\r\n");
                    if (readHead(fd, rest).rfind("HTTP/1.1 200", 0) != 0) {
                        ::close(fd);
                        fd = -1;
                    }
                }
                if (fd >= 0) {
                    sendAll(fd,
                            way == 1 ? "GET http://" + fakeHost + "/big HTTP/1.1\r\nHost: " + fakeHost
                                    + "\r\n" + auth + "\r\n"
                                     : "GET /big HTTP/1.1\r\nHost: " + fakeHost + "\r\n\r\n");
                    got = readAnswer(fd, rest);
                    ::close(fd);
                }
                elapsed = timer.nsecsElapsed() / 1e6;
                done = true;
            });
            while (!done)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            client.join();
            if (got != BIG) {
                std::fprintf(stderr, "a 50 MB body from the fake server came short: %zu bytes\n", got);
                return 1;
            }
            if (round >= 0)
                (way == 0 ? fakeDirect : way == 1 ? fakeAbsolute : fakeTunnel).push_back(elapsed);
        }
    }

    // Idle: ten open tunnels, nothing sent for five seconds.
    std::vector<int> idle;
    for (int i = 0; i < 10; ++i)
        idle.push_back(open(true));
    // The connections of the runs above are gone by then.
    ::sleep(1);
    const double cpuBefore = cpuSeconds();
    ::sleep(5);
    const double idleCpu = cpuSeconds() - cpuBefore;
    for (const int fd : idle)
        ::close(fd);

    std::printf(
        "50 MB body, median of %d: direct %.1f ms, tunnel %.1f ms (%.2fx), plain HTTP %.1f ms (%.2fx)\n",
        rounds, median(bigDirect), median(bigTunnel), median(bigTunnel) / median(bigDirect),
        median(bigAbsolute), median(bigAbsolute) / median(bigDirect));
    std::printf("50 MB body through a bare relay (the floor for any relay), median: %.1f ms (%.2fx)\n",
                median(bigBare), median(bigBare) / median(bigDirect));
    std::printf("50 MB body from the tests' fake server, median of %d: direct %.1f ms, plain HTTP %.1f ms "
                "(%.2fx), tunnel %.1f ms (%.2fx)\n",
                rounds, median(fakeDirect), median(fakeAbsolute), median(fakeAbsolute) / median(fakeDirect),
                median(fakeTunnel), median(fakeTunnel) / median(fakeDirect));
    std::printf("small request, own connection, median: direct %.0f us, router %.0f us (+%.3f ms)\n",
                median(eachDirect), median(eachAbsolute), (median(eachAbsolute) - median(eachDirect)) / 1e3);
    std::printf("small request, open connection, median: direct %.0f us, tunnel %.0f us (+%.3f ms)\n",
                median(keptDirect), median(keptTunnel), (median(keptTunnel) - median(keptDirect)) / 1e3);
    std::printf("idle, 10 open tunnels, 5 s: %.1f ms of CPU\n", idleCpu * 1e3);
    std::printf("flood of refused pipelined requests, 10 s: %.0f MB sent over %d connections; process "
                "%.1f MB before, peak %.1f MB (+%.1f MB)\n",
                double(floodBytes) / 1e6, floodConnections, floodBefore / 1024.0, floodPeak / 1024.0,
                (floodPeak - floodBefore) / 1024.0);
    return 0;
}
