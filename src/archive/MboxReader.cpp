#include "archive/MboxReader.h"

#include "message/GMimeSupport.h"

#include <fcntl.h>

namespace {
// Whether the line starting at at is ">...>From ".
bool IsQuotedFromLine(const QByteArray& text, qsizetype at)
{
    qsizetype i = at;
    while (i < text.size() && text.at(i) == '>') ++i;
    return i > at && text.mid(i, 5) == "From ";
}

bool IsFromLine(const QByteArray& text, qsizetype at)
{
    qsizetype i = at;
    while (i < text.size() && text.at(i) == '>') ++i;
    return text.mid(i, 5) == "From ";
}

// The header block's Content-Length; -1 when it has none that reads.
qint64 ContentLength(const QByteArray& header)
{
    qsizetype at = 0;
    for (;;) {
        at = header.indexOf(':', at);
        if (at < 0) return -1;
        const qsizetype lineStart = header.lastIndexOf('\n', at) + 1;
        if (header.mid(lineStart, at - lineStart).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0) break;
        at = header.indexOf('\n', at);
        if (at < 0) return -1;
    }
    const qsizetype eol = header.indexOf('\n', at);
    bool ok = false;
    const qint64 n = header.mid(at + 1, eol < 0 ? -1 : eol - at - 1).trimmed().toLongLong(&ok);
    return ok && n >= 0 ? n : -1;
}

// Where the body starts: after the first empty line (or at the end).
qint64 BodyStart(const QByteArray& bytes)
{
    qsizetype lineStart = 0;
    while (lineStart < bytes.size()) {
        const qsizetype eol = bytes.indexOf('\n', lineStart);
        if (eol < 0) break;
        const qsizetype len = eol - lineStart;
        if (len == 0 || (len == 1 && bytes.at(lineStart) == '\r')) return eol + 1;
        lineStart = eol + 1;
    }
    return bytes.size();
}

// The line break a writer puts after each message, before the next "From ".
void DropSeparator(QByteArray* bytes)
{
    if (bytes->endsWith("\r\n")) bytes->chop(2);
    else if (bytes->endsWith('\n')) bytes->chop(1);
}
} // namespace

QByteArray UnquoteFromLines(const QByteArray& body)
{
    if (!body.contains(">From ")) return body;
    QByteArray out;
    out.reserve(body.size());
    qsizetype lineStart = 0;
    while (lineStart < body.size()) {
        qsizetype eol = body.indexOf('\n', lineStart);
        const qsizetype end = eol < 0 ? body.size() : eol + 1;
        if (IsQuotedFromLine(body, lineStart)) out.append(body.constData() + lineStart + 1, end - lineStart - 1);
        else out.append(body.constData() + lineStart, end - lineStart);
        lineStart = end;
    }
    return out;
}

QByteArray QuoteFromLines(const QByteArray& message)
{
    if (!message.contains("From ")) return message;
    QByteArray out;
    out.reserve(message.size() + 64);
    qsizetype lineStart = 0;
    while (lineStart < message.size()) {
        qsizetype eol = message.indexOf('\n', lineStart);
        const qsizetype end = eol < 0 ? message.size() : eol + 1;
        if (IsFromLine(message, lineStart)) out.append('>');
        out.append(message.constData() + lineStart, end - lineStart);
        lineStart = end;
    }
    return out;
}

struct TMboxReader::TImpl {
    QString path;
    QFile file;  // the message bytes are read from here by offset
    TGObjectRef<GMimeStream> stream;
    TGObjectRef<GMimeParser> parser;
    qint64 position = 0;
};

TMboxReader::TMboxReader(const QString& path) : FImpl(std::make_unique<TImpl>())
{
    FImpl->path = path;
    FImpl->file.setFileName(path);
}

TMboxReader::~TMboxReader() = default;

bool TMboxReader::open(QString* error)
{
    EnsureGMime();
    if (!FImpl->file.open(QIODevice::ReadOnly)) {
        *error = FImpl->file.errorString();
        return false;
    }
    const QByteArray head = FImpl->file.peek(5);
    if (!head.isEmpty() && head != "From ") {
        *error = QStringLiteral("not an mbox file (it does not start with a \"From \" line)");
        return false;
    }
    GError* err = nullptr;
    FImpl->stream.reset(g_mime_stream_fs_open(QFile::encodeName(FImpl->path).constData(), O_RDONLY, 0, &err));
    if (err) {
        *error = QString::fromUtf8(err->message);
        g_error_free(err);
        return false;
    }
    FImpl->parser.reset(g_mime_parser_new_with_stream(FImpl->stream.get()));
    g_mime_parser_set_format(FImpl->parser.get(), GMIME_FORMAT_MBOX);
    // Parts stay ranges of the file rather than copies: only the offsets
    // are wanted of the parse.
    g_mime_parser_set_persist_stream(FImpl->parser.get(), TRUE);
    // The parser's own use of Content-Length trusts the field blindly: one
    // that counts more than the body swallows the next message. next()
    // follows the field only where it ends at a "From " line.
    g_mime_parser_set_respect_content_length(FImpl->parser.get(), FALSE);
    return true;
}

// Whether a message may end at offset: the file ends there, or a "From "
// line starts there, after the separating line break.
bool TMboxReader::endsAt(qint64 offset, qint64* next)
{
    QFile& f = FImpl->file;
    if (offset > f.size() || !f.seek(offset)) return false;
    QByteArray ahead = f.read(7);
    qint64 skip = ahead.startsWith("\r\n") ? 2 : ahead.startsWith('\n') ? 1 : 0;
    ahead = ahead.mid(skip);
    if (offset + skip == f.size() || ahead.startsWith("From ")) {
        *next = offset + skip;
        return true;
    }
    return false;
}

bool TMboxReader::next(QByteArray* message, qint64* offset)
{
    TImpl& m = *FImpl;
    if (!m.parser || g_mime_parser_eos(m.parser.get())) return false;
    TGObjectRef<GMimeMessage> parsed(g_mime_parser_construct_message(m.parser.get(), ReaderParserOptions()));
    if (!parsed) return false;
    const qint64 marker = g_mime_parser_get_mbox_marker_offset(m.parser.get());
    const qint64 headersBegin = g_mime_parser_get_headers_begin(m.parser.get());
    qint64 end = g_mime_parser_tell(m.parser.get());
    if (headersBegin < 0 || end < headersBegin || !m.file.seek(headersBegin)) return false;
    QByteArray bytes = m.file.read(end - headersBegin);
    if (bytes.size() != end - headersBegin) return false;
    // The body starts after the blank line that ends the header block.
    const qint64 bodyStart = BodyStart(bytes);
    const qint64 length = ContentLength(bytes.left(bodyStart));
    bool counted = false;  // the body is what Content-Length counts
    qint64 next = 0;
    if (length >= 0 && endsAt(headersBegin + bodyStart + length, &next)) {
        // mboxcl2: a body with "From " lines of its own, unquoted. The
        // parser goes on from the message after it.
        counted = true;
        if (next != end) {
            m.file.seek(headersBegin);
            bytes = m.file.read(bodyStart + length);
            g_mime_stream_seek(m.stream.get(), next, GMIME_STREAM_SEEK_SET);
            g_mime_parser_init_with_stream(m.parser.get(), m.stream.get());
            end = next;
        } else {
            bytes.truncate(bodyStart + length);
        }
    } else {
        DropSeparator(&bytes);
    }
    m.position = end;
    // A header line is never ">From " of itself: always unquoted. A body
    // that Content-Length counts exactly was written without quoting: a
    // writer that quotes changes the body's length and does not mend the
    // field.
    if (counted) bytes = UnquoteFromLines(bytes.left(bodyStart)) + bytes.mid(bodyStart);
    else bytes = UnquoteFromLines(bytes);
    *message = std::move(bytes);
    *offset = marker;
    return true;
}

qint64 TMboxReader::size() const { return FImpl->file.size(); }
qint64 TMboxReader::position() const { return FImpl->position; }
