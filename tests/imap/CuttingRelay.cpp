/*
 * Relays a single TCP connection between a client and a server on loopback, and closes both
 * sockets once the server has sent the agreed number of bytes. start() binds and listens before it
 * starts the thread, so port() is valid once it has returned true. The thread runs serve() for one
 * connection, and the destructor ends it through an atomic flag that the polls notice within about
 * 100 ms.
 */
#include "CuttingRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QtGlobal>

TCuttingRelay::TCuttingRelay(int upstreamPort, long long cutAfterBytes) : FUpstream(upstreamPort), FCutAfter(cutAfterBytes) {}

TCuttingRelay::~TCuttingRelay()
{
    FStop = true;
    // The thread must end before FListen is closed, because serve() still polls and accepts on it.
    if (FThread.joinable()) FThread.join();
    if (FListen >= 0) ::close(FListen);
}

bool TCuttingRelay::start()
{
    FListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(FListen, 1) != 0
        || getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return false;
    FPort = ntohs(a.sin_port);
    FThread = std::thread([this] { serve(); });
    return true;
}

void TCuttingRelay::serve()
{
    pollfd l{FListen, POLLIN, 0};
    while (!FStop && poll(&l, 1, 100) <= 0) {}
    if (FStop) return;
    const int client = accept(FListen, nullptr, nullptr);
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(FUpstream));
    if (client < 0 || connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (client >= 0) ::close(client);
        ::close(server);
        return;
    }
    long long fromServer = 0;
    char buffer[4096];
    while (!FStop) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(p, 2, 100) <= 0) continue;
        if (p[0].revents) {
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0 || write(server, buffer, size_t(n)) != n) break;
        }
        if (p[1].revents) {
            // Reads never go past the limit: with 10000 bytes allowed, full reads of 4096 and 4096
            // leave room for 1808, so the client never gets byte 10001.
            const size_t room = size_t(qMin<long long>(sizeof buffer, FCutAfter - fromServer));
            const ssize_t n = room > 0 ? read(server, buffer, room) : 0;
            if (n <= 0 || write(client, buffer, size_t(n)) != n) break;
            fromServer += n;
            if (fromServer >= FCutAfter) {
                FCut = true;
                break;
            }
        }
    }
    ::close(client);
    ::close(server);
}
