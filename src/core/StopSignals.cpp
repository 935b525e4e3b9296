#include "core/StopSignals.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {
std::atomic<int> gScopes{0};
std::atomic<bool> gStopRequested{false};

void OnStopSignal(int sig)
{
    if (gScopes.load() > 0 && !gStopRequested.exchange(true)) {
        static const char note[] = "quillbox-cli: stopping after the current step (again to end at once)\n";
        (void)!write(STDERR_FILENO, note, sizeof note - 1);
        return;
    }
    _exit(128 + sig);
}
} // namespace

void InstallStopSignals()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested()
{
    return gStopRequested.load();
}

TStopScope::TStopScope()
{
    ++gScopes;
}

TStopScope::~TStopScope()
{
    --gScopes;
}
