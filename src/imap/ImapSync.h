#pragma once
// One sync of an account's folders into the store. Each folder is opened
// with EXAMINE; when its UIDVALIDITY is the one remembered, only UIDs above
// the remembered highest are fetched, otherwise the folder is read from the
// start (the intake's duplicate rule keeps what is stored from being
// stored twice). Messages go to the archive intake in UID order, and the
// remembered highest UID moves only over messages the intake has reported
// as decided by a commit, so a run cut off anywhere continues where the
// store is and stores nothing twice. Messages deleted on the server stay
// in the store: nothing here removes a row.
#include "archive/ArchiveIntake.h"
#include "imap/ImapSession.h"

#include <QList>
#include <deque>

class TImapSync {
public:
    struct TFolderReport {
        QString folder;
        quint32 uidValidity = 0;
        bool restarted = false;   // the UIDVALIDITY had changed: read from the start
        int newMessages = 0;      // UIDs above the mark the server listed
        quint32 highestUid = 0;   // the mark written at the end
        QString error;            // empty when the folder was read through
    };
    // Told before each batch is fetched: the folder, messages handed on so
    // far and the count to hand on.
    using Progress = std::function<void(const QString& folder, int done, int total)>;

    TImapSync(TDm_Ldb& store, TImapSession& session, const QString& account, TArchiveIntake::Reporter reporter);
    ~TImapSync();
    TImapSync(const TImapSync&) = delete;
    TImapSync& operator=(const TImapSync&) = delete;

    // The intake the messages go to; made by the caller with onReport() as
    // its reporter, before the first folder.
    void setIntake(TArchiveIntake* intake) { FIntake = intake; }
    TArchiveIntake::Reporter onReport();
    void setProgress(Progress progress) { FProgress = std::move(progress); }

    // Reads one folder through. False when the server, the connection or
    // the sync state failed (the reason in the folder's report).
    bool syncFolder(const QString& folder);
    // Commits the intake and writes every folder's mark. False with the
    // first reason when a commit or a mark failed.
    bool finish(QString* error);

    const QList<TFolderReport>& folders() const { return FFolders; }
    // A fetch is cut into batches of at most this many messages and bytes
    // (a batch is held in memory whole).
    static constexpr int kBatchMessages = 500;
    static constexpr qint64 kBatchBytes = 32 * 1024 * 1024;
    void setBatchLimits(int messages, qint64 bytes)
    {
        FBatchMessages = qMax(1, messages);
        FBatchBytes = qMax<qint64>(1, bytes);
    }

private:
    struct TFolderMark {
        QString folder;
        quint32 uidValidity = 0;
        quint32 decided = 0;  // every UID up to here is decided
        quint32 written = 0;  // the mark in the store
        bool held = false;    // a store failure: the mark stays below it
    };
    void reported(const TArchiveIntake::TResult& result);
    bool writeMark(TFolderMark& mark, QString* error);

    TDm_Ldb& FStore;
    TImapSession& FSession;
    QString FAccount;
    TArchiveIntake::Reporter FReporter;
    TArchiveIntake* FIntake = nullptr;
    Progress FProgress;
    int FBatchMessages = kBatchMessages;
    qint64 FBatchBytes = kBatchBytes;
    QList<TFolderReport> FFolders;
    std::vector<std::unique_ptr<TFolderMark>> FMarks;
    // The messages handed to the intake and not reported yet, in order.
    std::deque<std::pair<TFolderMark*, quint32>> FPending;
};

// What names a message in report lines: "FOLDER;UID=42" (as in an IMAP URL).
QString ImapMessageName(const QString& folder, quint32 uid);
