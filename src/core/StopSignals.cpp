#include "core/StopSignals.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {
std::atomic<int> gScopes{0};
std::atomic<bool> gStopRequested{false};
constexpr int kSignals[2] = {SIGINT, SIGTERM};
struct sigaction gBeforeScope[2];

void OnStopSignal(int sig)
{
    if (gScopes.load() > 0 && !gStopRequested.exchange(true)) {
        static const char note[] = "quillbox-cli: stopping after the current step (again to end at once)\n";
        (void)!write(STDERR_FILENO, note, sizeof note - 1);
        return;
    }
    _exit(128 + sig);
}

void Install(struct sigaction* previous)
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &action, previous ? &previous[i] : nullptr);
}
} // namespace

void InstallStopSignals()
{
    Install(nullptr);
}

bool StopRequested()
{
    return gStopRequested.load();
}

// The database client adds handlers of its own once it is loaded (they
// shut the engine down, so a commit after the signal would fail); while a
// command stops between steps, ours stand alone.
TStopScope::TStopScope()
{
    if (gScopes.fetch_add(1) == 0) Install(gBeforeScope);
}

TStopScope::~TStopScope()
{
    if (gScopes.fetch_sub(1) == 1)
        for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &gBeforeScope[i], nullptr);
}
