#pragma once
// The copy run of backup mode, and the copy of one file under its new name
// that quillbox-cli backup shares with it.
#include "backup/BackupNaming.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// A database that is open while its file is copied. The copy is taken
// inside Firebird's backup lock, so it is a database Firebird can open
// rather than a file caught half-way through a write.
class ILiveDatabase {
public:
    virtual ~ILiveDatabase() = default;
    // True when path is this database's file.
    virtual bool holds(const QString& path) = 0;
    // ALTER DATABASE BEGIN BACKUP / END BACKUP. endBackup is called after
    // every successful beginBackup, whether the copy worked or not.
    virtual bool beginBackup(QString* reason) = 0;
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
    Failed,    // the copy did not work; reason says why
};

struct TBackupResult {
    QString entry;    // the file's name as listed
    TBackupOutcome outcome = TBackupOutcome::Failed;
    QString newName;  // the generated name (empty when skipped or missing)
    QString target;   // folder + new name
    QString reason;   // why it failed
};

// Asked when a file already has the target's name; true replaces it.
using TOverwriteQuestion = std::function<bool(const QString& target)>;

// Copies sourcePath into destFolder under the name the naming rule gives
// entry. live may be null (no database is open).
TBackupResult BackupFile(const QString& sourcePath, const QString& entry, const QString& destFolder,
                         const TBackupNaming& naming, const TOverwriteQuestion& overwrite, ILiveDatabase* live);

// "【p/K件】　処理しました".
QString ProgressText(int position, int count);

// The copy run: every entry of before, taken from sourceFolder, copied to
// destFolder; each copied entry leaves before and its new name is appended
// to after. progress is called after each position with p, K and what
// happened there. Returns what happened to each entry, in order.
QList<TBackupResult> RunBackup(QStringList& before, QStringList& after, const QString& sourceFolder,
                               const QString& destFolder, const TBackupNaming& naming,
                               const TOverwriteQuestion& overwrite, ILiveDatabase* live,
                               const std::function<void(int, int, const TBackupResult&)>& progress = {});

// What the status bar says after a run: the last progress text, and the
// first failure with its reason when there was one.
QString RunSummary(int count, const QList<TBackupResult>& results);
