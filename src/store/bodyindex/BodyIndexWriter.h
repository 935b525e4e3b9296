#pragma once
// Keeps the body index in step with registration: each body written gets a
// new number (stored on its index row) and its pairs are buffered; flush()
// writes them into BODY_POSTING inside the same transaction, just before
// its commit, so a transaction that is cut short takes index and messages
// back together.
//
// Numbers come from BODY_DOC_SEQ in blocks that grow from one number to
// kNumberBlock, so a writer's numbers ascend, no two writers (import lanes,
// other machines) share one, and a writer that registers one message
// spends one. Each flush adds one chunk per pair: to a short row this
// writer started, or as a row of its own. A small flush (the window's
// "DB更新", a small import) would leave a row per pair of every message, so
// it extends the pair's last short row whoever started it; a big one
// starts its own rows and so never waits on another writer's. A row that
// another transaction holds (it waits at most the lock timeout) gets a new
// row instead. Chunks stand alone, so appending never reads the row, and a
// chunk for a row that has gone meanwhile (a full rebuild) starts a new one.
#include "store/bodyindex/PendingPostings.h"
#include "store/fb/FbStatement.h"

#include <unordered_map>

class TBodyIndexWriter {
public:
    explicit TBodyIndexWriter(isc_db_handle db);
    ~TBodyIndexWriter();

    // The number for the next body, in tr. False (error() set) when the
    // store's sequence cannot be read.
    bool nextDoc(TFbTransaction& tr, qint64* doc);
    // Buffers the pairs of a body written under doc.
    void add(qint64 doc, const QString& body);
    // Writes what is buffered, in tr. False (error() set) on a failure: the
    // caller rolls tr back.
    bool flush(TFbTransaction& tr);
    // tr has ended: what flush wrote is kept (committed) or forgotten.
    void transactionEnded(bool committed);

    const TFbError& error() const { return FError; }

    // Numbers taken from the sequence at a time, at most.
    static constexpr int kNumberBlock = 1024;
    // A flush of fewer bodies extends the rows of other writers.
    static constexpr int kSmallFlush = 64;
    // A row is extended while it is shorter than this: appending rewrites
    // the row, so long rows are left alone and a new one is started.
    static constexpr int kAppendBelow = 1024;
    // Rows remembered for appending; beyond it new rows are started.
    static constexpr size_t kOpenRowLimit = 400000;

private:
    struct TOpenRow {
        qint64 first = 0;  // the row's key with the gram
        int bytes = 0;
    };
    struct TChunk {
        TGram gram;
        qint64 row;    // FIRST_DOC of the row it goes to (new or extended)
        qint64 first;  // its own first number: the key of a row it starts
        QByteArray bytes;
        enum { Insert, Extend, Adopt } how;  // a new row, a row of ours, the pair's last row if short
    };
    void planGram(TGram gram, const TPairHits& hits);
    void planChunk(TGram gram, qint64 first, QByteArray chunk);
    bool writeChunks(TFbTransaction& tr);
    // The store's last row of the chunk's pair, when the chunk fits it:
    // its key goes into c.row.
    bool findAdoptable(TFbTransaction& tr, TChunk& c, bool* found);
    bool insertChunk(TFbTransaction& tr, const TChunk& c);

    TFbStatement FTake, FInsert, FAppend, FLastRow;
    qint64 FNext = 0, FEnd = 0;  // numbers [FNext, FEnd) are ours
    int FBlock = 1;              // the next take from the sequence
    int FBodies = 0;             // bodies taken since the last flush
    TPendingPostings FPending;  // the pairs of the bodies taken since the last flush
    std::vector<TChunk> FChunks;
    std::unordered_map<TGram, TOpenRow> FOpen;     // committed rows we may extend
    std::unordered_map<TGram, TOpenRow> FWritten;  // rows as the open transaction left them
    TFbError FError;
};
