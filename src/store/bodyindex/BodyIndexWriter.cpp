#include "store/bodyindex/BodyIndexWriter.h"

#include "store/bodyindex/BodyIndexSchema.h"
#include "store/StoreWriteLock.h"


namespace {
const QString kTake = QStringLiteral("select gen_id(BODY_DOC_SEQ, cast(:Count as bigint)) from rdb$database");
const QString kLastRow = QStringLiteral(
    "select first 1 FIRST_DOC, octet_length(HITS) from BODY_POSTING where GRAM = :Gram order by FIRST_DOC desc");
const QString kInsert = QStringLiteral("insert into BODY_POSTING (GRAM, FIRST_DOC, HITS) values (:Gram, :FirstDoc, :Docs)");
const QString kAppend =
    QStringLiteral("update BODY_POSTING set HITS = HITS || :Docs where GRAM = :Gram and FIRST_DOC = :FirstDoc");

// A high surrogate followed by a low one is a valid pair and is stepped over as a whole; a
// surrogate met in another position stands alone.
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

TBodyIndexWriter::TBodyIndexWriter(isc_db_handle db) : FTake(db), FInsert(db), FAppend(db), FLastRow(db) {}

TBodyIndexWriter::~TBodyIndexWriter() = default;

bool TBodyIndexWriter::nextDoc(TFbTransaction& tr, qint64* doc)
{
    if (FNext >= FEnd) {
        const int block = FBlock;
        if ((!FTake.isPrepared() && !FTake.prepare(tr, kTake)) || !FTake.execute(tr, {{QStringLiteral("Count"), block}}) ||
            !FTake.fetch()) {
            FError = FTake.error();
            FTake.closeCursor();
            return false;
        }
        const qint64 top = FTake.value(0).toLongLong();
        FTake.closeCursor();
        FNext = top - block + 1;
        FEnd = top + 1;
        FBlock = std::min(block * 2, kNumberBlock);
    }
    *doc = FNext++;
    return true;
}

void TBodyIndexWriter::add(qint64 doc, const QString& body)
{
    // The store keeps the body as UTF-8, where an unpaired surrogate has
    // become another character: index what is stored.
    const QString stored = HasLoneSurrogate(body) ? QString::fromUtf8(body.toUtf8()) : body;
    // Numbers ascend, so each pair's list stays in order as it grows.
    FPending.add(doc, stored);
    ++FBodies;
}

bool TBodyIndexWriter::flush(TFbTransaction& tr)
{
    FChunks.clear();
    // In key order, which keeps the writes to the table's key together.
    FPending.forEach([this](TGram gram, const TPairHits& hits) { planGram(gram, hits); });
    if (!writeChunks(tr)) return false;
    FChunks.clear();
    FPending.clear();
    FBodies = 0;
    return true;
}

void TBodyIndexWriter::planGram(TGram gram, const TPairHits& hits)
{
    // Cut the bodies into chunks that fit a row (a count's varint takes at
    // most 10 bytes).
    std::vector<THitSpan> spans;
    int bytes = 10;
    auto cut = [&] {
        QByteArray chunk;
        AppendChunk(chunk, spans.data(), spans.size());
        planChunk(gram, spans.front().doc, std::move(chunk));
        spans.clear();
        bytes = 10;
    };
    for (size_t i = 0; i < hits.size(); ++i) {
        THitSpan span{hits.docs[i], hits.firstAt(i), hits.countAt(i)};
        int more = SpanBytes(spans.empty() ? 0 : spans.back().doc, span);
        if (more > kMaxOffsetBytes) {
            // A body that holds the pair thousands of times: its offsets
            // would crowd out everyone else's, and a search reads it.
            span.count = 0;
            more = SpanBytes(spans.empty() ? 0 : spans.back().doc, span);
        }
        if (bytes + more > kPostingRowBytes) {
            cut();
            more = SpanBytes(0, span);
        }
        spans.push_back(span);
        bytes += more;
    }
    if (!spans.empty()) cut();
}

void TBodyIndexWriter::planChunk(TGram gram, qint64 first, QByteArray chunk)
{
    auto open = FWritten.find(gram);
    if (open == FWritten.end()) {
        const auto committed = FOpen.find(gram);
        if (committed != FOpen.end()) open = FWritten.emplace(gram, committed->second).first;
    }
    if (open != FWritten.end() && open->second.bytes < kAppendBelow && open->second.bytes + chunk.size() <= kPostingRowBytes) {
        open->second.bytes += static_cast<int>(chunk.size());
        FChunks.push_back({gram, open->second.first, first, std::move(chunk), TChunk::Extend});
    } else if (open == FWritten.end() && FBodies < kSmallFlush) {
        // One chunk holds all of a small flush's bodies of a pair; the row
        // it goes to is known once written.
        FChunks.push_back({gram, first, first, std::move(chunk), TChunk::Adopt});
    } else {
        FWritten[gram] = TOpenRow{first, static_cast<int>(chunk.size())};
        FChunks.push_back({gram, first, first, std::move(chunk), TChunk::Insert});
    }
}

bool TBodyIndexWriter::findAdoptable(TFbTransaction& tr, TChunk& c, bool* found)
{
    *found = false;
    if ((!FLastRow.isPrepared() && !FLastRow.prepare(tr, kLastRow)) || !FLastRow.execute(tr, {{QStringLiteral("Gram"), c.gram}})) {
        FError = FLastRow.error();
        return false;
    }
    if (FLastRow.fetch()) {
        const int bytes = FLastRow.value(1).toInt();
        if (bytes < kAppendBelow && bytes + c.bytes.size() <= kPostingRowBytes) {
            c.row = FLastRow.value(0).toLongLong();
            FWritten[c.gram] = TOpenRow{c.row, bytes + static_cast<int>(c.bytes.size())};
            *found = true;
        }
    } else if (FLastRow.error().isSet()) {
        FError = FLastRow.error();
        return false;
    }
    FLastRow.closeCursor();
    return true;
}

bool TBodyIndexWriter::insertChunk(TFbTransaction& tr, const TChunk& c)
{
    if (!FInsert.execute(tr, {{QStringLiteral("Gram"), c.gram}, {QStringLiteral("FirstDoc"), c.row}, {QStringLiteral("Docs"), c.bytes}})) {
        FError = FInsert.error();
        return false;
    }
    return true;
}

bool TBodyIndexWriter::writeChunks(TFbTransaction& tr)
{
    if (!FInsert.isPrepared() && !FInsert.prepare(tr, kInsert)) {
        FError = FInsert.error();
        return false;
    }
    if (!FAppend.isPrepared() && !FAppend.prepare(tr, kAppend)) {
        FError = FAppend.error();
        return false;
    }
    for (TChunk& c : FChunks) {
        bool append = c.how == TChunk::Extend;
        if (c.how == TChunk::Adopt && !findAdoptable(tr, c, &append)) return false;
        if (append) {
            if (FAppend.execute(tr, {{QStringLiteral("Gram"), c.gram}, {QStringLiteral("FirstDoc"), c.row}, {QStringLiteral("Docs"), c.bytes}})) {
                if (FAppend.rowsAffected() > 0) continue;
                // The row is gone (a full rebuild meanwhile): the chunk makes one.
            } else if (!IsLockTimeout(FAppend.error())) {
                FError = FAppend.error();
                return false;
            }
            // Another writer holds or has just changed the row: the failed
            // statement left it untouched, and a row of our own takes the chunk.
            c.row = c.first;
            FWritten[c.gram] = TOpenRow{c.row, static_cast<int>(c.bytes.size())};
        } else if (c.how == TChunk::Adopt) {
            FWritten[c.gram] = TOpenRow{c.row, static_cast<int>(c.bytes.size())};
        }
        if (!insertChunk(tr, c)) return false;
    }
    return true;
}

void TBodyIndexWriter::transactionEnded(bool committed)
{
    if (committed) {
        // Forgetting rows costs only space in the table: their pairs start new rows at the next
        // flush. The rows just written are remembered after the clearing.
        if (FOpen.size() + FWritten.size() > kOpenRowLimit) FOpen.clear();
        for (const auto& [gram, row] : FWritten) FOpen[gram] = row;
    }
    FWritten.clear();
    FPending.clear();
    FChunks.clear();
}
