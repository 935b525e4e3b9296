#pragma once
// One registration run over many messages, for quillbox-cli import and the
// window's batch intake alike. Messages go into one transaction, each under
// its own savepoint; the transaction is committed after kMessages messages
// or kMilliseconds after the run's last commit, and at the end. A result is
// reported only once its commit has decided it, in the order the messages
// came, so "inserted" is always true of the store, even when the run is
// killed right after it is reported. Refusals wait in the same queue, so the
// report keeps the order of the input.
#include "store/Registration.h"

#include <QList>
#include <functional>

class TRegistrationRun {
public:
    struct TResult {
        QString name;             // the file, or whatever names the message to the user
        TRegisterResult result;   // Inserted / Updated, or why it was refused
        QString reason;           // empty for a stored message
        bool stored() const { return result == TRegisterResult::Inserted || result == TRegisterResult::Updated; }
    };
    using Reporter = std::function<void(const TResult&)>;
    // Milliseconds from any fixed point; the tests drive their own.
    using Clock = std::function<qint64()>;

    static constexpr int kMessages = TRegistrationBatch::kMessages;
    static constexpr int kMilliseconds = TRegistrationBatch::kMilliseconds;

    TRegistrationRun(TDm_Ldb& store, Reporter reporter, Clock clock = {});
    ~TRegistrationRun();  // commits what is pending, as finish() does
    TRegistrationRun(const TRegistrationRun&) = delete;
    TRegistrationRun& operator=(const TRegistrationRun&) = delete;

    // A bulk import commits less often: every commit writes each page the
    // batch touched (the sort indexes' leaves above all) synchronously, so
    // the count of commits, not of messages, sets the time spent waiting
    // for the disk. The body index, too, writes a row per pair at each
    // commit, however many bodies share it, so a larger batch writes fewer
    // rows for the same bodies. The time limit keeps the steps in which
    // reports come at a few seconds.
    static constexpr int kBulkMessages = 4000;
    static constexpr int kBulkMilliseconds = 3000;
    void setCommitLimits(int messages, int milliseconds)
    {
        FMaxMessages = messages;
        FMaxMilliseconds = milliseconds;
    }

    // Registers one message into the open transaction. The outcome is what
    // the rows' statements said; the report waits for the commit.
    TRegisterOutcome add(const QString& name, const TRegistrationInput& in);
    // A message refused before registration (not a file, not readable).
    void refuse(const QString& name, const QString& reason);
    // Commits when the batch is due; after add or refuse.
    void commitIfDue();
    // Commits what is pending and reports it. False, with the database's
    // text, when that commit failed: its messages are reported as refused.
    bool finish(QString* error = nullptr);

    int inserted() const { return FInserted; }
    int updated() const { return FUpdated; }
    int refused() const { return FRefused; }
    QString lastCommitError() const { return FLastError; }
    int failedCommits() const { return FFailedCommits; }

private:
    bool commit();
    void report(TResult r);

    TRegistrationBatch FBatch;
    Reporter FReporter;
    Clock FClock;
    qint64 FLastCommit = 0;
    int FMaxMessages = kMessages;
    int FMaxMilliseconds = kMilliseconds;
    QList<TResult> FQueue;
    int FInserted = 0, FUpdated = 0, FRefused = 0;
    QString FLastError;
    int FFailedCommits = 0;
};
