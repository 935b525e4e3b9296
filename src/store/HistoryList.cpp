/*
 * Keeps a most-recent-first list of entered texts, and loads and saves such lists as text files.
 * enter, leave and switched go through insert, which puts the newest text at index 0 and holds the
 * list to kMaxEntries. Loading decodes the bytes, splits them into lines and filters those.
 */
#include "store/HistoryList.h"

#include "core/ListFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {
constexpr qint64 kReadLimit = 1 << 20;
}

void THistoryList::insert(const QString& text)
{
    // Inserting before searching leaves an older copy at index 1 or later: with a, b, c, entering
    // c gives c, a, b, c, and index 3 goes.
    entries.insert(0, text);
    const qsizetype later = entries.indexOf(text, 1);
    if (later > 0) entries.removeAt(later);
    while (entries.size() > kMaxEntries) entries.removeAt(kMaxEntries);
}

QString THistoryList::enter(const QString& text, bool removeBlanks)
{
    QString t = text;
    // A text of blanks alone becomes empty here and so takes the removal branch below.
    if (removeBlanks && t.contains(QLatin1Char(' '))) t = t.trimmed().remove(QLatin1Char(' '));
    if (t.isEmpty()) {
        if (lastPicked >= 0 && lastPicked < entries.size()) entries.removeAt(lastPicked);
        return QString();
    }
    insert(t);
    return entries.first();
}

QString THistoryList::leave(const QString& text)
{
    if (text.isEmpty()) return text;
    insert(text);
    return entries.first();
}

void THistoryList::switched(const QString& newer, const QString& older)
{
    if (newer.isEmpty()) return;
    insert(newer);
    if (older.isEmpty() || older == newer || entries.contains(older)) return;
    entries.insert(1, older);
    while (entries.size() > kMaxEntries) entries.removeAt(kMaxEntries);
}

QStringList LoadHistoryFile(const QString& path, int ansiCodePage, int maxLines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = f.read(kReadLimit);
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // One invalid sequence switches the whole file to the code page, with Latin-1 when no decoder
    // for that page is available.
    if (utf8.hasError()) {
        QStringDecoder legacy(QStringLiteral("CP%1").arg(ansiCodePage).toLatin1().constData());
        text = legacy.isValid() ? legacy(bytes) : QString::fromLatin1(bytes);
    }
    // A file cut at the read limit ends in a partial line; binary content
    // gives lines nobody typed, so a line holding control characters is left out.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    if (bytes.size() >= kReadLimit && !lines.isEmpty()) lines.removeLast();
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x08\\x0B\\x0C\\x0E-\\x1F]"));
    QStringList out;
    for (const QString& l : lines) {
        // The limit counts kept lines, so a skipped one takes no place.
        if (maxLines >= 0 && out.size() >= maxLines) break;
        if (!control.match(l).hasMatch()) out << l;
    }
    return out;
}

bool SaveHistoryFile(const QString& path, const QStringList& lines)
{
    return SaveListFile(path, lines);
}
