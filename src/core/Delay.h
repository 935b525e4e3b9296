#pragma once
#include <cstdint>

// Waits the given milliseconds while the event loop keeps running, so that
// the window paints and timers, process-end events and clicks are handled.
// Callers that wait for something re-test their flags after each Delay.
void Delay(std::uint32_t ms);

// Set when the one awaited child process (gpg, gfix, the mailer) has ended.
// The command that starts it clears it and waits with Delay until it is set;
// only one child process is awaited at a time.
inline bool TerminateState = false;
