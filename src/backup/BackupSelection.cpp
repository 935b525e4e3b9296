/*
 * Decides which files may enter a backup list and whether a name fits the file mask. Both ways of
 * selecting go through ClassifyFile and store bare file names in before, so the folder has to be
 * known elsewhere when the list is used. The functions keep no state of their own; the caller's
 * list carries it.
 */
#include "backup/BackupSelection.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

TFileKind ClassifyFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) return TFileKind::NotAFile;
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    // A file we may not read could not be copied either.
    if (::stat(native.constData(), &st) != 0 || ::access(native.constData(), R_OK) != 0) return TFileKind::Unreadable;
    if (!S_ISREG(st.st_mode)) return TFileKind::System;
    // Reached only for readable regular files, so an unreadable dot file is reported as Unreadable
    // and a dot folder as NotAFile.
    if (info.fileName().startsWith(u'.')) return TFileKind::Hidden;
    return TFileKind::Selectable;
}

QString LimitReachedText()
{
    return QStringLiteral("選択ファイル数が%1になりました\nこれ以上選択できません").arg(kMaxSingleSelection);
}

QString RefusalText(TFileKind kind)
{
    switch (kind) {
    case TFileKind::Unreadable: return QStringLiteral("アトリビュートエラー");
    case TFileKind::System: return QStringLiteral("システムファイル");
    case TFileKind::Hidden: return QStringLiteral("非表示ファイル");
    // NotAFile and Selectable have no text.
    default: return QString();
    }
}

TSingleSelection SelectSingleFile(QStringList& before, const QString& path)
{
    TSingleSelection s;
    const QString full = path.trimmed();
    const TFileKind kind = ClassifyFile(full);
    // Returns with both texts empty, so nothing is shown for a folder or a missing file.
    if (kind == TFileKind::NotAFile) return s;
    if (kind != TFileKind::Selectable) {
        s.status = RefusalText(kind);
        return s;
    }
    // Tested before the duplicate check: with 1000 names in the list, choosing one of them again
    // gives the limit message.
    if (before.size() >= kMaxSingleSelection) {
        s.message = LimitReachedText();
        return s;
    }
    const QString name = QFileInfo(full).fileName();
    if (before.contains(name, Qt::CaseSensitive)) {
        s.status = kAlreadySelectedText;
        return s;
    }
    before.append(name);
    s.added = true;
    s.status = kSelectedText;
    return s;
}

int SelectAllFiles(QStringList& before, const QStringList& paths)
{
    // Emptied before paths is read, so paths must not be the same list as before.
    before.clear();
    for (const QString& path : paths) {
        const QString full = path.trimmed();
        if (ClassifyFile(full) == TFileKind::Selectable) before.append(QFileInfo(full).fileName());
    }
    return before.size();
}

bool MaskMatches(const QString& name, const QStringList& maskLines)
{
    // For "a.JPG" the tail is ".JPG", which "*.jpg" matches through its last four characters. For
    // "a.jpeg" it is "jpeg", matched by "*.jpeg".
    const QString tail = name.trimmed().right(4);
    for (const QString& raw : maskLines) {
        const QString line = raw.trimmed();
        if (line.right(3).contains(QStringLiteral("*.*"))) return true;
        if (line.left(2) == QStringLiteral("*.") && line.right(4).contains(tail, Qt::CaseInsensitive)) return true;
    }
    return false;
}

bool MaskNeedsInput(const QString& text)
{
    // An empty text is not an error here, while "; ;" gives true and "*.txt" gives false at its
    // first character.
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c != u';' && !c.isSpace()) return false;
    return true;
}
