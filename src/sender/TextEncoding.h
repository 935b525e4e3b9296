#pragma once
// Text in a message's character set: which set a row uses, the text as that
// set's bytes, what it cannot carry, header encoded words (RFC 2047) and the
// parameters of attachment names (RFC 2231). No character is ever replaced
// by "?": text a set cannot carry is refused and named.
#include <QByteArray>
#include <QString>
#include <QStringList>

// "UTF-8" or "ISO-2022-JP": the row's option symbol, else the Encoding choice.
QString MessageCharset(const QString& rowCharset, bool utf8Chosen);

bool IsJisCharset(const QString& charset);

// The text as it goes out in charset: NormaliseForJis always, and for
// ISO-2022-JP half-width katakana made full-width (the set has none).
QString TextForCharset(const QString& text, const QString& charset);

// Text as charset bytes. False with *bad set to the first character the
// charset cannot carry.
bool EncodeText(const QString& text, const QString& charset, QByteArray* out, QString* bad);

// Every distinct character of text that charset cannot carry, in the order
// they first occur (a character outside the BMP is one entry).
QStringList UnencodableCharacters(const QString& text, const QString& charset);

// A character of the Windows Japanese code page's vendor rows (NEC special
// characters, NEC-selected and IBM extensions: ①, Ⅱ, ㈱, 髙, 﨑 ...), which
// ISO-2022-JP cannot carry.
bool IsVendorCharacter(const QString& character);

// "「①」(U+2460, 機種依存文字)": how a refused character is named.
QString DescribeCharacter(const QString& character);

// One header text as encoded words (RFC 2047, "B"), each at most 75
// characters, joined by folding whitespace; plain ASCII text is left as is.
// firstLineTaken is what precedes the text on its line ("Subject: " is 9)
// and trailing what may follow a word on its line (a closing quote and a
// semicolon), so every line that holds a word stays within 76 characters.
bool EncodeHeaderText(const QString& text, const QString& charset, QByteArray* out, QString* bad, int firstLineTaken = 0,
                      int trailing = 0);

// A file-name parameter of Content-Type or Content-Disposition, starting
// with "; ": the RFC 2231 form in UTF-8 (continued over several lines when
// long), then, for readers that know only the plain parameter, name="..."
// with encoded words in charset (UTF-8 where charset cannot carry the name),
// or the ASCII name with its quotes and backslashes escaped.
QByteArray FileNameParameters(const QByteArray& parameter, const QString& name, const QString& charset);
