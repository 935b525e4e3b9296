/*
 * Carries a backup run from a list of files to finished copies, with the list of TBackupResult as
 * the state its stages share. PlanBackup fills the list and settles the refusals, AskOverwrites
 * decides about names already taken, and CopyPlanned copies what is still Pending, so they run in
 * that order, after prepare on the live database. Ordinary files are written one by one and then
 * settled and named as a group, while the live database's file is settled at once inside its
 * backup lock's own path. BackupFile and RunBackup chain these stages, and RunBackup also keeps
 * its two name lists in step as results are reported.
 */
#include "backup/BackupRun.h"

#include "backup/SafeCopy.h"
#include "core/WorkingFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A group waits for the disk once; it closes at this many files or bytes,
// so that a long run shows its progress and holds few files open.
constexpr int kGroupFiles = 256;
// 256 MiB. The sum is tested after a file is added, so one large file can take a group past this
// and closes it at once.
constexpr qint64 kGroupBytes = 256LL << 20;
// Counts the calling thread too, so at most seven extra threads are started.
constexpr int kSettleThreads = 8;

const QString kNoDestinationText = QStringLiteral("コピー先のフォルダーが指定されていません");

// Device and inode together identify a file whatever path leads to it. The inode number alone can
// repeat on another file system.
struct TFileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const TFileId& o) const { return dev == o.dev && ino == o.ino; }
};
// QSet finds this overload by the argument's type. It must hash just the fields that operator==
// compares, or equal ids could be missed.
size_t qHash(const TFileId& id, size_t seed = 0) { return qHashMulti(seed, quint64(id.dev), quint64(id.ino)); }

// The file a path reaches, and the link itself when it is one.
QList<TFileId> FileIds(const QString& path)
{
    QList<TFileId> ids;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // stat follows links and lstat does not: a plain file gives one id, a link to a file gives
    // two, a dangling link gives only its own, and a free name gives none.
    if (::stat(native.constData(), &st) == 0) ids.append({st.st_dev, st.st_ino});
    if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode)) ids.append({st.st_dev, st.st_ino});
    return ids;
}

// True when a program holds a lock on the file: a Firebird engine holds
// one on every database it has open.
bool LockedByAnother(const QString& path)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer. A file that cannot be
    // opened, a missing one included, counts as not locked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool locked = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // The lock is tried without waiting. A shared or exclusive flock held through another open
        // of the file makes it fail with EWOULDBLOCK; other errors do not count as a lock.
        locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!locked) ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return locked;
}

// Why nothing may be written under target, or empty.
QString ProtectedTarget(const QString& target, const QSet<TFileId>& sources, ILiveDatabase* live)
{
    // A target that does not exist yet has no ids and no lock, so a new name passes the two tests
    // below this one.
    if (live && live->holds(target)) return QStringLiteral("コピー先は開いているデータベースファイルです（上書きしません）");
    for (const TFileId& id : FileIds(target))
        if (sources.contains(id)) return QStringLiteral("コピー先はこの実行のコピー元のファイルです（上書きしません）");
    if (LockedByAnother(target)) return QStringLiteral("コピー先は使用中のデータベースファイルです（上書きしません）");
    return {};
}

// Ends the backup lock however the copy goes.
class TBackupLock {
public:
    explicit TBackupLock(ILiveDatabase* db) : FDb(db) {}
    ~TBackupLock() { end(nullptr); }
    bool begin(QString* reason, QString* note)
    {
        FHeld = FDb->beginBackup(reason, note);
        return FHeld;
    }
    bool end(QString* reason)
    {
        // Without a successful begin there is nothing to end. FHeld is cleared before endBackup is
        // called, so the destructor does not call it a second time, even when the first call
        // failed.
        if (!FHeld) return true;
        FHeld = false;
        // The destructor passes null for the reason, and this stand-by string gives endBackup a
        // valid pointer all the same.
        QString ignored;
        return FDb->endBackup(reason ? reason : &ignored);
    }

private:
    ILiveDatabase* FDb;
    bool FHeld = false;
};

void Fail(TBackupResult& r, const QString& reason)
{
    r.outcome = TBackupOutcome::Failed;
    r.reason = reason;
}

// One file of a group: its copy, and whether it has waited for the disk.
struct TGroupFile {
    int index = 0;
    std::unique_ptr<TSafeCopy> copy;
    bool settled = false;
};

// The live database's file: copied inside the lock, then checked and
// fixed up at once (the fix-up changes the bytes the check compares).
bool CopyLive(TBackupResult& r, TSafeCopy& copy, ILiveDatabase* live)
{
    {
        // The inner block keeps the database in backup state for the write only. If write fails,
        // the return runs the destructor, which ends the state.
        TBackupLock lock(live);
        QString reason;
        if (!lock.begin(&reason, &r.note)) {
            Fail(r, QStringLiteral("データベースをバックアップ状態にできません (%1)").arg(reason));
            return false;
        }
        if (!copy.write()) {
            Fail(r, copy.reason());
            return false;
        }
        if (!lock.end(&reason)) {
            Fail(r, QStringLiteral("データベースのバックアップ状態を終了できません (%1)").arg(reason));
            return false;
        }
    }
    // Must come before fixUpCopy, because settle compares the copy with the checksum of the
    // source. The flush after the fix-up is needed as well: settle's own flush came before those
    // bytes changed.
    if (!copy.settle()) {
        Fail(r, copy.reason());
        return false;
    }
    // fixUpCopy works on a path, so the copy gets its hidden temporary name here. The target name
    // is not touched until commit.
    const QString path = copy.exposedPath();
    QString reason;
    if (path.isEmpty()) reason = copy.reason();
    else if (!live->fixUpCopy(path, &reason)) reason = reason.isEmpty() ? QStringLiteral("?") : reason;
    else if (!copy.flush()) reason = copy.reason();
    else return true;
    Fail(r, QStringLiteral("コピーしたデータベースを開ける形にできません (%1)").arg(reason));
    return false;
}

// Waits for the disk for every file of the group at once, then names them.
void SettleAndCommit(QList<TBackupResult>& plan, std::vector<TGroupFile>& group, const QSet<TFileId>& sources,
                     ILiveDatabase* live)
{
    // Holds pointers into group, so group must not grow or shrink until the threads have been
    // joined.
    std::vector<TGroupFile*> open;
    for (TGroupFile& g : group)
        if (!g.settled) open.push_back(&g);
    // Hands out the indexes of open: fetch_add gives each index to one thread only, so no two
    // threads settle the same copy.
    std::atomic<size_t> next{0};
    auto settle = [&] {
        for (size_t i; (i = next.fetch_add(1)) < open.size();) open[i]->settled = open[i]->copy->settle();
    };
    std::vector<std::thread> threads;
    // The calling thread works too. With 256 open files this is min(256, 8) - 1 = 7 helpers; with
    // one file it is 0, and with none 0 - 0, which keeps the unsigned value from wrapping.
    const size_t helpers = std::min<size_t>(open.size(), kSettleThreads) - (open.empty() ? 0 : 1);
    for (size_t t = 0; t < helpers; ++t) threads.emplace_back(settle);
    settle();
    for (std::thread& t : threads) t.join();

    QSet<QString> folders;
    for (TGroupFile& g : group) {
        TBackupResult& r = plan[g.index];
        if (!g.settled) {
            Fail(r, g.copy->reason());
            continue;
        }
        // The target may have changed since the question.
        if (r.replace) {
            // Only a replacing commit can destroy a file, so only that case is tested again.
            // Without replace, commit fails when the name is taken.
            const QString why = ProtectedTarget(r.target, sources, live);
            if (!why.isEmpty()) {
                r.outcome = TBackupOutcome::Refused;
                r.reason = why;
                continue;
            }
        }
        // TargetExists means a file took the name after the question was asked. It counts as
        // Declined rather than Failed, since nobody agreed to replace it.
        if (g.copy->commit(r.replace)) {
            r.outcome = TBackupOutcome::Copied;
            folders.insert(QFileInfo(r.target).absolutePath());
        } else if (g.copy->failure() == TSafeCopy::TFailure::TargetExists) {
            r.outcome = TBackupOutcome::Declined;
            r.reason = QStringLiteral("同じ名前のファイルがあります");
        } else {
            Fail(r, g.copy->reason());
        }
    }
    // Done after the whole group is named, so a folder that received many copies is synced once.
    for (const QString& folder : folders) SyncFolder(folder);
    // Destroys the copies. Those that were not committed remove their temporary file and close it
    // in their destructor.
    group.clear();
}

// Takes in the source of every entry whatever its outcome, so a file that is skipped in this run
// is still protected from being overwritten by it.
QSet<TFileId> SourceIds(const QList<TBackupResult>& plan)
{
    QSet<TFileId> ids;
    for (const TBackupResult& r : plan)
        for (const TFileId& id : FileIds(r.sourcePath)) ids.insert(id);
    return ids;
}

} // namespace

QList<TBackupResult> PlanBackup(const QList<TBackupSource>& sources, const QString& destFolder,
                                const TBackupNaming& naming, ILiveDatabase* live)
{
    QList<TBackupResult> plan;
    // Tested per entry after the missing and skipped cases, so those keep their own outcome even
    // when no folder is given.
    const bool noDestination = destFolder.trimmed().isEmpty();
    for (const TBackupSource& s : sources) {
        TBackupResult r;
        r.entry = s.entry;
        r.sourcePath = s.path;
        // Anything else that is not a folder is refused by the copy, with its reason.
        const QFileInfo source(s.path);
        if (!source.exists() || source.isDir()) {
            r.outcome = TBackupOutcome::Missing;
            r.reason = QStringLiteral("ファイルがありません");
        } else if (const std::optional<QString> name = BackupFileName(s.entry, naming); !name) {
            r.outcome = TBackupOutcome::Skipped;
            r.reason = QStringLiteral("識別文字で始まる名前です");
        } else if (noDestination) {
            r.outcome = TBackupOutcome::Refused;
            r.reason = kNoDestinationText;
        } else {
            r.newName = *name;
            r.target = PathJoin(destFolder, *name);
        }
        plan.append(r);
    }
    if (noDestination) return plan;

    // Two entries with one target: either would replace the other's copy.
    QHash<QString, QList<int>> byTarget;
    // The key is the cleaned absolute path, so "/b/x" and "/b/./x" count as one target. Entries
    // already settled do not take part.
    for (int i = 0; i < plan.size(); ++i)
        if (plan[i].outcome == TBackupOutcome::Pending) byTarget[QDir::cleanPath(QFileInfo(plan[i].target).absoluteFilePath())].append(i);
    for (const QList<int>& same : std::as_const(byTarget)) {
        if (same.size() < 2) continue;
        QStringList paths;
        for (int i : same) paths << plan[i].sourcePath;
        // All entries of the group are refused, not just the later ones, so the result does not
        // depend on the order of the list.
        for (int i : same) {
            plan[i].outcome = TBackupOutcome::Refused;
            plan[i].reason = QStringLiteral("この実行で同じ名前 %1 になるファイルがほかにもあります (%2)")
                                 .arg(plan[i].newName, paths.join(QStringLiteral(", ")));
        }
    }
    const QSet<TFileId> ids = SourceIds(plan);
    for (TBackupResult& r : plan) {
        if (r.outcome != TBackupOutcome::Pending) continue;
        const QString why = ProtectedTarget(r.target, ids, live);
        if (why.isEmpty()) continue;
        r.outcome = TBackupOutcome::Refused;
        r.reason = why;
    }
    return plan;
}

void AskOverwrites(QList<TBackupResult>& plan, const TOverwriteQuestion& overwrite)
{
    for (TBackupResult& r : plan) {
        if (r.outcome != TBackupOutcome::Pending) continue;
        // A dangling link is a name taken too.
        QFileInfo target(r.target);
        if (!target.exists() && !target.isSymLink()) continue;
        // Without a question function the answer is no: an existing file is never replaced by
        // default.
        if (overwrite && overwrite(r.target)) {
            r.replace = true;
        } else {
            r.outcome = TBackupOutcome::Declined;
            r.reason = QStringLiteral("同じ名前のファイルがあります");
        }
    }
}

int CopyPlanned(QList<TBackupResult>& plan, ILiveDatabase* live, const std::atomic_bool* stop,
                const std::function<void(int, const TBackupResult&)>& done)
{
    int removed = 0;
    QSet<QString> folders;
    // Collected as a set so that each destination folder is searched once. Entries without a
    // target, such as missing ones, name no folder.
    for (const TBackupResult& r : plan)
        if (!r.target.isEmpty()) folders.insert(QFileInfo(r.target).absolutePath());
    for (const QString& folder : folders) removed += RemoveStaleTemporaries(folder);

    // Read again here instead of being taken from the plan, as files may have changed while the
    // overwrite question was open.
    const QSet<TFileId> sources = SourceIds(plan);
    std::vector<TGroupFile> group;
    qint64 groupBytes = 0;
    QList<int> waiting;  // positions decided, reported once those before them are
    // Keeps the reports in list order. If entry 0 is written, entry 1 skipped and entry 2 written,
    // all three wait until the group closes and are then reported as 0, 1, 2.
    auto report = [&] {
        for (int i : std::as_const(waiting))
            if (done) done(i, plan[i]);
        waiting.clear();
    };
    auto closeGroup = [&] {
        SettleAndCommit(plan, group, sources, live);
        groupBytes = 0;
        report();
    };
    for (int i = 0; i < plan.size(); ++i) {
        // Leaves the loop only, so the group written so far is still settled and named by the last
        // closeGroup.
        if (stop && stop->load()) break;
        TBackupResult& r = plan[i];
        waiting.append(i);
        // With an empty group nothing earlier is undecided, so the entry can be reported at once;
        // otherwise it waits in line.
        if (r.outcome != TBackupOutcome::Pending) {
            if (group.empty()) report();
            continue;
        }
        auto copy = std::make_unique<TSafeCopy>(r.sourcePath, r.target);
        const bool isLive = live && live->holds(r.sourcePath);
        const bool written = isLive ? CopyLive(r, *copy, live) : copy->write();
        if (!written) {
            // CopyLive has already set the outcome and a fuller reason, which must not be
            // overwritten.
            if (!isLive) Fail(r, copy->reason());
            if (group.empty()) report();
            continue;
        }
        groupBytes += copy->bytesCopied();
        // A live copy enters as settled. Settling it again would set the fixed-up file against the
        // size and checksum taken from the source.
        group.push_back({i, std::move(copy), isLive});
        if (static_cast<int>(group.size()) >= kGroupFiles || groupBytes >= kGroupBytes) closeGroup();
    }
    // Finishes the last, partly filled group. With an empty group it only reports what still
    // waits.
    closeGroup();
    return removed;
}

TBackupResult BackupFile(const QString& sourcePath, const QString& entry, const QString& destFolder,
                         const TBackupNaming& naming, const TOverwriteQuestion& overwrite, ILiveDatabase* live)
{
    if (live) live->prepare();
    QList<TBackupResult> plan = PlanBackup({{sourcePath, entry}}, destFolder, naming, live);
    AskOverwrites(plan, overwrite);
    CopyPlanned(plan, live, nullptr);
    return plan.first();
}

QString ProgressText(int position, int count)
{
    return QStringLiteral("【%1/%2件】　処理しました").arg(position).arg(count);
}

// Must be called in rising position order with the same offset. If entry 1 of three was copied,
// offset is 1 and position 3 is found at index 3 - 1 - 1 = 1. Entries that were not copied stay in
// before and leave offset alone.
void ApplyToLists(QStringList& before, QStringList& after, int position, int& offset, const TBackupResult& r)
{
    if (r.outcome != TBackupOutcome::Copied) return;
    const int i = position - 1 - offset;
    if (i >= 0 && i < before.size()) before.removeAt(i);
    after.append(r.newName);
    ++offset;
}

QList<TBackupResult> RunBackup(QStringList& before, QStringList& after, const QString& sourceFolder,
                               const QString& destFolder, const TBackupNaming& naming,
                               const TOverwriteQuestion& overwrite, ILiveDatabase* live,
                               const std::function<void(int, int, const TBackupResult&)>& progress)
{
    QList<TBackupSource> sources;
    // The whole list is taken over before copying starts, because before shrinks while the run
    // reports.
    for (const QString& entry : before) sources.append({PathJoin(sourceFolder, entry.trimmed()), entry});
    if (live) live->prepare();
    QList<TBackupResult> plan = PlanBackup(sources, destFolder, naming, live);
    AskOverwrites(plan, overwrite);
    const int count = plan.size();
    int offset = 0;
    // Reports come in list order, which ApplyToLists relies on. Missing entries go through it too,
    // without effect, and are only kept from progress.
    CopyPlanned(plan, live, nullptr, [&](int index, const TBackupResult& r) {
        ApplyToLists(before, after, index + 1, offset, r);
        if (progress && r.outcome != TBackupOutcome::Missing) progress(index + 1, count, r);
    });
    return plan;
}

QString RunSummary(int count, const QList<TBackupResult>& results)
{
    // The highest position that was dealt with: Copied, Failed, Pending gives 2. A missing source
    // at the end does not count, just as it got no progress call.
    int last = 0;
    for (int p = 1; p <= results.size(); ++p) {
        const TBackupOutcome o = results.at(p - 1).outcome;
        if (o != TBackupOutcome::Missing && o != TBackupOutcome::Pending) last = p;
    }
    QStringList parts;
    if (last > 0) parts << ProgressText(last, count);
    for (const TBackupResult& r : results)
        if (!r.note.isEmpty()) parts << r.note;
    for (const TBackupResult& r : results) {
        if (r.outcome != TBackupOutcome::Failed && r.outcome != TBackupOutcome::Refused) continue;
        parts << QStringLiteral("%1: %2").arg(r.entry, r.reason);
        break;
    }
    return parts.join(QStringLiteral("　"));
}
