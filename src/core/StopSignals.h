#pragma once
// SIGINT and SIGTERM end quillbox-cli at once, wherever it waits: the
// database client's own handlers would otherwise hold a signal while an
// attach waits for a server, and a command-line program that Ctrl+C does
// not end is a hung one. Ending at once is safe for the store: what is
// committed stays, and a kill leaves a valid file (the kill tests).
//
// A long command that can stop cleanly between two steps (an import that
// commits what it has) takes the first signal instead, while a TStopScope
// lives, and asks StopRequested() between steps; a second signal ends the
// process all the same. Within the scope no other handler (the database
// client's, which shuts the engine down) sees the signal.

// Installs the handlers; again after the database client installed its own.
void InstallStopSignals();

// True once a signal came while a TStopScope was alive.
bool StopRequested();

class TStopScope {
public:
    TStopScope();
    ~TStopScope();
    TStopScope(const TStopScope&) = delete;
    TStopScope& operator=(const TStopScope&) = delete;
};
