#include "sender/TextEncoding.h"

#include "sender/AddressLine.h"
#include "sender/JisNormalise.h"

#include <glib.h>

QString MessageCharset(const QString& rowCharset, bool utf8Chosen)
{
    if (!rowCharset.isEmpty()) return rowCharset;
    return utf8Chosen ? kCharsetUtf8 : kCharsetJis;
}

bool IsJisCharset(const QString& charset) { return charset.compare(kCharsetJis, Qt::CaseInsensitive) == 0; }

QString TextForCharset(const QString& text, const QString& charset)
{
    const QString normalised = NormaliseForJis(text);
    return IsJisCharset(charset) ? WidenHalfwidthKana(normalised) : normalised;
}

namespace {
bool Convert(const QByteArray& utf8, const char* charset, QByteArray* out, gsize* readUpTo)
{
    gsize read = 0, written = 0;
    GError* err = nullptr;
    gchar* conv = g_convert(utf8.constData(), utf8.size(), charset, "UTF-8", &read, &written, &err);
    if (err) g_error_free(err);
    if (readUpTo) *readUpTo = read;
    if (!conv) return false;
    if (out) *out = QByteArray(conv, qsizetype(written));
    g_free(conv);
    return true;
}

// The characters of text one by one, a surrogate pair as one.
QStringList Characters(const QString& text)
{
    QStringList out;
    for (int i = 0; i < text.size(); ++i) {
        const int len = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        out << text.mid(i, len);
        i += len - 1;
    }
    return out;
}
} // namespace

bool EncodeText(const QString& text, const QString& charset, QByteArray* out, QString* bad)
{
    const QByteArray utf8 = text.toUtf8();
    if (charset.compare(kCharsetUtf8, Qt::CaseInsensitive) == 0) {
        *out = utf8;
        return true;
    }
    gsize read = 0;
    if (Convert(utf8, charset.toLatin1().constData(), out, &read)) return true;
    if (bad) {
        // read stops at the first character the charset cannot carry.
        const QString rest = QString::fromUtf8(utf8.constData() + read, qsizetype(utf8.size() - read));
        *bad = rest.isEmpty() ? QString() : QString(rest.at(0).isHighSurrogate() ? rest.left(2) : rest.left(1));
    }
    return false;
}

QStringList UnencodableCharacters(const QString& text, const QString& charset)
{
    QByteArray bytes;
    if (EncodeText(text, charset, &bytes, nullptr)) return {};
    // Only a text that fails is looked at character by character.
    QStringList out;
    for (const QString& ch : Characters(text)) {
        if (out.contains(ch)) continue;
        if (!EncodeText(ch, charset, &bytes, nullptr)) out << ch;
    }
    return out;
}

bool IsVendorCharacter(const QString& character)
{
    return !Convert(character.toUtf8(), "ISO-2022-JP", nullptr, nullptr) && Convert(character.toUtf8(), "WINDOWS-31J", nullptr, nullptr);
}

QString DescribeCharacter(const QString& character)
{
    const uint code = character.isEmpty() ? 0 : character.toUcs4().value(0);
    QString text = QStringLiteral("「%1」(U+%2").arg(character).arg(QString::number(code, 16).toUpper(), 4, u'0');
    if (IsVendorCharacter(character)) text += QStringLiteral(", 機種依存文字");
    return text + u')';
}

namespace {
bool NeedsEncoding(const QString& text)
{
    if (text.contains(QStringLiteral("=?"))) return true;
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return true;
    return false;
}

// The most bytes whose base64 fits in a word of at most length characters.
int MaxWordBytes(const QByteArray& prefix, int length) { return qMax(3, (length - int(prefix.size()) - 2) / 4 * 3); }
} // namespace

bool EncodeHeaderText(const QString& text, const QString& charset, QByteArray* out, QString* bad, int firstLineTaken, int trailing)
{
    out->clear();
    if (!NeedsEncoding(text)) {
        *out = text.toLatin1();
        return true;
    }
    const QByteArray prefix = "=?" + charset.toLatin1() + "?B?";
    // A word is at most 75 characters (RFC 2047) and a line that holds one at
    // most 76: the first word shares its line with the header's name, every
    // later one follows a folding space.
    auto maxBytes = [&] { return MaxWordBytes(prefix, qMin(75, 76 - trailing - (out->isEmpty() ? firstLineTaken : 1))); };
    auto put = [&](const QByteArray& bytes) {
        if (!out->isEmpty()) out->append("\n ");
        out->append(prefix + bytes.toBase64() + "?=");
    };
    // Words are cut where their bytes are a multiple of three when they can
    // be: a word ending in base64 padding makes readers that join adjacent
    // words (GMime among them) drop the words after it.
    QString chunk;
    QByteArray chunkBytes;
    int evenLength = 0;  // characters of chunk up to its last cut without padding
    QByteArray evenBytes;
    for (const QString& ch : Characters(text)) {
        QByteArray trial;
        if (!EncodeText(chunk + ch, charset, &trial, bad)) {
            if (bad && bad->isEmpty()) *bad = ch;
            return false;
        }
        if (trial.size() > maxBytes() && !chunk.isEmpty()) {
            if (evenLength > 0) {
                put(evenBytes);
                chunk = chunk.mid(evenLength);
            } else {
                put(chunkBytes);
                chunk.clear();
            }
            evenLength = 0;
            evenBytes.clear();
            if (!EncodeText(chunk + ch, charset, &trial, bad)) return false;
        }
        chunk += ch;
        chunkBytes = trial;
        if (chunkBytes.size() % 3 == 0) {
            evenLength = int(chunk.size());
            evenBytes = chunkBytes;
        }
    }
    if (!chunk.isEmpty()) put(chunkBytes);
    return true;
}

namespace {
QByteArray QuotedString(const QByteArray& text)
{
    QByteArray q = text;
    q.replace("\\", "\\\\").replace("\"", "\\\"");
    return '"' + q + '"';
}

// RFC 2231's attribute-char: what may stand unencoded in an extended value.
bool IsAttributeChar(char c)
{
    static const QByteArray specials = "*'%()<>@,;:\\\"/[]?=";
    return c > 0x20 && c < 0x7F && !specials.contains(c);
}
} // namespace

QByteArray FileNameParameters(const QByteArray& parameter, const QString& name, const QString& charset)
{
    // RFC 2231 in UTF-8 first: readers that take the first parameter of a
    // name (GMime) then read this one, and never the encoded words below,
    // which GMime decodes before it parses, so a quote in them ends the name.
    // Continuations keep their lines within 76 characters and never split a
    // %XX triple.
    QByteArray encoded;
    for (char c : name.toUtf8()) {
        if (IsAttributeChar(c)) encoded += c;
        else encoded += '%' + QByteArray::number(uchar(c), 16).toUpper().rightJustified(2, '0');
    }
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < encoded.size();) {
        // " filename*12*=UTF-8''" before the piece, ";" after it.
        const qsizetype room = 76 - (1 + parameter.size() + 5 + 7 + 1);
        qsizetype len = qMin<qsizetype>(room, encoded.size() - at);
        if (at + len < encoded.size()) {
            if (encoded.at(at + len - 1) == '%') len -= 1;
            else if (encoded.at(at + len - 2) == '%') len -= 2;
        }
        pieces << encoded.mid(at, len);
        at += len;
    }
    QByteArray out;
    if (pieces.size() <= 1) {
        out += ";\n " + parameter + "*=UTF-8''" + pieces.value(0);
    } else {
        for (int i = 0; i < pieces.size(); ++i)
            out += ";\n " + parameter + '*' + QByteArray::number(i) + '*' + '=' + (i == 0 ? "UTF-8''" : "") + pieces[i];
    }
    // The plain parameter, for readers that know no other.
    if (NeedsEncoding(name)) {
        QByteArray words;
        QString bad;
        const QString wordCharset = EncodeText(name, charset, &words, &bad) ? charset : kCharsetUtf8;
        EncodeHeaderText(name, wordCharset, &words, &bad, 1 + int(parameter.size()) + 2, 2);
        out += ";\n " + parameter + "=\"" + words + '"';
    } else {
        out += ";\n " + parameter + '=' + QuotedString(name.toLatin1());
    }
    return out;
}
