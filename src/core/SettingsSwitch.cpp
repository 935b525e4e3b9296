/*
 * Moves the program between personal and shared settings by copying files from folder to folder,
 * and reports the outcome in a TSwitchResult. Whether the personal folder exists decides the
 * caption and the direction: going to shared removes that folder, going to personal creates it. If
 * a shared folder exists the user is asked first, and cancelling returns before any folder is
 * touched.
 */
#include "core/SettingsSwitch.h"

#include "core/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
bool IsDir(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// Copies the files directly inside from into to; a failed copy is skipped.
void CopyFolderFiles(const QString& from, const QString& to, bool replace)
{
    const QFileInfoList files = QDir(from).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& fi : files) {
        const QString target = PathJoin(to, fi.fileName());
        if (QFileInfo::exists(target)) {
            if (!replace) continue;
            // QFile::copy does not overwrite, so the old file has to go first.
            QFile::remove(target);
        }
        QFile::copy(fi.filePath(), target);
    }
}
} // namespace

QString SettingsSwitchCaption(const TFolderCandidates& c)
{
    return IsDir(c.personal) ? QStringLiteral("共通設定にする") : QStringLiteral("個別設定にする");
}

TSwitchResult SwitchToShared(const TFolderCandidates& c, const QString& current, Dialogs& dialogs)
{
    TSwitchResult r;
    r.workingFolder = current;
    if (IsDir(c.shared)) {
        switch (dialogs.question(QStringLiteral("現在の設定を共通設定にコピーしますか？「No」のときは、すでにある共通設定になります"),
                                 Dialogs::Answer::Yes)) {
        case Dialogs::Answer::Yes:
            CopyFolderFiles(c.personal, c.shared, true);
            r.commonConfigFlg = true;
            break;
        case Dialogs::Answer::No:
            r.commonConfigFlg = false;
            break;
        default:
            r.cancelled = true;
            return r;
        }
    }
    // Comes after the copy, which reads from this folder. If the removal returns false, the
    // current working folder is kept.
    if (RemoveFolderTree(c.personal, dialogs))
        r.workingFolder = IsDir(c.shared) ? c.shared : c.programConfig;
    // After Yes the shared folder has received the personal files; after No it holds other
    // settings, which a restart must load.
    if (!r.commonConfigFlg) {
        dialogs.information(QStringLiteral("プログラムを再起動します"));
        r.restart = true;
    }
    return r;
}

TSwitchResult SwitchToPersonal(const TFolderCandidates& c, const QString& current, Dialogs& dialogs)
{
    TSwitchResult r;
    r.workingFolder = current;
    QString source = c.programConfig;
    if (IsDir(c.shared)) {
        switch (dialogs.question(QStringLiteral("共通設定からコピーしますか？「No」のときは初期設定になります"),
                                 Dialogs::Answer::No)) {
        case Dialogs::Answer::Yes: source = c.shared; break;
        case Dialogs::Answer::No: break;
        default:
            r.cancelled = true;
            return r;
        }
    }
    QDir().mkpath(c.personal);
    // Files already in the personal folder are kept, not replaced.
    if (IsDir(source)) CopyFolderFiles(source, c.personal, false);
    // mkpath can fail, so the folder is checked again before it becomes the working folder.
    r.workingFolder = IsDir(c.personal) ? c.personal : c.programConfig;
    return r;
}

TSwitchResult SwitchSettings(const TFolderCandidates& c, const QString& current, Dialogs& dialogs)
{
    return IsDir(c.personal) ? SwitchToShared(c, current, dialogs) : SwitchToPersonal(c, current, dialogs);
}
