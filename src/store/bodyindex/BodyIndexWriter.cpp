/*
 * Gives bodies their numbers and writes their pairs into BODY_POSTING. For each body the caller
 * takes a number with nextDoc() and passes it to add(); flush() then plans chunks from the
 * buffered pairs and writes them, and transactionEnded() must follow the commit or rollback.
 * FWritten holds row lengths as the open transaction has them and FOpen those already committed,
 * so a rollback leaves FOpen untouched.
 */
#include "store/bodyindex/BodyIndexWriter.h"

#include "store/bodyindex/BodyIndexSchema.h"



namespace {
// gen_id adds the block size and returns the new value, which is the last number of the block
// taken.
const QString kTake = QStringLiteral("select gen_id(BODY_DOC_SEQ, %1) from rdb$database");
const QString kInsert = QStringLiteral("insert into BODY_POSTING (GRAM, FIRST_DOC, DOCS) values (:Gram, :FirstDoc, :Docs)");
const QString kAppend =
    QStringLiteral("update BODY_POSTING set DOCS = DOCS || :Docs where GRAM = :Gram and FIRST_DOC = :FirstDoc");

// A varint carries 7 bits a byte: 127 takes one byte, 128 two and 16384 three.
int VarintBytes(quint64 v)
{
    int n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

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

TBodyIndexWriter::TBodyIndexWriter(isc_db_handle db) : FTake(db), FInsert(db), FAppend(db) {}

TBodyIndexWriter::~TBodyIndexWriter() = default;

bool TBodyIndexWriter::nextDoc(TFbTransaction& tr, qint64* doc)
{
    // The range is used up, or none was taken yet. Sequences stand outside transactions, so a
    // rollback gives no numbers back and the range stays valid across transactions; numbers used
    // in a rolled back one are left as gaps.
    if (FNext >= FEnd) {
        if ((!FTake.isPrepared() && !FTake.prepare(tr, kTake.arg(kNumberBlock))) || !FTake.execute(tr) || !FTake.fetch()) {
            FError = FTake.error();
            FTake.closeCursor();
            return false;
        }
        const qint64 top = FTake.value(0).toLongLong();
        FTake.closeCursor();
        // If the sequence returns 2048, the block is 1025 to 2048, and FEnd is 2049.
        FNext = top - kNumberBlock + 1;
        FEnd = top + 1;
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
}

// On a failure the buffers stay as they are until transactionEnded() empties them after the
// rollback.
bool TBodyIndexWriter::flush(TFbTransaction& tr)
{
    FChunks.clear();
    // In key order, which keeps the writes to the table's key together.
    FPending.forEach([this](TGram gram, const qint64* docs, size_t count) { planGram(gram, docs, count); });
    if (!writeChunks(tr)) return false;
    FChunks.clear();
    FPending.clear();
    return true;
}

void TBodyIndexWriter::planGram(TGram gram, const qint64* docs, size_t count)
{
    // Cut the numbers into chunks that fit a row (a count's varint takes
    // at most 10 bytes).
    while (count > 0) {
        // The size is an upper bound: the count, the first number in full, then the gaps. For
        // 1000, 1003 and 1300 it is 10 + 2 + 1 + 2 = 15 bytes, as the gaps are 3 and 297.
        int bytes = 10 + VarintBytes(static_cast<quint64>(docs[0]));
        size_t n = 1;
        for (; n < count; ++n) {
            const int more = VarintBytes(static_cast<quint64>(docs[n] - docs[n - 1]));
            if (bytes + more > kPostingRowBytes) break;
            bytes += more;
        }
        QByteArray chunk;
        AppendChunk(chunk, docs, n);

        // FWritten is asked first, because its length includes what this transaction has added. A
        // committed row is copied there before it is changed, which keeps FOpen right if the
        // transaction rolls back.
        auto open = FWritten.find(gram);
        if (open == FWritten.end()) {
            const auto committed = FOpen.find(gram);
            if (committed != FOpen.end()) open = FWritten.emplace(gram, committed->second).first;
        }
        // Both limits must hold: a row of 1000 bytes is short enough to extend, but a chunk of
        // 7500 would take it past 8000, so that chunk starts a new row.
        if (open != FWritten.end() && open->second.bytes < kAppendBelow &&
            open->second.bytes + chunk.size() <= kPostingRowBytes) {
            open->second.bytes += static_cast<int>(chunk.size());
            FChunks.push_back({gram, open->second.first, chunk, true});
        } else {
            // The new row replaces the remembered one, so later chunks of this pair go to it.
            FWritten[gram] = TOpenRow{docs[0], static_cast<int>(chunk.size())};
            FChunks.push_back({gram, docs[0], chunk, false});
        }
        docs += n;
        count -= n;
    }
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
    for (const TChunk& c : FChunks) {
        const QVariantMap values{{QStringLiteral("Gram"), c.gram}, {QStringLiteral("FirstDoc"), c.row}, {QStringLiteral("Docs"), c.bytes}};
        if (c.extends) {
            if (!FAppend.execute(tr, values)) {
                FError = FAppend.error();
                return false;
            }
            // The row is gone (a full rebuild meanwhile): the chunk makes one.
            if (FAppend.rowsAffected() > 0) continue;
        }
        // A chunk whose row is gone is inserted under that row's FIRST_DOC, not its own first
        // number, so later chunks planned for the same key find it.
        if (!FInsert.execute(tr, values)) {
            FError = FInsert.error();
            return false;
        }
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
