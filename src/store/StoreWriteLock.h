#pragma once
// How long a writer waits for a row another client holds, and what the user
// is told when that wait runs out.
#include "store/fb/FbError.h"

#include <QString>

class TIniFile;

constexpr int kDefaultLockTimeout = 10;  // seconds

// [MailDB] LockTimeout: seconds, 1 to 3600; the default when unset or not
// a number in that range.
int LockTimeoutSetting(const TIniFile& ini);

// Another transaction held the row and the wait for it ended: the time
// ran out, or the engine reports the concurrent update it waited for.
bool IsLockTimeout(const TFbError& error);
// What the user is told then, in the program's words.
QString LockWaitText(int lockTimeoutSeconds);

// The text of a failed write: for a lock wait that ran out, the program's
// own words with the engine's below them; otherwise the engine's text.
// Never empty.
QString WriteErrorText(const TFbError& error, int lockTimeoutSeconds);
