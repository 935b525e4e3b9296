#pragma once
// An archive import: the messages of maildirs, mbox files and Thunderbird
// profiles handed one by one to the intake, with progress and a stop that
// is heard between two messages. What was committed before a stop stays;
// a second run passes over it as duplicates and carries on.
#include "archive/ArchiveIntake.h"

#include <QList>
#include <QString>
#include <functional>

enum class TArchiveKind { Maildir, Mbox, Thunderbird };

struct TArchiveSource {
    TArchiveKind kind;
    QString path;
};

// Which kind a path the user picked is: a folder with cur/new (or Maildir++
// subfolders) is a maildir, a folder with Mail/ or ImapMail/ a Thunderbird
// profile, a file an mbox. False, with why, for anything else.
bool ClassifyArchivePath(const QString& path, TArchiveSource* source, QString* why);

struct TArchiveProgress {
    int messages = 0;        // handed to the intake so far
    double fraction = 0.0;   // of the whole run, 0 to 1
    qint64 elapsedMs = 0;
};
// "1234 messages, 850/s, 0:42 left" (the time left once it can be guessed).
QString ProgressText(const TArchiveProgress& p);
// The same for the window: "1234 件 (850 件/秒, 残り 0:42)".
QString ProgressTextJa(const TArchiveProgress& p);

class Dialogs;
// Asks what to bring in: a folder (a maildir or a Thunderbird profile) or
// an mbox file, then which one. False when the user cancels; a pick that is
// neither shows why and gives false too.
bool ChooseArchiveSource(Dialogs& dialogs, const QString& startFolder, TArchiveSource* source);
inline const QString kArchiveKindQuestion = QStringLiteral(
    "フォルダ (maildir または Thunderbird のプロファイル) を取り込みますか?\r\n[はい]：フォルダ\r\n[いいえ]：mbox ファイル");

struct TArchiveRunHooks {
    std::function<void(const TArchiveProgress&)> progress;  // now and then
    std::function<bool()> stopRequested;                    // between messages
    std::function<void(const QString&)> sourceError;        // a source that cannot be read
};

struct TArchiveRunResult {
    int messages = 0;   // handed to the intake
    int expunged = 0;   // left out: marked deleted by Thunderbird
    int sourceErrors = 0;
    bool stopped = false;
    QString commitError;  // the database's text when the last commit failed
};

// Reads every source into intake, then finishes it (commits what is pending).
TArchiveRunResult RunArchiveImport(TArchiveIntake& intake, const QList<TArchiveSource>& sources,
                                   const TArchiveRunHooks& hooks);
