#pragma once
// Text helpers of the reader: month names, file names, Japanese and other
// character sets. None of them needs GMime's parser or a window.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Two-digit month number ("01".."12") for the first English month name or
// abbreviation that token contains, case ignored; "0" for anything else.
QString MonthNumberFromName(const QString& token);

// ISO-2022-JP bytes to Unicode. Empty for empty input and for input that is
// not well-formed ISO-2022-JP (8-bit bytes, broken escapes, odd kanji bytes).
QString JisToUnicode(const QByteArray& bytes);

// Bytes in the given MIME charset to Unicode. Never fails: undecodable bytes
// become U+FFFD, an unknown or missing charset is guessed (UTF-8, then the
// Japanese encodings, then windows-1252).
QString DecodeCharset(const QByteArray& bytes, const QByteArray& charset);

// Text split into lines at CR LF, LF or CR; a final line break does not add
// an empty line.
QStringList SplitLines(const QString& text);

// "yyyy/mm/dd hh:nn:ss", or "yyyy/mm/dd" when the time is exactly midnight.
QString FormatMessageDate(int year, int month, int day, int hour, int minute, int second);
