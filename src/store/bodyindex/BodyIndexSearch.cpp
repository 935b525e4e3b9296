#include "store/bodyindex/BodyIndexSearch.h"

#include "store/SearchCondition.h"
#include "store/bodyindex/BodyIndexSchema.h"
#include "store/bodyindex/BodyPattern.h"

#include <deque>
#include <map>

namespace {
// How many numbers writers have taken: at least the indexed bodies, so
// that a share of it is a safe measure of a keyword's density.
bool NumbersGiven(TFbTransaction& tr, qint64* numbers, QString* error)
{
    TFbStatement q(*tr.db());
    // A step of 0 reads the sequence without advancing it. Writers take whole blocks, so the value
    // also counts numbers not used yet.
    if (!q.prepare(tr, QStringLiteral("select gen_id(BODY_DOC_SEQ, 0) from rdb$database")) || !q.execute(tr) || !q.fetch()) {
        *error = q.error().text;
        return false;
    }
    *numbers = q.value(0).toLongLong();
    q.closeCursor();
    return true;
}

// About how many bytes a pair's list holds, told by its first row alone
// (one record read, where counting the rows would read them all): a full
// row of a common pair covers a short stretch of numbers and one of a
// rare pair a long one, so its bytes times the stretches in the numbers
// given out is near the list's size; a row not full is most of a rare
// pair's list, or all of it.
bool EstimateBytes(TFbStatement& q, TFbTransaction& tr, TGram gram, qint64 numbers, qint64* bytes, QString* error)
{
    if (!q.isPrepared() &&
        !q.prepare(tr, QStringLiteral("select first 1 HITS from BODY_POSTING where GRAM = :Gram order by FIRST_DOC"))) {
        *error = q.error().text;
        return false;
    }
    if (!q.execute(tr, {{QStringLiteral("Gram"), gram}})) {
        *error = q.error().text;
        return false;
    }
    *bytes = 0;
    if (!q.fetch()) {
        if (!q.error().isSet()) return true;  // no body holds the pair
        *error = q.error().text;
        return false;
    }
    const QByteArray row = q.value(0).toByteArray();
    q.closeCursor();
    TPairHitsReader reader;
    if (!reader.addRow(row)) {
        *error = QStringLiteral("body index: a posting row of pair %1 is damaged").arg(gram);
        return false;
    }
    const TPairHits first = reader.finish();
    *bytes = row.size();
    if (row.size() < kPostingRowBytes / 2 || first.size() < 2) return true;
    const qint64 stretch = first.docs.back() - first.docs.front() + 1;
    *bytes = row.size() * std::max<qint64>(1, numbers / stretch);
    return true;
}

// One pair's bodies and offsets, from all its rows; given only, those of
// the bodies in it alone.
bool ReadPosting(TFbStatement& q, TFbTransaction& tr, TGram gram, TPairHits* hits, QString* error,
                 const TDocList* only = nullptr)
{
    if (!q.isPrepared() && !q.prepare(tr, QStringLiteral("select HITS from BODY_POSTING where GRAM = :Gram"))) {
        *error = q.error().text;
        return false;
    }
    if (!q.execute(tr, {{QStringLiteral("Gram"), gram}})) {
        *error = q.error().text;
        return false;
    }
    TPairHitsReader reader(only);
    while (q.fetch()) {
        if (!reader.addRow(q.value(0).toByteArray())) {
            *error = QStringLiteral("body index: a posting row of pair %1 is damaged").arg(gram);
            q.closeCursor();
            return false;
        }
    }
    if (q.error().isSet()) {
        *error = q.error().text;
        return false;
    }
    *hits = reader.finish();
    return true;
}

// The candidates of one line that its offsets confirm; a candidate one of
// whose pairs kept no offsets stays in, and *unsure is set.
TDocList MatchExactly(const TBodyPattern& p, const std::vector<const TPairHits*>& hits, const TDocList& candidates,
                      bool* unsure)
{
    TDocList out;
    std::vector<size_t> cursor(hits.size(), 0);
    std::vector<TOffsets> offsets(hits.size());
    for (const qint64 doc : candidates) {
        bool known = true;
        for (size_t j = 0; j < hits.size(); ++j) {
            const TPairHits& h = *hits[j];
            cursor[j] = static_cast<size_t>(std::lower_bound(h.docs.begin() + static_cast<qsizetype>(cursor[j]), h.docs.end(), doc) -
                                            h.docs.begin());
            offsets[j] = {h.firstAt(cursor[j]), h.countAt(cursor[j])};
            if (offsets[j].count == 0) known = false;
        }
        if (!known) {
            *unsure = true;
            out.push_back(doc);
        } else if (MatchesAtOffsets(p, [&](size_t i) { return offsets[i]; })) {
            out.push_back(doc);
        }
    }
    return out;
}

// Prepares again only when the text differs from the last one, so full batches share one prepared
// statement.
bool Insert(TFbStatement& q, TFbTransaction& tr, const QString& sql, const QVariantMap& values, QString* error)
{
    if ((!q.isPrepared() || q.sql() != sql) && !q.prepare(tr, sql)) {
        *error = q.error().text;
        return false;
    }
    if (!q.execute(tr, values)) {
        *error = q.error().text;
        return false;
    }
    return true;
}

// Puts the candidates into table (BODY_HIT, keyed for a walk's lookups,
// or BODY_LEAD, for a join they lead), many to a statement: one round
// trip per row would dominate a search on a server.
bool FillHits(TFbTransaction& tr, const TDocList& docs, const QString& table, QString* error)
{
    constexpr int kPerStatement = 128;
    auto statementFor = [&](int rows) {
        QString sql = QStringLiteral("insert into %1 (DOC_NO) ").arg(table);
        for (int i = 0; i < rows; ++i) {
            if (i > 0) sql += QStringLiteral(" union all ");
            sql += QStringLiteral("select cast(:D%1 as bigint) from rdb$database").arg(i);
        }
        return sql;
    };
    TFbStatement many(*tr.db()), rest(*tr.db());
    const QString manySql = statementFor(kPerStatement);
    size_t at = 0;
    QVariantMap values;
    while (at < docs.size()) {
        const int rows = static_cast<int>(std::min<size_t>(kPerStatement, docs.size() - at));
        values.clear();
        for (int i = 0; i < rows; ++i) values.insert(QStringLiteral("D%1").arg(i), docs[at + static_cast<size_t>(i)]);
        if (!Insert(rows == kPerStatement ? many : rest, tr, rows == kPerStatement ? manySql : statementFor(rows), values, error))
            return false;
        at += static_cast<size_t>(rows);
    }
    return true;
}
} // namespace

bool BodyIndexComplete(TFbTransaction& tr, QString* error, bool* complete)
{
    TFbStatement q(*tr.db());
    // One row without a number settles the question, so the query asks for no more than one.
    if (!q.prepare(tr, QStringLiteral("select first 1 1 from Message_IdxTbl where Doc_No is null")) || !q.execute(tr)) {
        *error = q.error().text;
        return false;
    }
    *complete = !q.fetch();
    // A failed fetch also returns false and would look like a complete index, so the error is
    // checked before the caller may use the answer.
    if (q.error().isSet()) {
        *error = q.error().text;
        return false;
    }
    q.closeCursor();
    return true;
}

bool FindBodyCandidates(TFbTransaction& tr, const QStringList& lines, bool all, TBodyCandidates* out, QString* error)
{
    *out = {};
    if (!KeywordListHasText(lines)) return true;
    std::vector<TBodyPattern> patterns;
    bool exact = true;
    for (const QString& line : lines) {
        TBodyPattern p = ParseBodyPattern(KeywordTerm(line));
        if (p.grams.empty()) {
            if (!all) return true;  // one line matching any body: nothing to narrow
            exact = false;          // this line does not narrow; LIKE tests it
            continue;
        }
        if (!p.exact) exact = false;
        patterns.push_back(std::move(p));
    }
    if (patterns.empty()) return true;
    bool complete = false;
    if (!BodyIndexComplete(tr, error, &complete)) return false;
    if (!complete) return true;

    // Each pair's size, and for an exact line only the pairs that cover
    // its characters at the least cost.
    qint64 numbers = 0;
    if (!NumbersGiven(tr, &numbers, error)) return false;
    TFbStatement estimate(*tr.db());
    std::map<TGram, qint64> size;  // bytes, about
    for (const TBodyPattern& p : patterns) {
        for (const TGram g : p.grams) {
            if (size.count(g)) continue;
            if (!EstimateBytes(estimate, tr, g, numbers, &size[g], error)) return false;
        }
    }
    for (TBodyPattern& p : patterns) CoverPieces(p, [&](TGram g) { return size[g]; });

    TFbStatement q(*tr.db());
    std::map<TGram, TPairHits> whole;  // pairs read in full, for the lines that share them
    TDocList result;
    bool first = true;
    for (const TBodyPattern& p : patterns) {
        if (all && !first && result.empty()) break;
        // The smallest list first, read whole; every next one only for
        // the bodies still in: the rest of a common pair's list is passed
        // over as it is read.
        std::vector<TGram> order = p.grams;
        std::sort(order.begin(), order.end(), [&](TGram a, TGram b) { return size[a] < size[b]; });
        std::map<TGram, const TPairHits*> hitsOf;
        std::deque<TPairHits> passedOver;  // the lists read for this line only
        TDocList term;
        for (size_t i = 0; i < order.size(); ++i) {
            const TGram g = order[i];
            if (i == 0) {
                auto it = whole.find(g);
                if (it == whole.end()) {
                    TPairHits h;
                    if (!ReadPosting(q, tr, g, &h, error)) return false;
                    it = whole.emplace(g, std::move(h)).first;
                }
                term = it->second.docs;
                hitsOf[g] = &it->second;
                continue;
            }
            if (term.empty()) break;
            TPairHits& h = passedOver.emplace_back();
            if (!ReadPosting(q, tr, g, &h, error, &term)) return false;
            term = IntersectDocs(term, h.docs);
            hitsOf[g] = &h;
        }
        if (p.exact && !term.empty()) {
            std::vector<const TPairHits*> hits;
            for (const TGram g : p.grams) hits.push_back(hitsOf.at(g));
            term = MatchExactly(p, hits, term, &out->unsure);
        }
        if (first) result = std::move(term);
        else result = all ? IntersectDocs(result, term) : UniteDocs(result, term);
        first = false;
    }
    out->narrowed = true;
    out->exact = exact && !out->unsure;
    out->docs = std::move(result);
    return true;
}

QString HitTable(TCandidateUse use)
{
    return CandidatesLead(use) ? QStringLiteral("BODY_LEAD") : QStringLiteral("BODY_HIT");
}

bool PrepareListQuery(TFbTransaction& tr, const TListFilter& filter, int sortColumn, bool ascending, bool preview,
                      QString* sql, TCandidateUse* use, QString* error, TListWanted wanted, TDocList* walkFound,
                      bool* readerSorts)
{
    *use = TCandidateUse::None;
    qint64 candidates = 0;
    if (walkFound) walkFound->clear();
    if (!filter.testsBodies && !filter.isEmpty()) {
        bool few = false;
        if (!ConditionHoldsForFewRows(tr, filter, kLeadingCandidates, &few, error)) return false;
        if (few) *use = TCandidateUse::FewRows;
    } else if (!filter.bodyLines.isEmpty()) {
        TBodyCandidates c;
        if (!FindBodyCandidates(tr, filter.bodyLines, filter.bodyAll, &c, error)) return false;
        const auto count = static_cast<qint64>(c.docs.size());
        candidates = count;
        const bool whole = wanted != TListWanted::FirstScreen;
        qint64 numbered = 0;
        if (c.narrowed && !(c.exact && whole) && count > kLeadingCandidates && !NumbersGiven(tr, &numbered, error))
            return false;
        // A keyword in a good share of the store: the plain walk meets the
        // rows of its first screen sooner than the candidates could be
        // handed over (see kFirstScreenWalk).
        const bool dense = count > kLeadingCandidates &&
                           (count * kDenseShare > numbered || count * count > kFirstScreenWalk * numbered);
        if (c.exact && dense && !whole && walkFound) {
            *use = TCandidateUse::FoundWalk;
            *walkFound = std::move(c.docs);
        } else if (c.exact && (whole || !dense)) {
            // The whole result: joining the bodies found and sorting them
            // beats any walk of the list (measured at 100,000 rows: 0.68 s
            // against 0.83 s for 40,000 of them).
            *use = whole || count <= kLeadingCandidates ? TCandidateUse::FoundLead : TCandidateUse::FoundFilter;
            if (!FillHits(tr, c.docs, HitTable(*use), error)) return false;
        } else if (c.narrowed && !dense) {
            *use = count <= kLeadingCandidates ? TCandidateUse::Lead : TCandidateUse::Filter;
            if (!FillHits(tr, c.docs, HitTable(*use), error)) return false;
        }
    }
    const bool sortedByReader = wanted == TListWanted::WholeSortedByReader && sortColumn < 0 && CandidatesLead(*use) &&
                                candidates <= kReaderSortedRows;
    if (readerSorts) *readerSorts = sortedByReader;
    *sql = ListStatement(filter, sortColumn, ascending, preview, *use, sortedByReader);
    return true;
}
