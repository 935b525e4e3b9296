#pragma once
// The sending run: one personalised message per checked row, in list order,
// then a copy to the sender unless the sender is among the recipients. The
// window and quillbox-cli run the same passes; the window adds its questions
// and waits through TSendEvents. Nothing is sent twice: a row whose outcome
// is unknown ends the run and is never retried by a resume, and a stop takes
// effect after the message in flight.
#include "sender/SendLog.h"
#include "sender/SmtpClient.h"
#include "sender/SmtpMessage.h"

#include <QDateTime>
#include <functional>

class Dialogs;

struct TSendRow {
    QString text;
    bool checked = true;
};

struct TSendJob {
    QVector<TSendRow> rows;
    QString templateText;  // plain text of the template
    QString subject;
    QString fromLine;      // the sender's address line
    QString fromName;
    bool utf8Chosen = false;
    QVector<TAttachmentFile> attachments;
    int startAt = 1;       // first row sent (1-based); earlier rows were sent by a previous run
    // What the pre-flight and a resume decided.
    QSet<int> utf8Rows;     // sent in UTF-8 whatever their option symbol says
    QSet<int> leftOutRows;  // not sent: the user chose to go on without them
    QSet<int> doneRows;     // sent by an earlier run (the log says so): never again
    int sentBefore = 0;     // messages those earlier runs sent
    bool copyDone = false;  // the copy to the sender went in an earlier run
};

// The row's character set as it will be sent.
QString RowCharset(const TSendJob& job, int row, const QString& optionCharset);

// One recipient's message leaves through this: over SMTP, or into a folder.
class ISendTransport {
public:
    virtual ~ISendTransport() = default;
    // row is the list row (1-based), 0 for the copy to the sender.
    virtual TSendResult deliver(int row, const QString& from, const QString& to, TSmtpMessage& message) = 0;
};

class TSmtpTransport : public ISendTransport {
public:
    // With wait set, the session runs on a thread of its own while wait(ms)
    // keeps the caller's events going (the window stays live while a slow
    // server reads a large message).
    explicit TSmtpTransport(TSmtpSettings settings, std::function<void(int)> wait = {})
        : FSettings(std::move(settings)), FWait(std::move(wait)) {}
    TSendResult deliver(int row, const QString& from, const QString& to, TSmtpMessage& message) override;

private:
    TSmtpSettings FSettings;
    std::function<void(int)> FWait;
};

// Writes each message as DIR/NNNN.eml (the row number), the copy as
// DIR/copy.eml; connects to nothing.
class TDryRunTransport : public ISendTransport {
public:
    explicit TDryRunTransport(QString folder) : FFolder(std::move(folder)) {}
    TSendResult deliver(int row, const QString& from, const QString& to, TSmtpMessage& message) override;

private:
    QString FFolder;
};

struct TSendEvents {
    std::function<void(const QString&)> status;  // the third status-bar panel
    std::function<void(int)> wait;               // Delay in the window; nothing in the CLI
    std::function<void(const TLogLine&)> log;    // rows, and the start and end of the run
    // The user asked to stop: the run ends before the next message (a
    // wait is cut short), never in the middle of one.
    std::function<bool()> stopping;
};

// A start or end line of a run (the rows have their own), with the time now;
// nothing when the run keeps no log.
void LogMark(const TSendEvents& events, TLogLine::Kind kind, const QString& address, const QString& result,
             const QString& reply);

enum class TRunEnd {
    Done,           // every message and the copy sent
    Ended,          // nothing to send (no template, no rows, no sender): nothing shown
    Cancelled,      // a question answered No, or the pre-flight's problems were not passed over
    Stopped,        // the user stopped the run between two messages
    FailedRecipient,// "(1)"
    FailedCopy,     // "(2)"
};

struct TRunOutcome {
    TRunEnd end = TRunEnd::Ended;
    int sent = 0;        // this run's messages the server accepted (the copy not counted)
    int sentBefore = 0;  // and those of the runs it resumed
    int failedRow = 0;
    QString failedAddress;
    QString cause;  // why the failing send failed
    QString reply;  // the server's last reply then
    TRefusal refusal = TRefusal::None;
    bool outcomeUnknown = false;  // the failing row may have been delivered
    int resumeRow = 0;            // where a resume starts (0: nothing to resume)
};

// The failure in a few lines: the row and its address, the cause, whether
// the refusal is temporary or permanent, the count sent and where to resume.
QString FailureDetails(const TRunOutcome& outcome);

// The recipient pass and the copy pass, without questions. An empty
// template body is refused with "メッセージ本文がありません" through dialogs.
TRunOutcome RunSendPasses(const TSendJob& job, ISendTransport& transport, Dialogs& dialogs, const TSendEvents& events);

// The whole "SMTP 送信" command after its button is disabled: the Outlook
// probe, the questions, the pre-flight, the passes with their 5,000 ms
// waits, and the reports.
TRunOutcome RunSmtpSendCommand(const TSendJob& job, ISendTransport& transport, Dialogs& dialogs, const TSendEvents& events);

// Waits ms through events in short steps, ending early once stopping says
// so; true when the run is to stop.
bool WaitOrStop(const TSendEvents& events, int ms);
