/*
 * Finds message files by the layout of their folders, and tests a single message for its deletion
 * mark. Maildirs are searched one level down and Thunderbird's folders to their full depth, with
 * names sorted at each step so that the same tree gives the same order. No state is kept between
 * calls.
 */
#include "archive/MailFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {
bool HasMaildirFolders(const QDir& d)
{
    return d.exists(QStringLiteral("cur")) && d.exists(QStringLiteral("new"));
}

void AppendMessages(const QDir& maildir, QStringList* files)
{
    for (const char* sub : {"cur", "new"}) {
        QDir d(maildir.filePath(QLatin1String(sub)));
        QStringList names = d.entryList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString& n : names) files->append(d.filePath(n));
    }
}

QStringList MaildirPlusFolders(const QDir& root)
{
    QStringList out;
    // Hidden is needed because names with a leading dot are hidden on Unix. A dot folder lacking
    // cur or new is passed over.
    for (const QString& n : root.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        if (n.startsWith(u'.') && HasMaildirFolders(QDir(root.filePath(n)))) out << root.filePath(n);
    return out;
}

void CollectMboxFiles(const QDir& folder, QStringList* out)
{
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : entries) {
        if (fi.isDir()) {
            // An account's folder, or the ".sbd" folder of a folder's subfolders.
            CollectMboxFiles(QDir(fi.filePath()), out);
        } else if (!fi.fileName().endsWith(QLatin1String(".msf"))) {
            // The index vouches for the mbox: "Inbox" is taken when "Inbox.msf" lies beside it,
            // and a file without one is left out.
            if (folder.exists(fi.fileName() + QStringLiteral(".msf"))) out->append(fi.filePath());
        }
    }
}
} // namespace

bool IsMaildir(const QString& dir)
{
    const QDir d(dir);
    return HasMaildirFolders(d) || !MaildirPlusFolders(d).isEmpty();
}

QStringList MaildirMessageFiles(const QString& dir)
{
    const QDir root(dir);
    QStringList files;
    if (HasMaildirFolders(root)) AppendMessages(root, &files);
    for (const QString& sub : MaildirPlusFolders(root)) AppendMessages(QDir(sub), &files);
    return files;
}

QStringList ThunderbirdMboxFiles(const QString& profile)
{
    QStringList out;
    for (const char* top : {"Mail", "ImapMail"}) {
        const QDir d(QDir(profile).filePath(QLatin1String(top)));
        if (d.exists()) CollectMboxFiles(d, &out);
    }
    return out;
}

bool IsMozillaExpunged(const QByteArray& message)
{
    // Only the header block; the field is one of the first lines.
    qsizetype end = message.indexOf("\n\n");
    const qsizetype crlf = message.indexOf("\r\n\r\n");
    // The nearer blank line ends the header, so a "\n\n" in the body of a message with CRLF
    // headers does not stretch it.
    if (end < 0 || (crlf >= 0 && crlf < end)) end = crlf;
    const QByteArray head = end < 0 ? message : message.left(end + 1);
    qsizetype at = 0;
    for (;;) {
        at = head.indexOf("X-Mozilla-Status:", at);
        if (at < 0) return false;
        // A match in the middle of another line, such as a subject, is stepped over.
        if (at == 0 || head.at(at - 1) == '\n') break;
        ++at;
    }
    // 17 is the length of "X-Mozilla-Status:". The value is hexadecimal: "0009" contains 8 and
    // counts as expunged, "0001" does not, and text that is no number gives false.
    const qsizetype valueStart = at + 17;
    const qsizetype eol = head.indexOf('\n', valueStart);
    bool ok = false;
    const uint flags = head.mid(valueStart, eol < 0 ? -1 : eol - valueStart).trimmed().toUInt(&ok, 16);
    return ok && (flags & 0x0008);
}
