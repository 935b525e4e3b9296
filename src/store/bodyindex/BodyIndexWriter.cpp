#include "store/bodyindex/BodyIndexWriter.h"

#include "store/bodyindex/BodyIndexSchema.h"

#include <algorithm>

namespace {
const QString kTake = QStringLiteral("select gen_id(BODY_DOC_SEQ, %1) from rdb$database");
const QString kInsert = QStringLiteral("insert into BODY_POSTING (GRAM, FIRST_DOC, DOCS) values (:Gram, :FirstDoc, :Docs)");
const QString kAppend =
    QStringLiteral("update BODY_POSTING set DOCS = DOCS || :More where GRAM = :Gram and FIRST_DOC = :FirstDoc");

bool Prepared(TFbStatement& q, TFbTransaction& tr, const QString& sql)
{
    return q.isPrepared() || q.prepare(tr, sql);
}
} // namespace

TBodyIndexWriter::TBodyIndexWriter(isc_db_handle db) : FTake(db), FInsert(db), FAppend(db) {}

bool TBodyIndexWriter::nextDoc(TFbTransaction& tr, qint64* doc)
{
    if (FNext >= FEnd) {
        if (!Prepared(FTake, tr, kTake.arg(kNumberBlock)) || !FTake.execute(tr) || !FTake.fetch()) {
            FError = FTake.error();
            FTake.closeCursor();
            return false;
        }
        const qint64 top = FTake.value(0).toLongLong();
        FTake.closeCursor();
        FNext = top - kNumberBlock + 1;
        FEnd = top + 1;
    }
    *doc = FNext++;
    return true;
}

namespace {
bool HasLoneSurrogate(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        else if (c.isSurrogate()) return true;
    }
    return false;
}
} // namespace

void TBodyIndexWriter::add(qint64 doc, const QString& body)
{
    // The store keeps the body as UTF-8, where an unpaired surrogate has
    // become another character: index what is stored.
    const QString stored = HasLoneSurrogate(body) ? QString::fromUtf8(body.toUtf8()) : body;
    for (const TGram g : BodyGrams(stored)) FPending.emplace_back(g, doc);
    ++FPendingDocs;
}

bool TBodyIndexWriter::flush(TFbTransaction& tr)
{
    std::sort(FPending.begin(), FPending.end());
    std::vector<qint64> docs;
    for (size_t i = 0; i < FPending.size();) {
        const TGram gram = FPending[i].first;
        docs.clear();
        for (; i < FPending.size() && FPending[i].first == gram; ++i) docs.push_back(FPending[i].second);
        if (!writeGram(tr, gram, docs.data(), docs.size())) return false;
    }
    FPending.clear();
    FPendingDocs = 0;
    return true;
}

bool TBodyIndexWriter::writeGram(TFbTransaction& tr, TGram gram, const qint64* docs, size_t count)
{
    // Extend the row this writer last started for the pair, while it has room.
    auto open = FWritten.find(gram);
    if (open == FWritten.end()) {
        const auto committed = FOpen.find(gram);
        if (committed != FOpen.end()) open = FWritten.emplace(gram, committed->second).first;
    }
    if (open != FWritten.end() && docs[0] > open->second.last) {
        QByteArray more;
        size_t n = 0;
        qint64 last = open->second.last;
        for (; n < count; ++n) {
            const qsizetype before = more.size();
            AppendDocs(more, last, docs + n, 1);
            if (open->second.bytes + more.size() > kPostingRowBytes) {
                more.truncate(before);
                break;
            }
            last = docs[n];
        }
        if (n > 0) {
            if (!Prepared(FAppend, tr, kAppend) ||
                !FAppend.execute(tr, {{QStringLiteral("More"), more}, {QStringLiteral("Gram"), gram},
                                      {QStringLiteral("FirstDoc"), open->second.first}})) {
                FError = FAppend.error();
                return false;
            }
            open->second.last = last;
            open->second.bytes += static_cast<int>(more.size());
            docs += n;
            count -= n;
        }
    }
    // New rows for the rest, each as full as a row may be.
    while (count > 0) {
        QByteArray row;
        size_t n = 0;
        qint64 last = 0;
        for (; n < count; ++n) {
            const qsizetype before = row.size();
            AppendDocs(row, last, docs + n, 1);
            if (row.size() > kPostingRowBytes) {
                row.truncate(before);
                break;
            }
            last = docs[n];
        }
        if (!Prepared(FInsert, tr, kInsert) ||
            !FInsert.execute(tr, {{QStringLiteral("Gram"), gram}, {QStringLiteral("FirstDoc"), docs[0]},
                                  {QStringLiteral("Docs"), row}})) {
            FError = FInsert.error();
            return false;
        }
        FWritten[gram] = TOpenRow{docs[0], last, static_cast<int>(row.size())};
        docs += n;
        count -= n;
    }
    return true;
}

void TBodyIndexWriter::transactionEnded(bool committed)
{
    if (committed) {
        if (FOpen.size() + FWritten.size() > kOpenRowLimit) FOpen.clear();
        for (const auto& [gram, row] : FWritten) FOpen[gram] = row;
    }
    FWritten.clear();
    FPending.clear();
    FPendingDocs = 0;
}
