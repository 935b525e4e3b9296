#pragma once
// The embedded database engine keeps its lock tables in FIREBIRD_LOCK, by
// default /tmp/firebird. The Firebird server package makes that folder the
// firebird group's alone, so no ordinary user could open a store. Each user
// gets a lock folder of his own instead (docs/developer-engine-lock.md says
// why one file still has one writer).
#include <QString>

// Sets FIREBIRD_LOCK to the user's private runtime folder + "/firebird"
// (made 0700, its owner and mode checked), unless the user has set it
// already. Call it before the client library is first used, while the
// program has one thread. Returns the folder in effect.
QString UseOwnEngineLockFolder();
// The folder the engine uses: FIREBIRD_LOCK, or its default.
QString EngineLockFolder();
