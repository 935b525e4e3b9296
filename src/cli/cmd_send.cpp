// quillbox-cli send: the mass mail of the window, with every row of the list
// file as a recipient and no questions. The same message builder and send
// code; --dry-run writes the messages into a folder instead, --mailer hands
// them to Thunderbird (or Outlook) with the window's waits.
#include "cli/CliContext.h"
#include "core/SettingsFields.h"
#include "core/Delay.h"
#include "core/WorkingFolders.h"
#include "message/outlook/OutlookAutomation.h"
#include "sender/AddressListFile.h"
#include "sender/KeyStrokes.h"
#include "sender/MailerRun.h"
#include "sender/SendRun.h"
#include "sender/SmtpPassword.h"
#include "sender/TemplateFile.h"

#include <QDir>
#include <QFileInfo>

namespace {
void PrintLogLine(TCliContext& ctx, const TLogLine& line)
{
    ctx.out.row(QJsonObject{{"time", line.time.toString(Qt::ISODate)}, {"row", line.row}, {"address", line.address},
                            {"ok", line.ok}, {"result", line.result}, {"reply", line.reply}},
                line.text());
}

// A run that stopped at a row says where to resume.
int FailedAtRow(const TRunOutcome& outcome, const QString& report)
{
    Err(QStringLiteral("send: ") + report + (outcome.failedRow ? QStringLiteral(" row %1").arg(outcome.failedRow) : QString())
        + QStringLiteral(": ") + outcome.cause
        + (outcome.failedRow ? QStringLiteral(" (resume with --start-at %1)").arg(outcome.failedRow) : QString()));
    return kExitFailed;
}

// The window's "メーラーから送信" without its questions: the same checks,
// waits and key strokes, every recipient logged.
int RunThroughMailer(TCliContext& ctx, const TSendJob& sendJob, const QString& mailerName, const QString& account,
                     const QString& logPath)
{
    TMailerJob job{sendJob};
    job.mailer = mailerName == QLatin1String("outlook") ? TMailer::Outlook : TMailer::Thunderbird;
    ApplyThunderbirdPathDefault(ctx.params);
    job.thunderbirdPath = ThunderbirdPath(ctx.params);
    job.exchangerAccount = account;
    TSendEvents events;
    events.status = [](const QString& s) {
        if (!s.isEmpty()) Err(s);
    };
    events.wait = [](int ms) { Delay(std::uint32_t(ms)); };
    events.log = [&](const TLogLine& line) {
        AppendSendLog(logPath, line);
        PrintLogLine(ctx, line);
    };
    TNoOutlook outlook;
    TXTestKeyStrokes keys;
    ctx.out.beginRows();
    const TRunOutcome outcome = RunMailerPasses(TMailerContext{job, ctx.dialogs, events, outlook, keys});
    ctx.out.endRows();
    switch (outcome.end) {
    case TRunEnd::Done: return 0;
    case TRunEnd::FailedRecipient: return FailedAtRow(outcome, QStringLiteral("送信できませんでした"));
    default:
        Err(QStringLiteral("send: nothing was handed to the mailer"));
        return kExitFailed;
    }
}

// The options that only direct sending reads.
const QStringList kDirectOptions{QStringLiteral("--encoding"), QStringLiteral("--host"), QStringLiteral("--port"),
                                 QStringLiteral("--user"), QStringLiteral("--ca-file"), QStringLiteral("--dry-run")};
} // namespace

int CmdSend(TCliContext& ctx, TCliArgs& args)
{
    const QString C = QStringLiteral("Connection");
    const QString mailerName = args.value(QStringLiteral("--mailer"));
    const bool viaMailer = !mailerName.isEmpty();
    if (viaMailer)
        for (const QString& o : kDirectOptions)
            if (args.has(o)) args.fail(o + QStringLiteral(" is for direct sending, not with --mailer"));
    const QString account = args.value(QStringLiteral("--account"), ctx.ini.readString(C, "ExchangerAccount", QString()));
    const QString listPath = args.value(QStringLiteral("--list"));
    const QString templatePath = args.value(QStringLiteral("--template"));
    const bool hasSubject = args.has(QStringLiteral("--subject"));
    const QString subject = args.value(QStringLiteral("--subject"));
    const QString from = args.value(QStringLiteral("--from"), ctx.ini.readString(C, "MyMailAddress", QString()));
    const QString fromName = args.value(QStringLiteral("--from-name"), ctx.ini.readString(C, "FromName", QString()));
    const QStringList attach = args.values(QStringLiteral("--attach"));
    const QString encoding = args.value(QStringLiteral("--encoding"),
                                        ctx.ini.readInteger(C, "Mail_Encode", 0) == 1 ? QStringLiteral("utf-8") : QStringLiteral("iso-2022-jp"));
    TSmtpSettings smtp;
    smtp.host = args.value(QStringLiteral("--host"), ctx.ini.readString(C, "SMTP_Host", smtp.host));
    smtp.port = args.value(QStringLiteral("--port"), ctx.ini.readString(C, "SMTP_Port", smtp.port));
    smtp.user = args.value(QStringLiteral("--user"), ctx.ini.readString(C, "SMTP_User", QString()));
    smtp.extraCaFile = args.value(QStringLiteral("--ca-file"), ctx.ini.readString(C, "SMTP_CAFile", QString()));
    const QString dryRun = args.value(QStringLiteral("--dry-run"));
    bool startOk = true;
    const int startAt = args.value(QStringLiteral("--start-at"), QStringLiteral("1")).toInt(&startOk);

    if (listPath.isEmpty()) args.fail(QStringLiteral("--list is missing"));
    if (templatePath.isEmpty()) args.fail(QStringLiteral("--template is missing"));
    if (!hasSubject) args.fail(QStringLiteral("--subject is missing"));
    if (from.trimmed().isEmpty()) args.fail(QStringLiteral("--from is missing"));
    if (encoding.compare(QStringLiteral("utf-8"), Qt::CaseInsensitive) != 0
        && encoding.compare(QStringLiteral("iso-2022-jp"), Qt::CaseInsensitive) != 0)
        args.fail(QStringLiteral("--encoding must be iso-2022-jp or utf-8"));
    if (!startOk || startAt < 1) args.fail(QStringLiteral("--start-at must be a row number from 1"));
    if (viaMailer && mailerName != QLatin1String("thunderbird") && mailerName != QLatin1String("outlook"))
        args.fail(QStringLiteral("--mailer must be thunderbird or outlook"));
    if (!args.positional().isEmpty()) args.fail(QStringLiteral("unexpected arguments"));
    if (!args.ok()) return UsageError(ctx, args.error());

    TSendJob job;
    QStringList rows;
    switch (LoadAddressListFile(listPath, &rows)) {
    case TListFileResult::Ok: break;
    case TListFileResult::NotUtf8: Err(QStringLiteral("send: ") + listPath + QStringLiteral(": ") + kNotUtf8Message); return kExitFailed;
    case TListFileResult::Unreadable: Err(QStringLiteral("send: cannot read ") + listPath); return kExitFailed;
    }
    rows.removeAll(QString());
    for (const QString& r : rows) job.rows.append({r, true});
    TRtfDocument doc;
    const int codePage = ReadAnsiCodePage(ctx.ini);
    QString templateError;
    if (!LoadTemplateFile(templatePath, codePage, &doc, &templateError)) {
        Err(QStringLiteral("send: cannot read ") + templatePath + QStringLiteral(": ") + templateError);
        return kExitFailed;
    }
    job.templateText = doc.plainText();
    job.subject = subject;
    job.fromLine = from;
    job.fromName = fromName;
    job.utf8Chosen = encoding.compare(QStringLiteral("utf-8"), Qt::CaseInsensitive) == 0;
    for (const QString& a : attach) job.attachments.append({QFileInfo(a).fileName(), QFileInfo(a).absoluteFilePath()});
    job.startAt = startAt;
    if (job.rows.isEmpty()) {
        Err(QStringLiteral("send: the list has no rows"));
        return kExitFailed;
    }
    if (job.templateText.isEmpty()) {
        Err(QStringLiteral("send: the template is empty"));
        return kExitFailed;
    }

    const QString logPath = PathJoin(ctx.workDir, kSendLogFile);
    if (viaMailer) return RunThroughMailer(ctx, job, mailerName, account, logPath);

    std::unique_ptr<ISendTransport> transport;
    if (!dryRun.isEmpty()) {
        if (!QDir().mkpath(dryRun)) {
            Err(QStringLiteral("send: cannot create ") + dryRun);
            return kExitFailed;
        }
        transport = std::make_unique<TDryRunTransport>(dryRun);
    } else {
        if (!smtp.user.isEmpty()) {
            smtp.password = qEnvironmentVariable("QUILLBOX_SMTP_PASSWORD");
            if (smtp.password.isEmpty()) {
                QString storeError;
                smtp.password = LoadSmtpPassword(TSmtpPasswordStore(), ctx.workDir, codePage, &storeError);
                if (!storeError.isEmpty()) Err(QStringLiteral("send: the credential store cannot be used: ") + storeError);
            }
        }
        transport = std::make_unique<TSmtpTransport>(smtp);
    }

    TSendEvents events;
    events.status = [](const QString& s) { Err(s); };
    events.log = [&](const TLogLine& line) {
        if (dryRun.isEmpty()) AppendSendLog(logPath, line);
        PrintLogLine(ctx, line);
    };
    ctx.out.beginRows();
    const TRunOutcome outcome = RunSendPasses(job, *transport, ctx.dialogs, events);
    ctx.out.endRows();
    switch (outcome.end) {
    case TRunEnd::Done: return 0;
    case TRunEnd::FailedRecipient: return FailedAtRow(outcome, QStringLiteral("送信できませんでした（1）"));
    case TRunEnd::FailedCopy: Err(QStringLiteral("send: 送信できませんでした（2）: ") + outcome.cause); return kExitFailed;
    default: Err(QStringLiteral("send: nothing was sent (no sender address)")); return kExitFailed;
    }
}
