/*
 * Merges neighbouring encoded words of one charset in a header value into a single base64 word.
 * One pass over the matches collects a run's decoded bytes, and the run is written out when a word
 * does not join it or the input ends. Text between runs is copied unchanged, and the bytes are not
 * converted to another charset here.
 */
#include "message/EncodedWords.h"

#include <QByteArray>
#include <QRegularExpression>

namespace {
QByteArray DecodeQ(const QString& text)
{
    const QByteArray in = text.toLatin1();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < in.size()) {
            bool ok = false;
            // "=E3" becomes the byte 0xE3; when the two characters are not hex, the "=" is kept
            // and they are read as ordinary text.
            const int v = QByteArray(in.constData() + i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += static_cast<char>(v);
                i += 2;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray WordBytes(const QString& encoding, const QString& text)
{
    if (encoding.compare(QLatin1String("B"), Qt::CaseInsensitive) == 0)
        return QByteArray::fromBase64(text.toLatin1());
    return DecodeQ(text);
}

// The charset without an RFC 2231 language ("ISO-2022-JP*ja").
QString CharsetOf(const QString& field)
{
    return field.section(QLatin1Char('*'), 0, 0).toLower();
}

bool OnlyBlanks(QStringView gap)
{
    for (QChar c : gap)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
    return true;
}
} // namespace

QString MergeAdjacentEncodedWords(const QString& raw)
{
    if (!raw.contains(QLatin1String("=?"))) return raw;
    static const QRegularExpression word(QStringLiteral(R"(=\?([^?\s]+)\?([BbQq])\?([^?\s]*)\?=)"));
    QString out;
    out.reserve(raw.size());
    qsizetype copied = 0;  // raw[0, copied) is in out already

    QString runCharsetField, runCharset;
    QByteArray runBytes;
    int runWords = 0;
    qsizetype runStart = 0, runEnd = 0;
    auto flush = [&] {
        if (runWords == 0) return;
        // Copies the text before the run first, then the run, then moves copied past it; the
        // blanks inside a merged run are thereby dropped.
        out += raw.mid(copied, runStart - copied);
        if (runWords == 1) {
            out += raw.mid(runStart, runEnd - runStart);  // a lone word stays as written
        } else {
            out += QStringLiteral("=?") + runCharsetField + QStringLiteral("?B?") +
                   QString::fromLatin1(runBytes.toBase64()) + QStringLiteral("?=");
        }
        copied = runEnd;
        runWords = 0;
        runBytes.clear();
    };

    for (auto it = word.globalMatch(raw); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString charset = CharsetOf(m.captured(1));
        // Charsets are compared in lower case and without language, so "UTF-8" joins "utf-8*ja".
        // For example, "=?UTF-8?B?44E=?= =?UTF-8?B?gg==?=" yields the bytes E3 81 and 82, written
        // back as "=?UTF-8?B?44GC?=".
        const bool joins = runWords > 0 && charset == runCharset &&
                           OnlyBlanks(QStringView(raw).mid(runEnd, m.capturedStart() - runEnd));
        if (!joins) {
            flush();
            runCharsetField = m.captured(1).section(QLatin1Char('*'), 0, 0);
            runCharset = charset;
            runStart = m.capturedStart();
        }
        runBytes += WordBytes(m.captured(2), m.captured(3));
        runEnd = m.capturedEnd();
        ++runWords;
    }
    flush();
    out += raw.mid(copied);
    return out;
}
