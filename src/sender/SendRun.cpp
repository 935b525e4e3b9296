/*
 * Carries a mass mailing from the send button to the final report. RunSmtpSendCommand() asks the
 * user, has the preflight settle the job and calls RunSendPasses(), which puts start and end marks
 * in the log around Passes(). Passes() goes through the rows in order, builds each message with
 * SendOne() and hands it to the transport, either SMTP or a folder of .eml files. The first
 * failure ends the run, and the outcome carries what the report and a resume need.
 */
#include "sender/SendRun.h"

#include "core/Dialogs.h"
#include "message/outlook/OutlookAutomation.h"
#include "sender/AddressLine.h"
#include "sender/Personalise.h"
#include "sender/Preflight.h"

#include <QDir>
#include <QFile>
#include <future>

// A row the preflight moved to UTF-8 wins over the charset option of its own line; otherwise the
// option and the choice for the whole job decide.
QString RowCharset(const TSendJob& job, int row, const QString& optionCharset)
{
    if (job.utf8Rows.contains(row)) return kCharsetUtf8;
    return MessageCharset(optionCharset, job.utf8Chosen);
}

// The message is turned into bytes before a client exists, so an attachment that cannot be read
// fails without a connection.
TSendResult TSmtpTransport::deliver(int, const QString& from, const QString& to, TSmtpMessage& message)
{
    QByteArray bytes;
    if (!message.toBytes(&bytes)) {
        TSendResult r;
        r.cause = TSendCause::Attachment;
        r.text = message.error();
        return r;
    }
    TSmtpClient client(FSettings);
    if (!FWait) return client.send(from, {to}, bytes);
    // The session runs on its own thread while this one keeps calling FWait, so the caller can go
    // on handling events. The lambda holds references to locals, which is sound only because the
    // function does not return before the session has ended.
    auto session = std::async(std::launch::async, [&] { return client.send(from, {to}, bytes); });
    while (session.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) FWait(20);
    return session.get();
}

TSendResult TDryRunTransport::deliver(int row, const QString&, const QString&, TSmtpMessage& message)
{
    // Row 7 becomes 0007.eml, so the files sort in list order; row 0 is the copy to the sender.
    // The name is also returned as the server's reply and so reaches the log.
    const QString name = row > 0 ? QStringLiteral("%1.eml").arg(row, 4, 10, QChar(u'0')) : QStringLiteral("copy.eml");
    TSendResult r;
    if (!message.writeFile(QDir(FFolder).filePath(name))) {
        r.cause = TSendCause::Other;
        r.text = message.error();
        return r;
    }
    r.ok = true;
    r.serverReply = name;
    return r;
}

// True means stop. The wait is cut into slices of at most 100 ms so that a stop takes effect
// quickly: 250 ms is waited as 100, 100 and 50. Without a wait hook there is no delay, only the
// question whether to stop.
bool WaitOrStop(const TSendEvents& events, int ms)
{
    auto stopping = [&] { return events.stopping && events.stopping(); };
    if (!events.wait) return stopping();
    for (int waited = 0; waited < ms && !stopping(); waited += 100) events.wait(qMin(100, ms - waited));
    return stopping();
}

// An unknown outcome takes precedence over a refusal, because advice to resume or to correct the
// address could lead to a second delivery. The count includes the messages of the earlier runs
// being resumed.
QString FailureDetails(const TRunOutcome& out)
{
    QStringList lines;
    if (out.failedRow > 0)
        lines << QStringLiteral("%1 行目").arg(out.failedRow) + (out.failedAddress.isEmpty() ? QString() : u' ' + out.failedAddress);
    else if (!out.failedAddress.isEmpty())
        lines << QStringLiteral("送信者への控え ") + out.failedAddress;
    if (!out.cause.isEmpty()) lines << out.cause;
    if (out.outcomeUnknown)
        lines << QStringLiteral("このメッセージは届いている可能性があります。受信者に届いたか確かめてください（再送はしません）");
    else if (out.refusal != TRefusal::None)
        lines << RefusalText(out.refusal, out.reply)
                     + (out.refusal == TRefusal::Temporary ? QStringLiteral(": 時間をおいて再開できます")
                        : out.refusal == TRefusal::Permanent ? QStringLiteral(": 宛先を直すか、この行を外してください")
                                                             : QString());
    lines << QStringLiteral("送信済み %1 通").arg(out.sentBefore + out.sent);
    return lines.join(QStringLiteral("\r\n"));
}

namespace {
TSendResult Refused(TSendCause cause, const QString& text)
{
    TSendResult r;
    r.cause = cause;
    r.text = text;
    return r;
}

// SendSmtpMessage: one personalised message to one recipient.
TSendResult SendOne(const TSendJob& job, ISendTransport& transport, Dialogs& dialogs, const TSendEvents& events, int row,
                    const QString& charset, const TAddressLine& from, const QString& toAddress, const QString& toName)
{
    // RunSendPasses() turns away only an empty template; one made of blanks gets this far and ends
    // the run here.
    if (job.templateText.trimmed().isEmpty()) {
        dialogs.error(QStringLiteral("メッセージ本文がありません"));
        return Refused(TSendCause::Message, QStringLiteral("メッセージ本文がありません"));
    }
    TMessageInput in;
    in.charset = charset;
    in.fromName = job.fromName;
    in.fromAddress = from.address;
    in.toAddress = toAddress;
    in.subject = job.subject;
    in.body = PersonaliseBody(job.templateText, toName, toAddress, job.fromName, from.address);
    in.attachments = job.attachments;
    TSmtpMessage message;
    if (!message.build(in)) return Refused(message.attachmentFailed() ? TSendCause::Attachment : TSendCause::Message, message.error());
    // A short pause before each delivery; the copy to the sender is passed events without a wait
    // hook and goes at once.
    if (events.wait) events.wait(500);
    return transport.deliver(row, from.address, toAddress, message);
}

// Without r the row was not sent, and skipped says why.
void Log(const TSendEvents& events, int row, const QString& address, const TSendResult* r, const QString& skipped = {})
{
    if (!events.log) return;
    TLogLine line;
    line.time = QDateTime::currentDateTime();
    line.row = row;
    line.address = address;
    if (r) {
        line.ok = r->ok;
        // ReadRuns() compares this column with fixed texts, so an unknown outcome must stand here
        // exactly as kLogUnknown; its details go to the reply column instead.
        line.result = r->ok ? kLogSent : r->outcomeUnknown() ? kLogUnknown : r->text;
        line.reply = r->outcomeUnknown() ? r->text : r->serverReply;
    } else {
        line.ok = true;
        line.result = skipped;
    }
    events.log(line);
}


// Fills the outcome of a failed send and where a resume goes on.
void Failed(TRunOutcome& out, TRunEnd end, int row, const QString& address, const TSendResult& r)
{
    out.end = end;
    out.failedRow = row;
    out.failedAddress = address;
    out.cause = r.text;
    out.reply = r.serverReply;
    out.refusal = RefusalOf(r);
    out.outcomeUnknown = r.outcomeUnknown();
}

// Sends to the checked rows and then, unless the sender is among them, a copy to the sender. It
// returns at the first failure or stop, with resumeRow set where a later run can go on.
TRunOutcome Passes(const TSendJob& job, ISendTransport& transport, Dialogs& dialogs, const TSendEvents& events, const TAddressLine& from)
{
    TRunOutcome out;
    out.sentBefore = job.sentBefore;
    auto status = [&](const QString& s) { if (events.status) events.status(s); };
    auto sentSoFar = [&] { return job.sentBefore + out.sent; };

    const int n = int(job.rows.size());
    QString lastCharset;
    bool senderListed = false;
    int lastRow = 0;
    for (int i = 1; i <= n; ++i) {
        const TSendRow& row = job.rows[i - 1];
        if (!row.checked) continue;
        const TAddressLine to = ParseAddressLine(row.text);
        // The whole address, not a part of it: "presales@" is not "sales@".
        if (to.address.compare(from.address, Qt::CaseInsensitive) == 0) senderListed = true;
        lastCharset = RowCharset(job, i, to.charset);
        lastRow = i;
        // Both tests are needed: startAt passes over everything before the resume point, doneRows
        // over single rows after it.
        if (i < job.startAt || job.doneRows.contains(i)) continue;
        if (job.leftOutRows.contains(i)) {
            Log(events, i, to.address, nullptr, kLogLeftOut);
            continue;
        }
        status(QStringLiteral("メール送信中(%1/%2) TO:").arg(i).arg(n) + (to.name.isEmpty() ? to.address : to.name));
        // The pause comes before the send, so a stop during it leaves row i unsent and the resume
        // starts with that same row.
        if (WaitOrStop(events, 5000)) {
            out.end = TRunEnd::Stopped;
            out.resumeRow = i;
            return out;
        }
        if (to.address.isEmpty()) {
            // A missing address fails the run only while nothing has been sent, earlier runs
            // included; after that the row is logged as skipped and the run goes on.
            if (sentSoFar() == 0) {
                out.end = TRunEnd::FailedRecipient;
                out.failedRow = i;
                out.cause = QStringLiteral("宛先アドレスがありません");
                Log(events, i, to.address, nullptr, out.cause);
                return out;
            }
            Log(events, i, to.address, nullptr, kLogSkipped);
            continue;
        }
        const TSendResult r = SendOne(job, transport, dialogs, events, i, lastCharset, from, to.address, to.name);
        Log(events, i, to.address, &r);
        if (!r.ok) {
            Failed(out, TRunEnd::FailedRecipient, i, to.address, r);
            // A message that may have arrived is never sent again by a resume.
            out.resumeRow = r.outcomeUnknown() ? i + 1 : i;
            return out;
        }
        ++out.sent;
    }
    // Reached when no row was checked or every checked one was left out; the copy is then not sent
    // either.
    if (sentSoFar() == 0) {
        out.end = TRunEnd::FailedRecipient;
        out.cause = QStringLiteral("チェックされた宛先がありません");
        return out;
    }
    if (!senderListed && !job.copyDone) {
        if (events.stopping && events.stopping()) {
            out.end = TRunEnd::Stopped;
            // One past the last checked row: a resume from there finds no row to send and goes
            // straight to the copy.
            out.resumeRow = lastRow + 1;
            return out;
        }
        // The copy uses the charset of the last checked row and is not counted in out.sent.
        const TSendResult r = SendOne(job, transport, dialogs, TSendEvents{events.status, nullptr, events.log, events.stopping}, 0,
                                      lastCharset, from, from.address, job.fromName);
        Log(events, 0, from.address, &r);
        if (!r.ok) {
            Failed(out, TRunEnd::FailedCopy, 0, from.address, r);
            // A copy that may have arrived leaves nothing to resume; a refused one can be sent
            // again on its own.
            out.resumeRow = r.outcomeUnknown() ? 0 : lastRow + 1;
            return out;
        }
    }
    out.end = TRunEnd::Done;
    return out;
}
} // namespace

// Writes a start or end line; kind, not the row number, decides the mark in the log.
void LogMark(const TSendEvents& events, TLogLine::Kind kind, const QString& address, const QString& result,
             const QString& reply)
{
    if (!events.log) return;
    TLogLine line;
    line.kind = kind;
    line.time = QDateTime::currentDateTime();
    line.address = address;
    line.result = result;
    line.reply = reply;
    events.log(line);
}

// Without template, rows or sender address it returns before the start mark, so the log does not
// show a run that never began.
TRunOutcome RunSendPasses(const TSendJob& job, ISendTransport& transport, Dialogs& dialogs, const TSendEvents& events)
{
    TRunOutcome out;
    if (job.templateText.isEmpty() || job.rows.isEmpty()) return out;
    const TAddressLine from = ParseAddressLine(job.fromLine);
    if (from.address.isEmpty()) return out;
    LogMark(events, TLogLine::Kind::Start, from.address, QStringLiteral("開始"),
            QStringLiteral("%1 行, %2 行目から").arg(job.rows.size()).arg(job.startAt));
    out = Passes(job, transport, dialogs, events, from);
    const QString end = out.end == TRunEnd::Done      ? kLogRunDone
                        : out.end == TRunEnd::Stopped ? kLogRunStopped
                                                      : kLogRunFailed;
    // Only the done text makes ReadRuns() take the run as finished. After a stop, a failure or a
    // crash before this line, the run counts as open and can be resumed.
    LogMark(events, TLogLine::Kind::End, {}, end, QStringLiteral("%1 通送信").arg(out.sent));
    return out;
}

// Works on a copy of the job, because the preflight may leave out rows or switch some to UTF-8.
// All questions come before the first message, and a No to one of them ends as Cancelled.
TRunOutcome RunSmtpSendCommand(const TSendJob& jobIn, ISendTransport& transport, Dialogs& dialogs, const TSendEvents& events)
{
    TSendJob job = jobIn;
    TRunOutcome out;
    bool outlookRunning = false;
    try {
        outlookRunning = OutlookAutomation().AttachRunning() != nullptr;
    } catch (const std::exception&) {
    }
    if (outlookRunning && events.wait) events.wait(200);
    if (events.wait) events.wait(200);
    if (outlookRunning) {
        dialogs.error(QStringLiteral("起動中のOutlookを停止してください"));
        out.end = TRunEnd::Cancelled;
        return out;
    }
    if (dialogs.question(QStringLiteral("[SMTP送信ボタン］がおされました\r\nこのまま処理を続けますか?"), Dialogs::Answer::Yes)
        != Dialogs::Answer::Yes) {
        out.end = TRunEnd::Cancelled;
        return out;
    }
    // The same conditions as in RunSendPasses(), tested here so that the user is not asked about
    // the subject of a job that cannot run.
    if (job.templateText.isEmpty() || job.rows.isEmpty()) return out;
    if (ParseAddressLine(job.fromLine).address.isEmpty()) return out;
    if (job.subject.trimmed().isEmpty()
        && dialogs.question(QStringLiteral("Subject が空白です\r\nこのまま送信しますか?"), Dialogs::Answer::No) != Dialogs::Answer::Yes) {
        out.end = TRunEnd::Cancelled;
        return out;
    }
    auto status = [&](const QString& s) { if (events.status) events.status(s); };
    // Every problem is found before the first message leaves.
    if (!ResolvePreflight(job, TSendRoad::Smtp, dialogs)) {
        status(QStringLiteral("送信前の確認で中止しました（何も送信していません）"));
        out.end = TRunEnd::Cancelled;
        return out;
    }
    out = RunSendPasses(job, transport, dialogs, events);
    // The cause goes below the fixed report.
    const QString details = QStringLiteral("\r\n") + FailureDetails(out);
    // Shown for a failed row only; the message for a failed copy does without it.
    const QString resume = out.resumeRow > 0 ? QStringLiteral("\r\n続きは「%1 行目から再開」で送れます").arg(out.resumeRow) : QString();
    switch (out.end) {
    case TRunEnd::Done:
        status(QStringLiteral("メール送信完了"));
        dialogs.information(QStringLiteral("送信完了しました"));
        break;
    case TRunEnd::Stopped:
        status(QStringLiteral("メール送信を中止しました（送信済み %1 通）").arg(out.sentBefore + out.sent));
        break;
    case TRunEnd::FailedRecipient:
        status(QStringLiteral("メール送信異常(1)"));
        dialogs.error(QStringLiteral("送信できませんでした（1）") + details + resume);
        break;
    case TRunEnd::FailedCopy:
        status(QStringLiteral("メール送信異常（2）"));
        dialogs.error(QStringLiteral("送信できませんでした（2）") + details);
        break;
    default: break;
    }
    return out;
}
