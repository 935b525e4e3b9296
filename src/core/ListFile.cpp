/*
 * Reads and writes whole files as bytes, and on top of that lists of lines as UTF-8 text with a
 * byte-order mark.
 */
#include "core/ListFile.h"

#include <QFile>
#include <QSaveFile>

bool LoadWholeFile(const QString& path, QByteArray* bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    *bytes = f.readAll();
    return true;
}

bool SaveWholeFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // save leaves the old file whole.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(bytes);
    return f.commit();
}

bool LoadListFile(const QString& path, QStringList* lines)
{
    QByteArray bytes;
    // On failure the caller's list stays as it was.
    if (!LoadWholeFile(path, &bytes)) return false;
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace('\r', '\n');
    // "a\nb\n" splits into "a", "b" and an empty last part; an empty file gives one empty part.
    QStringList out = text.split('\n');
    // The final line end does not start another line.
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    *lines = out;
    return true;
}

bool SaveListFile(const QString& path, const QStringList& lines)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& l : lines) bytes += l.toUtf8() + "\r\n";
    return SaveWholeFile(path, bytes);
}
