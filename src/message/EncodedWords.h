#pragma once
// Header text written as several encoded words (the usual form of a long
// Japanese subject or name). Each word carries its own base64 or Q text and
// its own padding, but a multibyte character, or an ISO-2022-JP escape
// sequence, may be split across two words of one charset. Decoding the
// words' texts joined ends at the first word's padding; decoding each word
// to text on its own breaks the split character. So each word is decoded to
// bytes on its own, the bytes of adjacent words of one charset are joined,
// and the run is written back as one base64 word, which the MIME library
// then decodes whole.
#include <QString>

// The header value with every run of adjacent encoded words (separated by
// blanks or folding only) of the same charset merged into one B word. Text
// outside encoded words is kept as it is.
QString MergeAdjacentEncodedWords(const QString& raw);
