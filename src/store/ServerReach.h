#pragma once
// A server that accepts the connection and never answers holds an attach
// for the client library's own limit (three minutes), and the driver's
// attach can be neither bounded nor stopped. So a server store is first
// reached by an attach of our own with a connect timeout, on a worker
// thread, while the caller's thread keeps running (Dialogs::waitFor: the
// window shows a box that can be stopped). Only a server that answered is
// attached through the driver.
#include "store/StoreLogin.h"
#include "store/StoreTarget.h"

#include <QList>
#include <QString>
#include <stdexcept>

class Dialogs;
class TIniFile;

constexpr int kDefaultConnectTimeout = 10;  // seconds

// [MailDB] ConnectTimeout: seconds, 1 to 600; the default when unset or
// not a number in that range.
int ConnectTimeoutSetting(const TIniFile& ini);

enum class TServerReach {
    Answered,  // the server answered, whatever it said (a refused login included)
    Silent,    // no answer within the timeout, or no connection at all
    Stopped,   // the user stopped the wait
};

struct TServerReachResult {
    TServerReach reach = TServerReach::Silent;
    QString why;         // for Silent and Stopped: what the user is told
    QList<long> codes;   // of the probe's own attach: empty when it succeeded
    QString engineText;  // and the engine's text of its failure
};

// Embedded targets are answered at once: there is no peer to wait for.
// With dialogs the wait runs through Dialogs::waitFor; without (a worker
// thread, which shows no box) on the calling thread.
TServerReachResult ReachServer(const TConnectionTarget& target, const TStoreLogin& login, int timeoutSeconds,
                               Dialogs* dialogs);

// What an attach throws for a server that was not reached: trying again at
// once would only wait as long again.
class TServerSilentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
