#include "message/LongHeaders.h"

#include <QIODevice>

QString HeaderCutNote()
{
    return QStringLiteral("［以下略：このヘッダーは長すぎるため、先頭の%1 MBまでを読みました］").arg(kMaxHeaderFieldBytes >> 20);
}

QByteArray CutHeaderField(const QByteArray& field, qsizetype maxBytes)
{
    if (field.size() <= maxBytes) return field;
    auto blank = [&](qsizetype i) { return field[i] == ' ' || field[i] == '\t' || field[i] == '\r' || field[i] == '\n'; };
    qsizetype end = maxBytes;
    while (end > maxBytes / 2 && !blank(end)) --end;
    // A word that fills most of the limit is cut where the limit falls.
    if (!blank(end)) end = maxBytes;
    while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == '\t' || field[end - 1] == '\r' || field[end - 1] == '\n'))
        --end;
    return field.left(end);
}

TCappedHeaderBlock CapHeaderFields(QIODevice& file, qsizetype maxFieldBytes)
{
    TCappedHeaderBlock out;
    QByteArray field;
    bool fieldCut = false;
    const QByteArray note = ' ' + HeaderCutNote().toUtf8();
    auto endField = [&] {
        if (field.isEmpty()) return;
        if (fieldCut) {
            field = CutHeaderField(field, maxFieldBytes) + note + "\r\n";
            ++out.cutFields;
        } else if (!field.endsWith('\n')) {
            field += "\r\n";
        }
        out.block += field;
        field.clear();
        fieldCut = false;
    };
    auto keep = [&](const char* data, qsizetype n) {
        if (fieldCut) return;
        // One byte past the limit tells a cut field from one that fits exactly.
        const qsizetype room = maxFieldBytes + 1 - field.size();
        field.append(data, qMin(n, room));
        fieldCut = field.size() > maxFieldBytes;
    };

    file.seek(0);
    qint64 offset = 0;       // of the chunk's first byte in the file
    bool atLineStart = true;
    qint64 lineStart = 0;
    bool lineHasText = false;  // anything but CR on the line so far
    constexpr qint64 kChunk = 1 << 20;
    for (;;) {
        const QByteArray chunk = file.read(kChunk);
        if (chunk.isEmpty()) break;
        const char* p = chunk.constData();
        const qsizetype n = chunk.size();
        qsizetype i = 0;
        while (i < n) {
            if (atLineStart) {
                lineStart = offset + i;
                lineHasText = false;
                const char c = p[i];
                // A line that starts with a blank continues the field.
                if (c != ' ' && c != '\t' && c != '\r' && c != '\n') endField();
                atLineStart = false;
            }
            const char* nl = static_cast<const char*>(memchr(p + i, '\n', size_t(n - i)));
            const qsizetype lineEnd = nl ? (nl - p) + 1 : n;  // past the LF when there is one
            for (qsizetype k = i; k < lineEnd && !lineHasText; ++k)
                lineHasText = p[k] != '\r' && p[k] != '\n';
            if (nl && !lineHasText) {
                // The blank line: the fields end here.
                endField();
                out.restOffset = lineStart;
                return out;
            }
            keep(p + i, lineEnd - i);
            i = lineEnd;
            if (nl) atLineStart = true;
        }
        offset += n;
    }
    endField();
    out.restOffset = offset;
    return out;
}
