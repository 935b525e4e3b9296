#pragma once
// Telling a lost server connection and a refused login from other failures,
// by the Firebird status codes rather than by the driver's message text.
#include "store/StoreLogin.h"
#include "store/StoreTarget.h"

#include <QList>

class QSqlDatabase;
class QString;

// Asks the engine whether the attachment still answers. False when it is
// closed, or the network or the server dropped it (a restart, a shutdown, a
// cut cable, the attachment deleted from MON$ATTACHMENTS).
bool ConnectionAnswers(QSqlDatabase& db);

// True when one of the status codes says the connection or the database went
// away: network read/write errors, lost connection, shutdown.
bool IsConnectionLost(const QList<long>& codes);

// Attaches with login on target and detaches at once; the status codes of a
// failure (empty on success). The driver reports only its text, and whether
// the server refused the login or was not there needs the code.
// connectTimeoutSeconds > 0 bounds the wait for the server's answer.
QList<long> ProbeAttach(const TConnectionTarget& target, const TStoreLogin& login, int connectTimeoutSeconds = 0,
                        QString* engineText = nullptr);
// The codes of a server that could not be reached or did not answer (as
// against one that answered with a refusal).
bool IsServerSilent(const QList<long>& codes);
bool IsLoginRefused(const QList<long>& codes);
