#pragma once
// One TCP connection relayed to a server on loopback, cut (both sockets
// closed) once the server has sent a given number of bytes: the network
// dropping in the middle of a fetch.
#include <atomic>
#include <thread>

class TCuttingRelay {
public:
    TCuttingRelay(int upstreamPort, long long cutAfterBytes);
    ~TCuttingRelay();
    bool start();  // listens on 127.0.0.1
    int port() const { return FPort; }
    bool cut() const { return FCut; }

private:
    void serve();
    int FUpstream;
    long long FCutAfter;
    int FPort = 0;
    int FListen = -1;
    std::atomic<bool> FCut{false};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
