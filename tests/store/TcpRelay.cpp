/*
 * Relays TCP connections from a loopback port to another port on the same machine. start() binds
 * the port and starts a thread running serve(), which accepts clients, connects each one to the
 * upstream port and copies bytes both ways until one side ends. stop() ends the thread first and
 * then closes the remaining connections, because FPairs is the thread's to change until the join.
 */
#include "TcpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
sockaddr_in Loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

bool WriteAll(int fd, const char* p, ssize_t n)
{
    while (n > 0) {
        // send() may take fewer bytes than asked, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE, which by default would kill the test process.
        const ssize_t w = ::send(fd, p, static_cast<size_t>(n), MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= w;
    }
    return true;
}
} // namespace

TTcpRelay::TTcpRelay(int upstreamPort) : FUpstream(upstreamPort) {}

TTcpRelay::~TTcpRelay()
{
    stop();
}

bool TTcpRelay::start()
{
    if (FRunning) return true;
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = Loopback(FPort);
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FListen, 16) != 0) {
        ::close(FListen);
        FListen = -1;
        return false;
    }
    socklen_t len = sizeof a;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
    // The port actually bound is kept, so a start() after stop() listens on the same one.
    FPort = ntohs(a.sin_port);
    FRunning = true;
    FThread = std::thread([this] { serve(); });
    return true;
}

void TTcpRelay::stop()
{
    if (!FRunning) return;
    FRunning = false;
    FThread.join();
    for (auto [client, upstream] : FPairs) {
        ::close(client);
        ::close(upstream);
    }
    FPairs.clear();
    ::close(FListen);
    FListen = -1;
}

void TTcpRelay::serve()
{
    char buf[65536];
    while (FRunning) {
        std::vector<pollfd> fds{{FListen, POLLIN, 0}};
        for (auto [client, upstream] : FPairs) {
            fds.push_back({client, POLLIN, 0});
            fds.push_back({upstream, POLLIN, 0});
        }
        // The 50 ms limit also bounds how long an idle loop takes to see that stop() has cleared
        // FRunning.
        if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            const int client = ::accept(FListen, nullptr, nullptr);
            const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = Loopback(FUpstream);
            if (client >= 0 && ::connect(upstream, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                FPairs.push_back({client, upstream});
            } else {
                if (client >= 0) ::close(client);
                ::close(upstream);
            }
        }
        // fds holds the listener plus two entries per pair. With two pairs polled it has five, and
        // (5 - 1) / 2 gives 2 even when the accept above has just added a third pair to FPairs.
        const size_t polled = (fds.size() - 1) / 2;
        std::vector<std::pair<int, int>> alive;
        for (size_t i = 0; i < polled; ++i) {
            auto [client, upstream] = FPairs[i];
            bool ok = true;
            for (int side = 0; side < 2 && ok; ++side) {
                const pollfd& p = fds[i * 2 + 1 + side];
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = ::recv(p.fd, buf, sizeof buf, 0);
                // recv() gives 0 when the peer has closed and a negative value on error; either
                // one drops both ends of the pair.
                ok = n > 0 && WriteAll(side == 0 ? upstream : client, buf, n);
            }
            if (ok) alive.push_back({client, upstream});
            else {
                ::close(client);
                ::close(upstream);
            }
        }
        // A connection accepted in this round is polled from the next one.
        for (size_t i = polled; i < FPairs.size(); ++i) alive.push_back(FPairs[i]);
        FPairs = std::move(alive);
    }
}
