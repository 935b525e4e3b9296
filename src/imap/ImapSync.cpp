/*
 * Brings new messages of each folder from the server into the archive intake and remembers how far
 * it got. syncFolder compares the stored state with the server's UIDVALIDITY, lists the UIDs above
 * the mark and fetches them in batches, queueing each one in FPending before the intake sees it.
 * The intake's reports come back through onReport and take entries off that queue, which moves the
 * folder's mark. Marks are written after each batch and once more in finish, which has to run
 * last.
 */
#include "imap/ImapSync.h"

#include "imap/ImapSyncState.h"
#include "store/SyncStateSchema.h"

QString ImapMessageName(const QString& folder, quint32 uid)
{
    return folder + QStringLiteral(";UID=") + QString::number(uid);
}

TImapSync::TImapSync(TDm_Ldb& store, TImapSession& session, const QString& account, TArchiveIntake::Reporter reporter)
    : FStore(store), FSession(session), FAccount(account), FReporter(std::move(reporter))
{
}

TImapSync::~TImapSync() = default;

TArchiveIntake::Reporter TImapSync::onReport()
{
    // The reporter holds this object's address, so the sync must outlive every report the intake
    // makes.
    return [this](const TArchiveIntake::TResult& r) { reported(r); };
}

void TImapSync::reported(const TArchiveIntake::TResult& result)
{
    if (!FPending.empty()) {
        // Reports carry no UID here, so they are matched by order alone: the intake must report
        // once per message, in the order of the add calls. With UIDs 5, 6 and 7 and a store
        // failure on 6, the mark stays at 5 even when 7 is stored.
        auto [mark, uid] = FPending.front();
        FPending.pop_front();
        // A message the database did not take may be taken next time: the
        // mark stays below it. Any other outcome is final for that UID (a
        // message refused for itself would be refused again).
        if (result.storeFailed) mark->held = true;
        if (!mark->held) mark->decided = uid;
    }
    if (FReporter) FReporter(result);
}

bool TImapSync::writeMark(TFolderMark& mark, QString* error)
{
    if (mark.decided == mark.written) return true;
    if (!WriteImapFolderState(FStore, FAccount, mark.folder, mark.uidValidity, mark.decided, error)) return false;
    // Updated only after a successful write, so a failed one is tried again at the next call.
    mark.written = mark.decided;
    return true;
}

bool TImapSync::syncFolder(const QString& folder)
{
    FFolders.append(TFolderReport{});
    TFolderReport& report = FFolders.last();
    report.folder = folder;
    auto failed = [&](const QString& why) {
        report.error = why;
        return false;
    };
    if (folder.size() > SyncStateWidths::Folder)
        return failed(QStringLiteral("フォルダ名が長すぎます（%1 文字まで）").arg(SyncStateWidths::Folder));

    TImapFolderStatus status;
    if (!FSession.examine(folder, &status)) return failed(FSession.error());
    report.uidValidity = status.uidValidity;

    TImapFolderState state;
    QString error;
    if (!ReadImapFolderState(FStore, FAccount, folder, &state, &error)) return failed(error);
    const bool same = state.known && state.uidValidity == status.uidValidity;
    report.restarted = state.known && !same;
    // Marks are held by pointer because FPending refers to them across folders; growing the vector
    // must not move them.
    FMarks.push_back(std::make_unique<TFolderMark>());
    TFolderMark& mark = *FMarks.back();
    mark.folder = folder;
    mark.uidValidity = status.uidValidity;
    // UIDs mean nothing under another UIDVALIDITY, so a changed one starts at 0 again. As 0
    // differs from UINT32_MAX, the write below then happens even before any message is decided.
    mark.decided = same ? state.highestUid : 0;
    mark.written = same ? state.highestUid : UINT32_MAX;  // a new or changed validity is written at once
    if (!writeMark(mark, &error)) return failed(error);
    report.highestUid = mark.decided;

    QList<TImapMessageRef> refs;
    if (status.exists > 0 && !FSession.listAbove(mark.decided, &refs)) return failed(FSession.error());
    report.newMessages = int(refs.size());

    for (qsizetype i = 0; i < refs.size();) {
        QList<quint32> batch;
        qint64 bytes = 0;
        // The first message always enters the batch, so one above the byte limit goes alone
        // instead of stalling the loop. With a limit of 32 MiB, sizes of 20, 10 and 5 MiB give a
        // batch of two and a batch of one.
        for (; i < refs.size() && batch.size() < FBatchMessages && (batch.isEmpty() || bytes + refs[i].size <= FBatchBytes); ++i) {
            batch.append(refs[i].uid);
            bytes += refs[i].size;
        }
        // i already stands past this batch, so its size is taken off: 1200 messages in batches of
        // 500 report 0, 500 and 1000, then 1200 after the loop.
        if (FProgress) FProgress(folder, int(i - batch.size()), int(refs.size()));
        const bool fetched = FSession.fetch(batch, [&](quint32 uid, const QByteArray& message) {
            // Queued before add, so that a report made during the call finds its entry.
            FPending.emplace_back(&mark, uid);
            FIntake->add(ImapMessageName(folder, uid), message);
        });
        // What the intake has committed so far is safe to remember now.
        if (!writeMark(mark, &error)) return failed(error);
        report.highestUid = mark.decided;
        // Looked at only after the mark is written, so a fetch that breaks off keeps what was
        // decided before it.
        if (!fetched) return failed(FSession.error());
    }
    if (FProgress) FProgress(folder, int(refs.size()), int(refs.size()));
    return true;
}

bool TImapSync::finish(QString* error)
{
    QString why;
    // Comes before the marks because reports made during this commit still move them.
    bool ok = !FIntake || FIntake->finish(&why);
    for (const auto& mark : FMarks) {
        QString markError;
        // writeMark stands first in the condition so that every folder's mark is tried even after
        // an earlier failure; only the first reason is kept.
        if (!writeMark(*mark, &markError) && ok) {
            ok = false;
            why = markError;
        }
        for (TFolderReport& r : FFolders)
            if (r.folder == mark->folder) r.highestUid = mark->decided;
    }
    if (!ok && error) *error = why;
    return ok;
}
