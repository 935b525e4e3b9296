/*
 * Finds, saves and opens the attachments of the current message and decides which commands apply
 * to them. The rules for commands, double-click and opening look only at the caption, while
 * CanRunCode also asks the MIME database about the file on disk. A caption leads to its part
 * through FindAttachmentPart, SavePartToFile writes that part out, and OpenWithAssociatedProgram
 * takes a path. The functions share no state beyond the message they are given.
 */
#include "message/AttachmentCommands.h"

#include "core/Delay.h"
#include "core/WorkingFolders.h"
#include "message/GMimeSupport.h"
#include "core/FileNames.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace {
// Gives the last suffix with its dot and its case kept: "a.tar.gz" gives ".gz", and a caption
// without a suffix gives an empty string.
QString Ext(const QString& caption)
{
    const QString suffix = QFileInfo(caption).suffix();
    return suffix.isEmpty() ? QString() : "." + suffix;
}

bool HasCi(const QString& text, const char* what) { return text.contains(QLatin1String(what), Qt::CaseInsensitive); }
} // namespace

QString OpenedCopiesFolder(const QString& workingFolder) { return PathJoin(MailDatFolder(workingFolder), "opened/"); }

void RemoveOpenedCopy(TCurrentMessage& message)
{
    // The path is forgotten even when the file is already gone or cannot be removed.
    if (!message.ExecuteFile.isEmpty() && QFileInfo(message.ExecuteFile).isFile()) QFile::remove(message.ExecuteFile);
    message.ExecuteFile.clear();
}

// The pointer returned is borrowed: the parsed message or the entry's parser owns the part, so the
// caller must not release it.
GMimeObject* FindAttachmentPart(const TCurrentMessage& message, const QString& caption)
{
    const int selected = message.SelectedEntryI;
    // The selected entry goes first because two entries may share a caption. The range check
    // covers -1, no selection, and an index left from a longer list.
    if (selected >= 0 && selected < message.AttachmentsI.size()) {
        const TAttachmentEntry& e = message.AttachmentsI[selected];
        if (e.caption == caption && e.part) return e.part;
    }
    for (const TAttachmentEntry& e : message.AttachmentsI)
        if (e.caption == caption && e.part) return e.part;
    GMimeMessage* parsed = message.ParsedMessage.get();
    if (!parsed) return nullptr;
    GMimeObject* found = nullptr;
    GMimePartIter* iter = g_mime_part_iter_new(GMIME_OBJECT(parsed));
    if (g_mime_part_iter_is_valid(iter)) {
        do {
            GMimeObject* part = g_mime_part_iter_get_current(iter);
            // In a do-while loop continue jumps to the condition, so a skipped part still moves
            // the iterator on.
            if (!IsAttachmentPart(part) || !GMIME_IS_PART(part)) continue;
            const char* description = g_mime_part_get_content_description(GMIME_PART(part));
            // The caption is rebuilt from the description to compare it: "a/b" becomes "a_b.dat".
            // A part without a description cannot match here.
            if (description && CleanFileName(QString::fromUtf8(description) + ".dat") == caption) found = part;
        } while (!found && g_mime_part_iter_next(iter));
    }
    g_mime_part_iter_free(iter);
    return found;
}

bool SavePartToFile(GMimeObject* part, const QString& path, QString* error)
{
    if (!part) {
        *error = QStringLiteral("添付ファイルが見つかりません");
        return false;
    }
    GError* gerr = nullptr;
    // An existing file at path is emptied and overwritten.
    GMimeStream* out = g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644, &gerr);
    if (!out) {
        *error = QString::fromUtf8(gerr ? gerr->message : "cannot open file");
        if (gerr) g_error_free(gerr);
        return false;
    }
    bool ok = true;
    // An encapsulated message has no content object of its own, so the inner message is written
    // whole, headers included. When there is no inner message, the file stays empty and the call
    // still succeeds.
    if (GMIME_IS_MESSAGE_PART(part)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
        ok = !inner || g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, out) >= 0;
    } else if (GMIME_IS_PART(part)) {
        // Streams the transfer-decoded content, however large, without a copy in memory.
        GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
        ok = !content || g_mime_data_wrapper_write_to_stream(content, out) >= 0;
    }
    // Flushed before the stream is released, so that an error that shows only now, such as a full
    // disk, still makes the result false.
    if (g_mime_stream_flush(out) != 0) ok = false;
    g_object_unref(out);
    if (!ok) *error = QString::fromLocal8Bit(strerror(errno));
    return ok;
}

// The order of the tests matters: "x.asc" can be both opened and decrypted, "encrypted.dat" and
// "x.gpg" only decrypted, "x.pdf" only opened, and "x.dat" only saved.
TAttachmentCommandState SelectionStateI(const QString& caption)
{
    const QString ext = Ext(caption);
    TAttachmentCommandState s;
    s.savetoDisk = true;
    if (HasCi(caption, "encrypted") || HasCi(ext, "asc")) {
        s.openWith = HasCi(ext, "asc");
        s.decryptGpg = s.saveToDiskDGpg = true;
    } else if (HasCi(ext, "gpg") || HasCi(ext, "pgp")) {
        s.decryptGpg = s.saveToDiskDGpg = true;
    } else {
        s.openWith = !HasCi(ext, "dat");
    }
    return s;
}

// Compares the whole extension and never offers decryption, as list II holds what was already
// decrypted.
TAttachmentCommandState SelectionStateII(const QString& caption)
{
    const QString ext = Ext(caption).toUpper();
    TAttachmentCommandState s;
    s.savetoDisk = true;
    s.openWith = !(ext == ".ASC" || ext == ".DAT" || ext == ".GPG" || ext == ".PGP");
    return s;
}

bool DoubleClickDecrypts(const QString& caption)
{
    const QString ext = Ext(caption);
    // The same conditions under which SelectionStateI sets decryptGpg; change them together, or a
    // double-click and the command will disagree.
    return HasCi(ext, "asc") || HasCi(caption, "encrypted") || HasCi(ext, "gpg") || HasCi(ext, "pgp");
}

bool NeverOpenedI(const QString& caption)
{
    const QString ext = Ext(caption).toUpper();
    // The named part is the control part of a PGP/MIME message, which holds only a version line
    // and nothing to view.
    return caption.compare(QLatin1String("PGP_MIME version identification.dat"), Qt::CaseInsensitive) == 0 ||
           ext == ".PGP" || ext == ".GPG";
}

bool NeverOpenedII(const QString& caption)
{
    return NeverOpenedI(caption) || Ext(caption).toUpper() == ".ASC";
}

bool CanRunCode(const QString& path)
{
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(path);
    static const char* runnable[] = {
        "application/x-desktop",    "application/x-executable", "application/x-sharedlib",
        "application/x-shellscript", "application/x-msdownload", "application/vnd.microsoft.portable-executable",
        "application/x-ms-dos-executable", "application/x-msi", "application/java-archive",
        "application/x-java-jnlp-file", "text/x-python", "text/x-perl", "application/x-perl",
        "application/x-ruby", "application/x-bat", "application/x-ms-shortcut", "text/javascript",
        "application/javascript", "application/x-appimage", "application/vnd.debian.binary-package",
    };
    // inherits also accepts types derived from a listed one, so subtypes need no entry of their
    // own.
    for (const char* name : runnable)
        if (type.inherits(QLatin1String(name))) return true;
    // A second test by name, for files whose detected type is not listed. Lower case makes
    // "setup.EXE" match ".exe".
    const QString ext = Ext(path).toLower();
    static const QStringList exts{".exe", ".com", ".bat", ".cmd", ".scr", ".pif", ".vbs", ".js", ".jse", ".wsf",
                                  ".hta", ".ps1", ".sh", ".desktop", ".jar", ".msi", ".lnk", ".appimage"};
    return exts.contains(ext);
}

bool OpenWithAssociatedProgram(const QString& path, const std::function<bool()>& stop)
{
    QProcess opener;
    opener.setProgram(QStringLiteral("xdg-open"));
    // The path is passed as one argument without a shell, so spaces and quotes in a name need no
    // escaping.
    opener.setArguments({path});
    opener.setStandardInputFile(QProcess::nullDevice());
    opener.start();
    // Blocks for up to 5 seconds; the loop after it polls every 100 ms and accepts an empty stop
    // function.
    if (!opener.waitForStarted(5000)) return false;
    while (opener.state() != QProcess::NotRunning && !(stop && stop())) Delay(100);
    // A start alone is not enough: xdg-open exits with a nonzero code when it finds no program for
    // the file, and that gives false too.
    return opener.exitStatus() == QProcess::NormalExit && opener.exitCode() == 0;
}

bool ShowingOutlookItem(const TCurrentMessage& message)
{
    // Goes by the extension of the working file, case ignored: "mail.MSG" has the code "2",
    // "mail.eml" has "1".
    return FileTypeCode(message.awk_MessageFile) == QLatin1String("2");
}
