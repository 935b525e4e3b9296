#pragma once
// The copy run of backup mode, and the copy of files under their new names
// that quillbox-cli backup shares with it.
//
// A run is planned before anything is copied (names, refusals, the
// overwrite question), then copied in groups: every file of a group is
// written, the group waits for the disk once, then each file gets its name.
#include "backup/BackupNaming.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

// A database that is open while its file is copied. The copy is taken
// inside Firebird's backup lock, so it is a database Firebird can open
// rather than a file caught half-way through a write.
class ILiveDatabase {
public:
    virtual ~ILiveDatabase() = default;
    // True when path is this database's file (the same file, by any name).
    virtual bool holds(const QString& path) = 0;
    // Called on the thread that owns the database before a run is planned;
    // the run's other calls may then come from another thread.
    virtual void prepare() {}
    // ALTER DATABASE BEGIN BACKUP / END BACKUP. endBackup is called after
    // every successful beginBackup, whether the copy worked or not. note
    // says what beginBackup had to do first (an earlier backup's state it
    // ended), empty when nothing.
    virtual bool beginBackup(QString* reason, QString* note) = 0;
    virtual bool endBackup(QString* reason) = 0;
    // A file copied under the lock still says so in its header; this makes
    // the copy a database of its own.
    virtual bool fixUpCopy(const QString& path, QString* reason) = 0;
};

enum class TBackupOutcome {
    Copied,
    Missing,   // no file at the source
    Skipped,   // the name already begins with the tag
    Declined,  // a file has the target's name and is not to be replaced
    Refused,   // the target must not be written (a source, an open database, a name twice in the run, no folder)
    Failed,    // the copy did not work; reason says why
    Pending,   // planned, not copied yet (or the run was stopped before it)
};

struct TBackupResult {
    QString entry;       // the file's name as listed
    QString sourcePath;  // where it is copied from
    TBackupOutcome outcome = TBackupOutcome::Pending;
    QString newName;     // the generated name (empty when skipped or missing)
    QString target;      // folder + new name
    bool replace = false;  // the target exists and is to be replaced
    QString reason;      // why it was not copied
    QString note;        // what was done on the way (an old backup state ended)
};

struct TBackupSource {
    QString path;   // the file to copy
    QString entry;  // the name the naming rule starts from
};

// Asked when a file already has the target's name; true replaces it.
using TOverwriteQuestion = std::function<bool(const QString& target)>;

// Names every source and settles what must not be copied: a missing
// source, a name that begins with the tag, a target that is a source of
// the run or the open store (the same file by any name) or a database an
// engine holds open, names that collide within the run, and every entry
// when no destination is given. The rest is Pending.
QList<TBackupResult> PlanBackup(const QList<TBackupSource>& sources, const QString& destFolder,
                                const TBackupNaming& naming, ILiveDatabase* live);

// The overwrite question for each Pending entry whose target exists:
// Declined, or to be replaced.
void AskOverwrites(QList<TBackupResult>& plan, const TOverwriteQuestion& overwrite);

// Copies the Pending entries of plan, the live database's file inside the
// backup lock, and reports every entry in order through done once its
// outcome is final. stop (may be null) is looked at between files: what is
// copied stays, the entries not reached stay Pending and are not reported.
// Left-over temporary files of killed runs in the destination are removed
// first; returns how many.
int CopyPlanned(QList<TBackupResult>& plan, ILiveDatabase* live, const std::atomic_bool* stop,
                const std::function<void(int index, const TBackupResult&)>& done = {});

// One file, planned and copied alone.
TBackupResult BackupFile(const QString& sourcePath, const QString& entry, const QString& destFolder,
                         const TBackupNaming& naming, const TOverwriteQuestion& overwrite, ILiveDatabase* live);

// "【p/K件】　処理しました".
QString ProgressText(int position, int count);

// Moves the entry at position p (1-based) of the run out of before and its
// new name into after when it was copied. offset counts the entries that
// left before so far.
void ApplyToLists(QStringList& before, QStringList& after, int position, int& offset, const TBackupResult& r);

// The copy run: every entry of before, taken from sourceFolder, copied to
// destFolder; each copied entry leaves before and its new name is appended
// to after. progress is called after each position with p, K and what
// happened there (a missing source passes without it). Returns what
// happened to each entry, in order.
QList<TBackupResult> RunBackup(QStringList& before, QStringList& after, const QString& sourceFolder,
                               const QString& destFolder, const TBackupNaming& naming,
                               const TOverwriteQuestion& overwrite, ILiveDatabase* live,
                               const std::function<void(int, int, const TBackupResult&)>& progress = {});

// What the status bar says after a run: the last progress text, notes, and
// the first entry not copied for a reason the user must see (refused or
// failed) with that reason.
QString RunSummary(int count, const QList<TBackupResult>& results);
