/*
 * Turns a process signal into a Qt signal through a socket pair: the handler writes a byte to end
 * 0, and the notifier on end 1 reads it in the event loop and emits closeRequested.
 */
#include "app/SignalClose.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int gSignalFds[2] = {-1, -1};

void OnSignal(int)
{
    // Only async-signal-safe work here: wake the event loop.
    const char one = 1;
    [[maybe_unused]] ssize_t n = ::write(gSignalFds[0], &one, 1);
}
} // namespace

TSignalClose::TSignalClose(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalFds) != 0) return;
    FNotifier = new QSocketNotifier(gSignalFds[1], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(gSignalFds[1], &c, 1);
        emit closeRequested();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    // Installed last, once both ends exist; after a failed socketpair the signals keep their
    // previous handling.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}
