/*
 * Turns one line into an address, a name and a character set, and separately checks the form of an
 * address. ParseAddressLine splits the line into items, takes the last as the address and joins
 * the ones before it into the name. It does not call IsMailboxAddress, so its result may be empty
 * or malformed.
 */
#include "sender/AddressLine.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
bool IsSeparatorBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

// Comma- and blank-separated items; a double-quoted item may hold blanks and
// commas, with "" standing for one quote.
QStringList SplitItems(const QString& s)
{
    QStringList items;
    int i = 0;
    // A NUL ends the line, as it ends the text an editor hands over.
    const int nul = s.indexOf(QChar(0));
    const int n = nul < 0 ? s.size() : nul;
    while (i < n && IsSeparatorBlank(s[i])) ++i;
    while (i < n) {
        QString item;
        if (s[i] == u'"') {
            ++i;
            while (i < n) {
                if (s[i] == u'"') {
                    if (i + 1 < n && s[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += s[i++];
            }
        } else {
            const int start = i;
            while (i < n && s[i].unicode() > 32 && s[i] != u',') ++i;
            item = s.mid(start, i - start);
        }
        items << item;
        while (i < n && IsSeparatorBlank(s[i])) ++i;
        if (i < n && s[i] == u',') {
            // Only a comma that is the very last character adds an empty item: "a," gives "a" and
            // "", so the address comes out empty and "a" is the name.
            if (i + 1 == n) items << QString();
            ++i;
            while (i < n && IsSeparatorBlank(s[i])) ++i;
        }
    }
    return items;
}

QString TrimLow(const QString& s)
{
    int b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32) ++b;
    while (e > b && s[e - 1].unicode() <= 32) --e;
    return s.mid(b, e - b);
}
} // namespace

TAddressLine ParseAddressLine(const QString& line)
{
    QString text = line;
    // A closing curly quote counts as a plain one, so it must be changed before the split.
    text.replace(QChar(0x201D), u'"');
    const QStringList items = SplitItems(text);

    TAddressLine out;
    QString part = items.isEmpty() ? text : items.last();
    part = TrimLow(part);
    // Must run before the brackets are stripped, which would take the ">" and leave the letter in
    // the address: "<addr>>U" becomes "<addr>", then "addr". With both symbols present, ">U" wins.
    if (part.contains(QStringLiteral(">U"), Qt::CaseInsensitive)) {
        out.charset = kCharsetUtf8;
        part.remove(QStringLiteral(">U"), Qt::CaseInsensitive);
    } else if (part.contains(QStringLiteral(">J"), Qt::CaseInsensitive)) {
        out.charset = kCharsetJis;
        part.remove(QStringLiteral(">J"), Qt::CaseInsensitive);
    }
    static const QString kStripped = QStringLiteral("＜＞（）［］；：￥／<>()[];:\\/");
    for (QChar c : kStripped) part.remove(c);
    out.address = part;

    if (items.size() > 1) {
        // Items are joined without a blank, so A B addr gives the name AB; quoting "A B" keeps the
        // blank.
        for (int i = 0; i + 1 < items.size(); ++i) out.name += TrimLow(items[i]);
        out.name.remove(u'\'');
    }
    return out;
}

bool IsMailboxAddress(const QString& address)
{
    // RFC 5321's Mailbox without address literals; ASCII only, as the
    // envelope of a server without SMTPUTF8 needs it.
    static const QRegularExpression re(QStringLiteral(
        "^(?:[A-Za-z0-9!#$%&'*+\\-/=?^_`{|}~]+(?:\\.[A-Za-z0-9!#$%&'*+\\-/=?^_`{|}~]+)*"
        "|\"(?:[\\x20\\x21\\x23-\\x5B\\x5D-\\x7E]|\\\\[\\x20-\\x7E])*\")"
        "@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    // The index of the last "@" is the length of the local part, at most 64. The last one counts
    // because a quoted local part may hold "@" itself.
    return address.size() <= 254 && address.lastIndexOf(u'@') <= 64 && re.match(address).hasMatch();
}
