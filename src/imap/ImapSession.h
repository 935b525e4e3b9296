#pragma once
// A read-only IMAP session over libetpan: log in, EXAMINE a folder, list
// the UIDs above a mark and fetch messages with BODY.PEEK[]. Nothing is
// ever sent that changes the server (no SELECT, STORE, EXPUNGE or APPEND),
// so the mailbox's flags and messages stay as the user left them.
#include "imap/ImapSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

struct mailimap;

enum class TImapFailure {
    None,
    PlainLogin,     // a password would cross an unencrypted connection to another machine
    ConnectFailed,
    NoStartTls,
    Certificate,    // the chain or the host name did not check out
    LoginRefused,
    NoFolder,
    Dropped,        // the connection broke or stood still past the timeout
    Protocol,
};
QString ImapFailureText(TImapFailure failure);

struct TImapFolderStatus {
    quint32 uidValidity = 0;
    quint32 uidNext = 0;
    quint32 exists = 0;
};

struct TImapMessageRef {
    quint32 uid = 0;
    quint32 size = 0;  // RFC822.SIZE, for cutting fetches into batches
};

class TImapSession {
public:
    explicit TImapSession(TImapSettings settings);
    ~TImapSession();  // logs out when still connected
    TImapSession(const TImapSession&) = delete;
    TImapSession& operator=(const TImapSession&) = delete;

    // Connects (TLS as the settings say, the certificate checked) and logs in.
    bool open();
    // EXAMINE: the folder opened read-only.
    bool examine(const QString& folder, TImapFolderStatus* status);
    // The messages of the examined folder with a UID above uid, in UID order
    // (not for an empty folder, where "n:*" names no message).
    bool listAbove(quint32 uid, QList<TImapMessageRef>* messages);
    // Fetches the messages' whole bytes (BODY.PEEK[], so \Seen is not set)
    // and hands them on in UID order. A UID the server no longer has is
    // left out.
    using TEach = std::function<void(quint32 uid, const QByteArray& bytes)>;
    bool fetch(const QList<quint32>& uids, const TEach& each);
    void close();

    TImapFailure failure() const { return FFailure; }
    // The cause in words, with the server's or the library's detail.
    const QString& error() const { return FError; }

private:
    bool fail(TImapFailure failure, const QString& detail);
    bool failCall(int code, TImapFailure otherwise);
    QString serverText() const;
    bool startTls();

    TImapSettings FSettings;
    mailimap* FImap = nullptr;
    TImapFailure FFailure = TImapFailure::None;
    QString FError;
};
