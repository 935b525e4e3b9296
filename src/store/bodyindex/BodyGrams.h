#pragma once
// The body index's vocabulary. A body is indexed as the set of pairs of
// neighbouring characters (code points) it holds; a keyword can only be in
// the bodies that hold every pair of its literal pieces. The index narrows,
// the LIKE rule decides: these sets only ever have to hold at least every
// body the rule accepts.
//
// Pairs with a blank, a line end or an unpaired surrogate in them are left
// out on both sides: they are the commonest pairs, and a keyword's pieces
// never span a blank (the search turns blanks into "%").
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

using TGram = qint64;
// Document numbers, ascending and unique.
using TDocList = std::vector<qint64>;

// Whether a character ends a pair rather than taking part in one.
inline bool IsGramBreak(char32_t c)
{
    switch (c) {
    case U' ': case U'\t': case U'\r': case U'\n': case U'\f': case U'\v':
    case 0x00A0: case 0x3000:
        return true;
    default:
        return c >= 0xD800 && c <= 0xDFFF;  // an unpaired surrogate
    }
}
inline TGram MakeGram(char32_t a, char32_t b) { return (static_cast<qint64>(a) << 21) | static_cast<qint64>(b); }

// Calls f(pair) for every pair of neighbouring characters of text[from, to)
// in which neither is a break, repeats included, in text order.
template <typename F>
void ForEachGram(const QString& text, qsizetype from, qsizetype to, F f)
{
    const ushort* const s = text.utf16();
    char32_t previous = U' ';
    for (qsizetype i = from; i < to; ++i) {
        char32_t c = s[i];
        if (QChar::isHighSurrogate(c) && i + 1 < to && QChar::isLowSurrogate(s[i + 1])) {
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), static_cast<char16_t>(s[i + 1]));
            ++i;
        }
        if (!IsGramBreak(c) && !IsGramBreak(previous)) f(MakeGram(previous, c));
        previous = c;
    }
}

// Every pair of a body, sorted and unique.
std::vector<TGram> BodyGrams(const QString& body);
// The pairs every text a LIKE pattern matches must hold: those inside its
// literal pieces (the runs between "%" and "_"), sorted and unique. Empty
// when it has none: the pattern cannot be narrowed.
std::vector<TGram> PatternGrams(const QString& likePattern);

// A posting row is a run of chunks, each [count][first number][gaps...]
// in LEB128, numbers ascending within a chunk. A chunk stands on its own,
// so one can be appended to a row without reading it.
void AppendChunk(QByteArray& row, const qint64* docs, size_t count);
// Decodes one row's numbers onto the end of out (not sorted across
// chunks). False for bytes that are not a posting row (then out is as it
// was).
bool DecodeDocs(const QByteArray& row, TDocList& out);

// Set operations on ascending lists.
TDocList IntersectDocs(const TDocList& a, const TDocList& b);
TDocList UniteDocs(const TDocList& a, const TDocList& b);
// Sorts and removes repeats (rows from several writers interleave).
void NormaliseDocs(TDocList& docs);
