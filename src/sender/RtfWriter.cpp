/*
 * Builds and writes the run list that the RTF reader fills. Text is appended run by run, and
 * plainText() flattens the runs for sending. WriteRtf() goes over the runs twice, first to collect
 * fonts and colours for the tables at the head, then to write each run with indexes into them.
 */
#include "sender/RtfDocument.h"

#include <QStringList>

void TRtfDocument::append(const QString& text, const TRtfFormat& format)
{
    if (text.isEmpty()) return;
    if (!runs.isEmpty() && runs.last().format == format) runs.last().text += text;
    else runs.append({text, format});
}

QString TRtfDocument::plainText() const
{
    QString out;
    for (const TRtfRun& r : runs) out += r.text;
    // Line breaks are converted first, so a final U+2028 is dropped like a paragraph end. One goes
    // at most: "a\n\n" becomes "a\n".
    out.replace(QChar(0x2028), u'\n');
    if (out.endsWith(u'\n')) out.chop(1);
    return out;
}

bool LooksLikeRtf(const QByteArray& bytes)
{
    int i = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) i = 3;
    return bytes.mid(i, 5) == "{\\rtf";
}

namespace {
void AppendText(QByteArray& out, const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\par\r\n";
        } else if (u == 0x2028) {
            out += "\\line ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else {
            // \u takes a signed 16-bit number; surrogates go as two units.
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
}
} // namespace

QByteArray WriteRtf(const TRtfDocument& doc)
{
    QStringList fonts;
    QVector<qint64> colors;
    for (const TRtfRun& r : doc.runs) {
        if (!r.format.font.isEmpty() && !fonts.contains(r.format.font)) fonts << r.format.font;
        if (r.format.color >= 0 && !colors.contains(r.format.color)) colors << r.format.color;
    }
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\r\n{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
        AppendText(out, fonts[i]);
        out += ";}";
    }
    // The leading ';' makes entry 0 the automatic colour, so the first collected colour is \cf1;
    // hence the + 1 below.
    out += "}\r\n{\\colortbl ;";
    for (qint64 c : colors)
        out += "\\red" + QByteArray::number((c >> 16) & 0xFF) + "\\green" + QByteArray::number((c >> 8) & 0xFF)
            + "\\blue" + QByteArray::number(c & 0xFF) + ';';
    out += "}\r\n\\pard\\plain\r\n";
    for (const TRtfRun& r : doc.runs) {
        const TRtfFormat& f = r.format;
        // A group per run keeps its bold or colour from reaching the next one.
        out += '{';
        if (!f.font.isEmpty()) out += "\\f" + QByteArray::number(fonts.indexOf(f.font));
        out += "\\fs" + QByteArray::number(f.halfPoints);
        if (f.bold) out += "\\b";
        if (f.italic) out += "\\i";
        if (f.underline) out += "\\ul";
        if (f.color >= 0) out += "\\cf" + QByteArray::number(colors.indexOf(f.color) + 1);
        // Ends the last control word: without it, a run starting with "12" would turn \fs24 into
        // \fs2412.
        out += ' ';
        AppendText(out, r.text);
        out += '}';
    }
    out += "\r\n}\r\n";
    return out;
}
