#pragma once
// Indexing the bodies that have no number yet: those of a store made
// before the index, or all of them after clear(). The work goes in steps of
// a few hundred bodies, each a transaction of its own, so it can be stopped
// between any two steps and goes on where it stopped; searches stay exact
// meanwhile (they read every body until the last step is done).
#include "store/bodyindex/BodyIndexWriter.h"

#include <functional>

class TBodyIndexBuilder {
public:
    TBodyIndexBuilder(isc_db_handle db, int lockTimeoutSeconds);

    // Bodies still waiting for a number.
    bool countPending(qint64* pending, QString* error);
    // Indexes up to rows more bodies in a transaction of its own; *done is
    // how many it indexed (0 when none was left).
    bool step(int rows, int* done, QString* error);
    // Drops every posting and number in one transaction: every body then
    // waits to be indexed again (a full rebuild, which also drops the
    // numbers of deleted and rewritten bodies).
    bool clear(QString* error);

    static constexpr int kStepRows = 500;

    // Runs inside each step between reading the bodies and numbering them:
    // where a test lets another writer in.
    void setAfterRead(std::function<void()> hook) { FAfterRead = std::move(hook); }

private:
    std::function<void()> FAfterRead;
    isc_db_handle FDb;
    int FLockTimeout;
    TBodyIndexWriter FWriter;
};

struct TBodyIndexRun {
    qint64 total = 0;    // bodies waiting when the run began
    qint64 indexed = 0;  // bodies it indexed
    bool stopped = false;
};
// Steps until no body waits, calling progress(indexed, total) before the
// first step and after each; progress returning false stops the run
// between two steps (what was done stays).
bool RunBodyIndexBuild(TBodyIndexBuilder& builder, const std::function<bool(qint64, qint64)>& progress,
                       TBodyIndexRun* run, QString* error);
