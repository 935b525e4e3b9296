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
    // A body repeats most of its pairs: drop repeats in an open-addressed
    // table first, so only the distinct pairs are sorted. The table stays
    // with the thread and only the slots a body used are cleared after it.
    thread_local std::vector<TGram> table;
    size_t size = 1024;
    while (size < static_cast<size_t>(body.size()) * 2) size *= 2;
    if (table.size() < size) table.assign(size, -1);  // no pair is negative
    size = table.size();
    std::vector<TGram> grams;
    std::vector<size_t> used;
    ForEachPair(body, 0, body.size(), [&](TGram g) {
        size_t at = static_cast<size_t>((static_cast<quint64>(g) * 0x9E3779B97F4A7C15ULL) >> 20) & (size - 1);
        while (table[at] != -1) {
            if (table[at] == g) return;
            at = (at + 1) & (size - 1);
        }
        table[at] = g;
        used.push_back(at);
        grams.push_back(g);
    });
    for (const size_t at : used) table[at] = -1;
    std::sort(grams.begin(), grams.end());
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

namespace {
void PutVarint(QByteArray& out, quint64 v)
{
    while (v >= 0x80) {
        out.append(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.append(static_cast<char>(v));
}

bool GetVarint(const QByteArray& in, qsizetype& at, quint64* v)
{
    *v = 0;
    for (int shift = 0; at < in.size() && shift <= 63; shift += 7) {
        const auto byte = static_cast<unsigned char>(in.at(at++));
        *v |= static_cast<quint64>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}
} // namespace

void AppendChunk(QByteArray& row, const qint64* docs, size_t count)
{
    if (count == 0) return;
    PutVarint(row, count);
    PutVarint(row, static_cast<quint64>(docs[0]));
    for (size_t i = 1; i < count; ++i) PutVarint(row, static_cast<quint64>(docs[i] - docs[i - 1]));
}

bool DecodeDocs(const QByteArray& row, TDocList& out)
{
    const size_t before = out.size();
    qsizetype at = 0;
    while (at < row.size()) {
        quint64 count = 0, value = 0;
        if (!GetVarint(row, at, &count) || count == 0 || count > static_cast<quint64>(row.size()) ||
            !GetVarint(row, at, &value)) {
            out.resize(before);
            return false;
        }
        out.push_back(static_cast<qint64>(value));
        for (quint64 i = 1; i < count; ++i) {
            quint64 gap = 0;
            if (!GetVarint(row, at, &gap)) {
                out.resize(before);
                return false;
            }
            value += gap;
            out.push_back(static_cast<qint64>(value));
        }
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
