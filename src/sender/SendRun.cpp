#include "sender/SendRun.h"

#include "core/Dialogs.h"
#include "message/outlook/OutlookAutomation.h"
#include "sender/AddressLine.h"
#include "sender/Personalise.h"

#include <QDir>
#include <QFile>

TSendResult TSmtpTransport::deliver(int, const QString& from, const QString& to, TSmtpMessage& message)
{
    QByteArray bytes;
    if (!message.toBytes(&bytes)) {
        TSendResult r;
        r.cause = TSendCause::Attachment;
        r.text = message.error();
        return r;
    }
    return TSmtpClient(FSettings).send(from, {to}, bytes);
}

TSendResult TDryRunTransport::deliver(int row, const QString&, const QString&, TSmtpMessage& message)
{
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

QString TLogLine::text() const
{
    // One line per recipient: a reason of several lines (a mailer's box) is joined.
    auto flat = [](QString s) { return s.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\t', u' ').replace(u'\n', u' '); };
    return QStringList{time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), row > 0 ? QString::number(row) : QStringLiteral("copy"),
                       address, flat(result), flat(reply)}
        .join(u'\t');
}

bool AppendSendLog(const QString& path, const TLogLine& line)
{
    QFile f(path);
    const bool fresh = !f.exists();
    if (!f.open(QIODevice::Append)) return false;
    QByteArray bytes = fresh ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    bytes += line.text().toUtf8() + "\r\n";
    return f.write(bytes) == bytes.size();
}

namespace {
// SendSmtpMessage: one personalised message to one recipient.
TSendResult SendOne(const TSendJob& job, ISendTransport& transport, Dialogs& dialogs, const TSendEvents& events, int row,
                    const QString& charset, const TAddressLine& from, const QString& toAddress, const QString& toName)
{
    if (job.templateText.trimmed().isEmpty()) {
        dialogs.error(QStringLiteral("メッセージ本文がありません"));
        TSendResult r;
        r.cause = TSendCause::Message;
        r.text = QStringLiteral("メッセージ本文がありません");
        return r;
    }
    TMessageInput in;
    in.charset = MessageCharset(charset, job.utf8Chosen);
    in.fromName = job.fromName;
    in.fromAddress = from.address;
    in.toAddress = toAddress;
    in.subject = job.subject;
    in.body = PersonaliseBody(job.templateText, toName, toAddress, job.fromName, from.address);
    in.attachments = job.attachments;
    TSmtpMessage message;
    if (!message.build(in)) {
        TSendResult r;
        r.cause = message.attachmentFailed() ? TSendCause::Attachment : TSendCause::Message;
        r.text = message.error();
        return r;
    }
    if (events.wait) events.wait(500);
    return transport.deliver(row, from.address, toAddress, message);
}

void Log(const TSendEvents& events, int row, const QString& address, const TSendResult* r, const QString& skipped = {})
{
    if (!events.log) return;
    TLogLine line;
    line.time = QDateTime::currentDateTime();
    line.row = row;
    line.address = address;
    if (r) {
        line.ok = r->ok;
        line.result = r->ok ? QStringLiteral("送信") : r->text;
        line.reply = r->serverReply;
    } else {
        line.ok = true;
        line.result = skipped;
    }
    events.log(line);
}
} // namespace

TRunOutcome RunSendPasses(const TSendJob& job, ISendTransport& transport, Dialogs& dialogs, const TSendEvents& events)
{
    TRunOutcome out;
    if (job.templateText.isEmpty() || job.rows.isEmpty()) return out;
    const TAddressLine from = ParseAddressLine(job.fromLine);
    if (from.address.isEmpty()) return out;
    auto status = [&](const QString& s) { if (events.status) events.status(s); };

    const int n = int(job.rows.size());
    QString lastCharset;
    bool senderListed = false;
    for (int i = 1; i <= n; ++i) {
        const TSendRow& row = job.rows[i - 1];
        if (!row.checked) continue;
        if (row.text.contains(from.address, Qt::CaseInsensitive)) senderListed = true;
        const TAddressLine to = ParseAddressLine(row.text);
        lastCharset = to.charset;
        if (i < job.startAt) continue;
        status(QStringLiteral("メール送信中(%1/%2) TO:").arg(i).arg(n) + (to.name.isEmpty() ? to.address : to.name));
        if (events.wait) events.wait(5000);
        if (to.address.isEmpty()) {
            if (out.sent == 0) {
                out.end = TRunEnd::FailedRecipient;
                out.failedRow = i;
                out.cause = QStringLiteral("宛先アドレスがありません");
                Log(events, i, to.address, nullptr, out.cause);
                return out;
            }
            Log(events, i, to.address, nullptr, QStringLiteral("スキップ"));
            continue;
        }
        const TSendResult r = SendOne(job, transport, dialogs, events, i, to.charset, from, to.address, to.name);
        Log(events, i, to.address, &r);
        if (!r.ok) {
            out.end = TRunEnd::FailedRecipient;
            out.failedRow = i;
            out.cause = r.text;
            return out;
        }
        ++out.sent;
    }
    if (out.sent == 0) {
        out.end = TRunEnd::FailedRecipient;
        out.cause = QStringLiteral("チェックされた宛先がありません");
        return out;
    }
    if (!senderListed) {
        const TSendResult r = SendOne(job, transport, dialogs, TSendEvents{events.status, nullptr, events.log, events.stopping}, 0,
                                      lastCharset, from, from.address, job.fromName);
        Log(events, 0, from.address, &r);
        if (!r.ok) {
            out.end = TRunEnd::FailedCopy;
            out.cause = r.text;
            return out;
        }
    }
    out.end = TRunEnd::Done;
    return out;
}

TRunOutcome RunSmtpSendCommand(const TSendJob& job, ISendTransport& transport, Dialogs& dialogs, const TSendEvents& events)
{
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
    if (job.templateText.isEmpty() || job.rows.isEmpty()) return out;
    if (ParseAddressLine(job.fromLine).address.isEmpty()) return out;
    if (job.subject.trimmed().isEmpty()
        && dialogs.question(QStringLiteral("Subject が空白です\r\nこのまま送信しますか?"), Dialogs::Answer::No) != Dialogs::Answer::Yes) {
        out.end = TRunEnd::Cancelled;
        return out;
    }
    out = RunSendPasses(job, transport, dialogs, events);
    auto status = [&](const QString& s) { if (events.status) events.status(s); };
    // The cause goes on a second line beside the fixed report.
    const QString cause = out.cause.isEmpty() ? QString() : QStringLiteral("\r\n") + out.cause;
    switch (out.end) {
    case TRunEnd::Done:
        status(QStringLiteral("メール送信完了"));
        dialogs.information(QStringLiteral("送信完了しました"));
        break;
    case TRunEnd::FailedRecipient:
        status(QStringLiteral("メール送信異常(1)"));
        dialogs.error(QStringLiteral("送信できませんでした（1）") + cause);
        break;
    case TRunEnd::FailedCopy:
        status(QStringLiteral("メール送信異常（2）"));
        dialogs.error(QStringLiteral("送信できませんでした（2）") + cause);
        break;
    default: break;
    }
    return out;
}
