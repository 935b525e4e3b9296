/*
 * Reads what gpg wrote and finds the text and the attachments in it. TDecryptedOutput::load parses
 * output that opens with a header line as a MIME message and offers its leaf parts; output without
 * a header becomes body lines. Body lines can then go through OutputDelimiter and
 * ExtractBase64TextPart, which dig out a base64 section by plain text search. The pointers from
 * parts() and attachmentPart() point into the loaded message, so the next load or clear ends their
 * use.
 */
#include "message/gpg/DecryptedOutput.h"

#include "message/MessageText.h"

#include <QFile>
#include <QRegularExpression>
#include <fcntl.h>

namespace {
// Whether the text opens with a header line ("Name: value").
bool StartsWithHeader(const QByteArray& bytes)
{
    // A name is printable ASCII without space or colon: "Subject: x" matches, "See here: x" does
    // not because of the space.
    static const QRegularExpression header(QStringLiteral(R"(^[!-9;-~]+:)"));
    const qsizetype eol = bytes.indexOf('\n');
    return header.match(QString::fromLatin1(bytes.left(eol < 0 ? 998 : eol))).hasMatch();
}
} // namespace

void TDecryptedOutput::clear()
{
    FMessage.reset();
    FParts.clear();
    FBodyLines.clear();
}

bool TDecryptedOutput::load(const QString& path)
{
    clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    file.close();

    EnsureGMime();
    // The parser keeps its own copy in memory: the output file is deleted
    // right after loading, while list II still saves parts out of it.
    TGObjectRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), bytes.size()));
    TGObjectRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    if (StartsWithHeader(bytes)) FMessage.reset(g_mime_parser_construct_message(parser.get(), ReaderParserOptions()));
    FParts = MessageLeafParts(FMessage.get());
    if (!FParts.isEmpty()) return true;

    // True means that the file was read, not that text was found: a message whose top object is
    // not a single part leaves the body lines empty.
    GMimeObject* top = FMessage ? g_mime_message_get_mime_part(FMessage.get()) : nullptr;
    if (top && GMIME_IS_PART(top)) FBodyLines = SplitLines(DecodedPartText(top));
    else if (!FMessage) FBodyLines = SplitLines(DecodeCharset(bytes, QByteArray()));
    return true;
}

GMimeObject* TDecryptedOutput::attachmentPart(const QString& name) const
{
    // Of several attachments with the same caption, the first in part order wins.
    for (GMimeObject* part : FParts)
        if (IsAttachmentPart(part) && OutputPartCaption(part) == name) return part;
    return nullptr;
}

QString OutputPartCaption(GMimeObject* part)
{
    // Unnamed parts are listed as the reader lists them in list I.
    const QString name = PartFileName(part);
    return name.isEmpty() ? QStringLiteral("ver.dat") : name;
}

QString HeaderPartText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    qint64 read = 0;
    // A binary file may have no empty line at all: a header part is small.
    while (!file.atEnd() && read < 64 * 1024) {
        // A longer line comes back in pieces, each taken as a line of its own. The limit is tested
        // before each read, so the total can pass 64 KiB by one piece.
        QByteArray line = file.readLine(8192);
        read += line.size();
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) break;
        lines << QString::fromUtf8(line);
    }
    return lines.join(QStringLiteral("\r\n"));
}

bool IsArmouredFile(const QString& path)
{
    return HeaderPartText(path).contains(kPgpMessageMarker, Qt::CaseInsensitive);
}

QStringList ExtractBase64TextPart(const QStringList& bodyLines, const QString& delimiter, bool removeLF)
{
    int first = -1;
    QString joined;
    for (int i = 0; i < bodyLines.size(); ++i) {
        const bool isDelimiter = bodyLines[i].contains(delimiter, Qt::CaseInsensitive);
        if (first < 0) {
            if (isDelimiter) first = i;
            continue;
        }
        if (isDelimiter) break;
        joined += bodyLines[i] + QStringLiteral("\r\n");
    }
    // With the delimiter "--=-=", the lines "--=-=x", "Content-Transfer-Encoding: base64", "",
    // "SGk=", "--=-=x" leave "SGk=" after the filter below, which decodes to "Hi". Without a
    // second delimiter line the section runs to the end of the body.
    const int at = joined.indexOf(QLatin1String("base64"));
    if (first < 0 || at < 0) return bodyLines;

    // Everything after "base64" but the last character; what is not in the
    // alphabet (line breaks, header text) is skipped as the decoder would.
    const QString encoded = joined.mid(at + 6, joined.size() - (at + 6) - 1);
    QByteArray alphabet;
    alphabet.reserve(encoded.size());
    for (QChar c : encoded)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' ||
            c == u'/' || c == u'=')
            alphabet += char(c.unicode());
    QString text = QString::fromUtf8(QByteArray::fromBase64(alphabet));
    if (removeLF) {
        text.replace(QStringLiteral("\r\n\n"), QStringLiteral("\r\n"));
        text.replace(QStringLiteral("\r\n\r\n"), QStringLiteral("\r\n"));
    }
    return {text};
}

QString OutputDelimiter(const QStringList& bodyLines, const QString& defaultDelimiter)
{
    for (int i = 0; i + 1 < bodyLines.size(); ++i) {
        if (!bodyLines[i].contains(QLatin1String("multipart/alternative;"), Qt::CaseInsensitive)) continue;
        if (!bodyLines[i + 1].contains(QLatin1String("boundary=\""), Qt::CaseInsensitive)) continue;
        QString d = bodyLines[i + 1].trimmed();
        // boundary="=-=ab=-=" becomes --=-=ab=-=" here, and the next replacement drops the closing
        // quote.
        d.replace(QLatin1String("boundary=\""), QLatin1String("--"));
        d.replace(QLatin1String("=-=\""), QLatin1String("=-="));
        return d;
    }
    return defaultDelimiter;
}

QString ChangeFileExt(const QString& name, const QString& ext)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // "mail.asc" gives "mail.txt"; in "a.b/c" the last dot sits before the separator, so the
    // result is "a.b/c.txt".
    const int delim = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return (dot > delim ? name.left(dot) : name) + ext;
}
