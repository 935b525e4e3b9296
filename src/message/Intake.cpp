/*
 * Turns the data of a drop into items that stand for one message or file each, copies an item to
 * disk, and keeps the questions of a run over several files. DroppedItems tries message bytes
 * first and local URLs second; SplitMbox cuts an mbox and names each piece from its subject. Such
 * pieces carry their bytes, a plain local file only its path, so CopyDroppedItem picks the source
 * and streams it through CopyStreamToFile. TBatchQuestions stands apart and needs one decide or
 * skip per file to keep its count right.
 */
#include "message/Intake.h"

#include "core/Dialogs.h"
#include "message/GMimeSupport.h"
#include "message/LongHeaders.h"
#include "message/MessageText.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

namespace {
constexpr qint64 kCopyBuffer = 0x20000;
// In order of preference: DroppedItems uses the first of these that the drop has and ignores the
// rest.
const QStringList kMessageTypes{"message/rfc822", "application/x-evolution-message", "text/x-moz-message"};

QString SubjectOf(const QByteArray& message)
{
    // The field with its folded lines: a long subject comes as several
    // encoded words on lines of their own.
    static const QRegularExpression re(QStringLiteral("^Subject:[ \\t]*(.*(?:\\r?\\n[ \\t].*)*)$"),
                                       QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    // The lookahead leaves the blank in place, so "a\r\n b" unfolds to "a b".
    static const QRegularExpression fold(QStringLiteral("\\r?\\n(?=[ \\t])"));
    // Whichever empty line comes first ends the headers, so a body with the other kind of line
    // break cannot push the end further down.
    int headerEnd = message.indexOf("\n\n");
    const int crlfEnd = message.indexOf("\r\n\r\n");
    if (crlfEnd >= 0 && (headerEnd < 0 || crlfEnd < headerEnd)) headerEnd = crlfEnd;
    // Only the name's first characters are used: a header block of hundreds
    // of megabytes is not decoded whole for them.
    const QString head = QString::fromUtf8(headerEnd < 0 ? message.left(16384) : message.left(qMin<qsizetype>(headerEnd, kMaxHeaderFieldBytes)));
    const QRegularExpressionMatch m = re.match(head);
    if (!m.hasMatch()) return {};
    QString raw = m.captured(1);
    raw.remove(fold);
    return DecodeHeaderText(raw.trimmed());
}

// A message's name in mail_dat: its subject made safe, else its position.
QString NameFor(const QByteArray& message, int position)
{
    QString subject = SubjectOf(message);
    // Works on the decoded subject, since an encoded word may hide a slash or a colon: "Re: a/b"
    // becomes "Re_ a_b".
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    subject.replace(unsafe, QStringLiteral("_"));
    subject = subject.trimmed().left(80);
    if (subject.isEmpty() || subject == "." || subject == "..") subject = QStringLiteral("message-%1").arg(position + 1);
    return subject + ".eml";
}
} // namespace

bool IsMailFileName(const QString& name)
{
    const QString suffix = QFileInfo(name).suffix();
    return suffix.compare("eml", Qt::CaseInsensitive) == 0 || suffix.compare("msg", Qt::CaseInsensitive) == 0;
}

bool TBatchQuestions::decide(const QString& fileName)
{
    if (!FBatch && FRemaining == FCount)
        FBatch = FDialogs.question(kBatchQuestion, Dialogs::Answer::No) == Dialogs::Answer::Yes;
    bool registerIt = FBatch;
    // The file name is filled in last, so a "%1" inside it stays as it is. With three files in
    // confirmation mode the numbers shown are 3, 2, 1.
    if (!FBatch)
        registerIt = FDialogs.question(QStringLiteral("【ファイル名】<%1>\r\n%2\r\nこのメールデータをDB登録しますか?")
                                           .arg(FRemaining)
                                           .arg(fileName),
                                       Dialogs::Answer::Yes) == Dialogs::Answer::Yes;
    --FRemaining;
    return registerIt;
}

bool CopyStreamToFile(QIODevice& source, const QString& path, QList<qint64>* writes)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const qint64 size = source.size();
    source.seek(0);
    QByteArray buffer(static_cast<int>(kCopyBuffer), Qt::Uninitialized);
    qint64 done = 0;
    // A sequential device has no usable size, so it is read until a read gives nothing. With full
    // reads, 300000 bytes are written as 131072, 131072 and 37856.
    while (source.isSequential() || done < size) {
        const qint64 want = source.isSequential() ? kCopyBuffer : qMin(kCopyBuffer, size - done);
        const qint64 got = source.read(buffer.data(), want);
        if (got <= 0) break;
        if (out.write(buffer.constData(), got) != got) return false;
        if (writes) writes->append(got);
        done += got;
    }
    return true;
}

bool LooksLikeMbox(const QByteArray& head) { return head.startsWith("From "); }

QList<TDroppedItem> SplitMbox(const QByteArray& mbox)
{
    // Each message starts at a "From " line at the start of a line.
    QList<qsizetype> separators;
    if (mbox.startsWith("From ")) separators << 0;
    // Stores the offset of the "F", one past the line break. "From a\nHi\nFrom b\nYo\n" gives 0
    // and 10, and the size 20 added below closes the last message.
    for (qsizetype at = mbox.indexOf("\nFrom "); at >= 0; at = mbox.indexOf("\nFrom ", at + 1)) separators << at + 1;
    separators << mbox.size();
    QList<TDroppedItem> items;
    for (qsizetype i = 0; i + 1 < separators.size(); ++i) {
        const qsizetype lineEnd = mbox.indexOf('\n', separators[i]);
        // A separator line with nothing after it yields no item and uses up no position number.
        if (lineEnd < 0 || lineEnd + 1 >= separators[i + 1]) continue;
        QByteArray message = mbox.mid(lineEnd + 1, separators[i + 1] - lineEnd - 1);
        // mboxrd: ">From " at a line start was "From " in the message.
        static const QRegularExpression quoted(QStringLiteral("(^|\\n)>(>*From )"));
        // Latin-1 maps each byte to one character and back, so 8-bit text survives the
        // replacement. One ">" goes per line: ">>From " becomes ">From ".
        if (message.contains(">From ")) message = QString::fromLatin1(message).replace(quoted, "\\1\\2").toLatin1();
        items.append({NameFor(message, static_cast<int>(items.size())), message, {}});
    }
    return items;
}

bool CanAcceptDrop(const QMimeData& data)
{
    for (const QString& type : kMessageTypes)
        if (data.hasFormat(type)) return true;
    if (!data.hasUrls()) return false;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) return true;
    return false;
}

bool CopyDroppedItem(const TDroppedItem& item, const QString& path)
{
    if (!item.data.isEmpty()) {
        QByteArray bytes = item.data;
        QBuffer source(&bytes);
        source.open(QIODevice::ReadOnly);
        return CopyStreamToFile(source, path);
    }
    QFile source(item.sourcePath);
    if (item.sourcePath.isEmpty() || !source.open(QIODevice::ReadOnly) || source.size() == 0) return false;
    // A file dropped from the working folder itself is its own copy.
    if (QFileInfo(item.sourcePath).canonicalFilePath() == QFileInfo(path).canonicalFilePath()) return true;
    // Opening the target truncates it, so the empty-file and same-file tests have to come before
    // this.
    return CopyStreamToFile(source, path);
}

QList<TDroppedItem> DroppedItems(const QMimeData& data, QString* refusal)
{
    QList<TDroppedItem> items;
    for (const QString& type : kMessageTypes) {
        if (!data.hasFormat(type)) continue;
        const QByteArray bytes = data.data(type);
        if (LooksLikeMbox(bytes)) return SplitMbox(bytes);
        items.append({NameFor(bytes, 0), bytes, {}});
        return items;
    }
    // Stays true only when there are URLs and none is local.
    bool remoteOnly = data.hasUrls();
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        remoteOnly = false;
        const QString path = url.toLocalFile();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            // Kept in the list so that the failure shows up when CopyDroppedItem handles this
            // file.
            items.append({QFileInfo(path).fileName(), {}, path});
            continue;
        }
        // Peeking leaves the read position at the start, which the readAll below relies on.
        const QByteArray head = f.peek(5);
        const QString name = QFileInfo(path).fileName();
        // Only a name without a suffix is split; an ".eml" that begins with "From " stays one
        // file.
        if (QFileInfo(path).suffix().isEmpty() && LooksLikeMbox(head)) {
            // A mail program's temporary mbox of the dragged messages.
            items += SplitMbox(f.readAll());
            continue;
        }
        items.append({name, {}, path});
    }
    if (items.isEmpty() && remoteOnly && refusal)
        *refusal = QStringLiteral("メールソフトのメッセージはファイルとして保存してから(.eml)ドロップしてください");
    return items;
}
