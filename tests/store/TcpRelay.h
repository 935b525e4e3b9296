#pragma once
// A TCP relay of the test's own between the client and the test server:
// stopping it drops every connection through it as a cut network or a
// restarted server does, and starting it again on the same port brings the
// "server" back, without touching the shared server itself.
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

class TTcpRelay {
public:
    explicit TTcpRelay(int upstreamPort);
    ~TTcpRelay();
    // Listens on 127.0.0.1 (the same port after the first start).
    bool start();
    // Closes the listener and every relayed connection.
    void stop();
    int port() const { return FPort; }

private:
    void serve();
    int FUpstream;
    int FPort = 0;
    int FListen = -1;
    std::atomic<bool> FRunning{false};
    std::thread FThread;
    std::vector<std::pair<int, int>> FPairs;  // client, upstream; the relay thread's own
};
