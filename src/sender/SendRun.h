#pragma once
// The sending run: one personalised message per checked row, in list order,
// then a copy to the sender unless the sender is among the recipients. The
// window and quillbox-cli run the same passes; the window adds its questions
// and waits through TSendEvents.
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
};

// One recipient's message leaves through this: over SMTP, or into a folder.
class ISendTransport {
public:
    virtual ~ISendTransport() = default;
    // row is the list row (1-based), 0 for the copy to the sender.
    virtual TSendResult deliver(int row, const QString& from, const QString& to, TSmtpMessage& message) = 0;
};

class TSmtpTransport : public ISendTransport {
public:
    explicit TSmtpTransport(TSmtpSettings settings) : FSettings(std::move(settings)) {}
    TSendResult deliver(int row, const QString& from, const QString& to, TSmtpMessage& message) override;

private:
    TSmtpSettings FSettings;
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

struct TLogLine {
    QDateTime time;
    int row = 0;  // 0: the copy to the sender
    QString address;
    bool ok = false;
    QString result;  // "送信" / "スキップ" / the cause
    QString reply;
    QString text() const;  // one tab-separated line
};

struct TSendEvents {
    std::function<void(const QString&)> status;  // the third status-bar panel
    std::function<void(int)> wait;               // Delay in the window; nothing in the CLI
    std::function<void(const TLogLine&)> log;
    std::function<bool()> stopping;              // the window is closing: end a long wait
};

enum class TRunEnd {
    Done,           // every message and the copy sent
    Ended,          // nothing to send (no template, no rows, no sender): nothing shown
    Cancelled,      // a question answered No
    FailedRecipient,// "(1)"
    FailedCopy,     // "(2)"
};

struct TRunOutcome {
    TRunEnd end = TRunEnd::Ended;
    int sent = 0;
    int failedRow = 0;
    QString cause;  // why the failing send failed
};

// The recipient pass and the copy pass, without questions. An empty
// template body is refused with "メッセージ本文がありません" through dialogs.
TRunOutcome RunSendPasses(const TSendJob& job, ISendTransport& transport, Dialogs& dialogs, const TSendEvents& events);

// The whole "SMTP 送信" command after its button is disabled: the Outlook
// probe, the questions, the passes with their 5,000 ms waits, and the reports.
TRunOutcome RunSmtpSendCommand(const TSendJob& job, ISendTransport& transport, Dialogs& dialogs, const TSendEvents& events);

// Appends one line to the run log (UTF-8, CR LF); false when it cannot.
bool AppendSendLog(const QString& path, const TLogLine& line);
inline const QString kSendLogFile = QStringLiteral("$MailSendLog.txt");
