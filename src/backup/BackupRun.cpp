#include "backup/BackupRun.h"

#include "backup/SafeCopy.h"
#include "core/WorkingFolders.h"

#include <QFileInfo>

namespace {

// Ends the backup lock however the copy goes.
class TBackupLock {
public:
    explicit TBackupLock(ILiveDatabase* db) : FDb(db) {}
    ~TBackupLock() { end(nullptr); }
    bool begin(QString* reason)
    {
        FHeld = FDb->beginBackup(reason);
        return FHeld;
    }
    bool end(QString* reason)
    {
        if (!FHeld) return true;
        FHeld = false;
        QString ignored;
        return FDb->endBackup(reason ? reason : &ignored);
    }

private:
    ILiveDatabase* FDb;
    bool FHeld = false;
};

TBackupResult Failed(TBackupResult r, const QString& reason)
{
    r.outcome = TBackupOutcome::Failed;
    r.reason = reason;
    return r;
}

} // namespace

TBackupResult BackupFile(const QString& sourcePath, const QString& entry, const QString& destFolder,
                         const TBackupNaming& naming, const TOverwriteQuestion& overwrite, ILiveDatabase* live)
{
    TBackupResult r;
    r.entry = entry;
    // Anything else that is not a folder is refused by the copy, with its reason.
    const QFileInfo source(sourcePath);
    if (!source.exists() || source.isDir()) {
        r.outcome = TBackupOutcome::Missing;
        r.reason = QStringLiteral("ファイルがありません");
        return r;
    }
    const std::optional<QString> name = BackupFileName(entry, naming);
    if (!name) {
        r.outcome = TBackupOutcome::Skipped;
        r.reason = QStringLiteral("識別文字で始まる名前です");
        return r;
    }
    r.newName = *name;
    r.target = PathJoin(destFolder, *name);

    // The question comes before the copy; a file that appears meanwhile is
    // still not replaced without it.
    bool replace = false;
    if (QFileInfo::exists(r.target)) {
        if (!overwrite || !overwrite(r.target)) {
            r.outcome = TBackupOutcome::Declined;
            r.reason = QStringLiteral("同じ名前のファイルがあります");
            return r;
        }
        replace = true;
    }

    TSafeCopy copy(sourcePath, r.target);
    const bool isLive = live && live->holds(sourcePath);
    {
        TBackupLock lock(isLive ? live : nullptr);
        QString reason;
        if (isLive && !lock.begin(&reason))
            return Failed(r, QStringLiteral("データベースをバックアップ状態にできません (%1)").arg(reason));
        if (!copy.copy()) return Failed(r, copy.reason());
        if (!lock.end(&reason))
            return Failed(r, QStringLiteral("データベースのバックアップ状態を終了できません (%1)").arg(reason));
    }
    QString reason;
    if (isLive && !live->fixUpCopy(copy.tempPath(), &reason))
        return Failed(r, QStringLiteral("コピーしたデータベースを開ける形にできません (%1)").arg(reason));
    if (!copy.commit(replace)) return Failed(r, copy.reason());
    r.outcome = TBackupOutcome::Copied;
    return r;
}

QString ProgressText(int position, int count)
{
    return QStringLiteral("【%1/%2件】　処理しました").arg(position).arg(count);
}

QList<TBackupResult> RunBackup(QStringList& before, QStringList& after, const QString& sourceFolder,
                               const QString& destFolder, const TBackupNaming& naming,
                               const TOverwriteQuestion& overwrite, ILiveDatabase* live,
                               const std::function<void(int, int, const TBackupResult&)>& progress)
{
    QList<TBackupResult> results;
    const int count = before.size();
    int i = 0;
    for (int p = 1; p <= count && i < before.size(); ++p) {
        const QString entry = before.at(i);
        TBackupResult r = BackupFile(PathJoin(sourceFolder, entry.trimmed()), entry, destFolder, naming, overwrite, live);
        if (r.outcome == TBackupOutcome::Copied) {
            before.removeAt(i);
            after.append(r.newName);
        } else {
            ++i;
        }
        results.append(r);
        // A missing source passes its position without a progress text.
        if (progress && r.outcome != TBackupOutcome::Missing) progress(p, count, r);
    }
    return results;
}

QString RunSummary(int count, const QList<TBackupResult>& results)
{
    int last = 0;
    for (int p = 1; p <= results.size(); ++p)
        if (results.at(p - 1).outcome != TBackupOutcome::Missing) last = p;
    QString text = last > 0 ? ProgressText(last, count) : QString();
    for (const TBackupResult& r : results) {
        if (r.outcome != TBackupOutcome::Failed) continue;
        if (!text.isEmpty()) text += QStringLiteral("　");
        text += QStringLiteral("%1: %2").arg(r.entry, r.reason);
        break;
    }
    return text;
}
