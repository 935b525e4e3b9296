#include "store/bodyindex/BodyGrams.h"

#include <algorithm>
#include <iterator>

bool IsGramBreak(char32_t c)
{
    switch (c) {
    case U' ': case U'\t': case U'\r': case U'\n': case U'\f': case U'\v':
    case 0x00A0: case 0x3000:
        return true;
    default:
        return c >= 0xD800 && c <= 0xDFFF;  // an unpaired surrogate
    }
}

namespace {
// Calls f(a, b) for every pair of neighbouring characters of text[from, to)
// in which neither is a break.
template <typename F>
void ForEachPair(const QString& text, qsizetype from, qsizetype to, F f)
{
    char32_t previous = U' ';
    for (qsizetype i = from; i < to; ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < to && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!IsGramBreak(c) && !IsGramBreak(previous)) f(MakeGram(previous, c));
        previous = c;
    }
}

void SortUnique(std::vector<TGram>& v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}
} // namespace

std::vector<TGram> BodyGrams(const QString& body)
{
    std::vector<TGram> grams;
    grams.reserve(static_cast<size_t>(body.size()));
    ForEachPair(body, 0, body.size(), [&](TGram g) { grams.push_back(g); });
    SortUnique(grams);
    return grams;
}

std::vector<TGram> PatternGrams(const QString& pattern)
{
    std::vector<TGram> grams;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= pattern.size(); ++i) {
        if (i < pattern.size() && pattern.at(i) != QLatin1Char('%') && pattern.at(i) != QLatin1Char('_')) continue;
        ForEachPair(pattern, start, i, [&](TGram g) { grams.push_back(g); });
        start = i + 1;
    }
    SortUnique(grams);
    return grams;
}

void AppendDocs(QByteArray& row, qint64 last, const qint64* docs, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        quint64 gap = static_cast<quint64>(docs[i] - last);
        last = docs[i];
        while (gap >= 0x80) {
            row.append(static_cast<char>((gap & 0x7F) | 0x80));
            gap >>= 7;
        }
        row.append(static_cast<char>(gap));
    }
}

bool DecodeDocs(const QByteArray& row, TDocList& out)
{
    const size_t before = out.size();
    qint64 last = 0;
    quint64 gap = 0;
    int shift = 0;
    for (const char ch : row) {
        const auto byte = static_cast<unsigned char>(ch);
        if (shift > 56) {
            out.resize(before);
            return false;
        }
        gap |= static_cast<quint64>(byte & 0x7F) << shift;
        if (byte & 0x80) {
            shift += 7;
            continue;
        }
        last += static_cast<qint64>(gap);
        out.push_back(last);
        gap = 0;
        shift = 0;
    }
    if (shift != 0) {
        out.resize(before);
        return false;
    }
    return true;
}

TDocList IntersectDocs(const TDocList& a, const TDocList& b)
{
    TDocList out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

TDocList UniteDocs(const TDocList& a, const TDocList& b)
{
    TDocList out;
    out.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

void NormaliseDocs(TDocList& docs)
{
    std::sort(docs.begin(), docs.end());
    docs.erase(std::unique(docs.begin(), docs.end()), docs.end());
}
