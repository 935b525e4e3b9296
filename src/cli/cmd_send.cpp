// quillbox-cli send: the mass mail of the window, with every row of the list
// file as a recipient and no questions. The same pre-flight, message builder
// and send code; --dry-run writes the messages into a folder instead,
// --mailer hands them to Thunderbird (or Outlook) with the window's waits,
// --resume goes on after the rows the run log shows as sent.
#include "cli/CliContext.h"
#include "core/SettingsFields.h"
#include "core/Delay.h"
#include "core/WorkingFolders.h"
#include "message/outlook/OutlookAutomation.h"
#include "sender/AddressListFile.h"
#include "sender/KeyStrokes.h"
#include "sender/MailerRun.h"
#include "sender/Preflight.h"
#include "sender/SendRun.h"
#include "sender/SmtpPassword.h"
#include "sender/TemplateFile.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Rows only: the run's start and end lines go to the log file alone.
void PrintLogLine(TCliContext& ctx, const TLogLine& line)
{
    if (line.kind != TLogLine::Kind::Row) return;
    ctx.out.row(QJsonObject{{"time", line.time.toString(Qt::ISODate)}, {"row", line.row}, {"address", line.address},
                            {"ok", line.ok}, {"result", line.result}, {"reply", line.reply}},
                line.text());
}

// A run that stopped at a row names it, says why and how many went, and
// where a resume starts: after a row whose outcome is unknown, never on it.
int FailedAtRow(const TRunOutcome& outcome, const QString& report)
{
    // The details come with line breaks; joined with "; " they stay on the one stderr line that
    // names the failure.
    QString text = QStringLiteral("send: ") + report + QStringLiteral(": ") + QString(FailureDetails(outcome)).replace(QStringLiteral("\r\n"), QStringLiteral("; "));
    // Without a positive resumeRow there is no row to go on from, so no resume is offered.
    if (outcome.resumeRow > 0)
        text += QStringLiteral(" (resume with --resume, or --start-at %1)").arg(outcome.resumeRow);
    Err(text);
    return kExitFailed;
}

// Every problem on stderr, each with its row; the rows ISO-2022-JP cannot
// carry go in UTF-8 with --fallback-utf8, the rows still in trouble are
// left out with --skip-bad-rows; otherwise nothing is sent.
bool PassPreflight(TSendJob& job, TSendRoad road, bool fallbackUtf8, bool skipBadRows)
{
    TPreflightReport report = PreflightRun(job, road);
    if (report.ok()) return true;
    for (const TPreflightProblem& p : report.problems) Err(QStringLiteral("send: ") + p.line());
    if (fallbackUtf8 && !report.utf8Rows().isEmpty()) {
        // The rows are marked before the pre-flight runs again, so the new report judges them as
        // UTF-8. From here on only that second report counts: a row that UTF-8 did not cure is
        // still in it.
        job.utf8Rows.unite(report.utf8Rows());
        report = PreflightRun(job, road);
        Err(QStringLiteral("send: %1 row(s) go in UTF-8 (--fallback-utf8)").arg(job.utf8Rows.size()));
        if (report.ok()) return true;
    }
    // A problem of the run as a whole does not go away by leaving rows out, so it stops the run
    // even with --skip-bad-rows.
    if (report.hasRunProblem()) {
        Err(QStringLiteral("send: nothing was sent"));
        return false;
    }
    if (!skipBadRows) {
        Err(QStringLiteral("send: nothing was sent; --skip-bad-rows sends the other rows")
            + (report.utf8Rows().isEmpty() ? QString() : QStringLiteral(", --fallback-utf8 sends rows ISO-2022-JP cannot carry in UTF-8")));
        return false;
    }
    // The job itself is changed and no further pre-flight follows: with rows 3 and 7 bad, both
    // join leftOutRows and the caller goes on with the rest.
    job.leftOutRows.unite(report.badRows());
    Err(QStringLiteral("send: %1 row(s) left out (--skip-bad-rows)").arg(report.badRows().size()));
    return true;
}

// The window's "メーラーから送信" without its questions: the same checks,
// waits and key strokes, every recipient logged.
int RunThroughMailer(TCliContext& ctx, const TSendJob& sendJob, const QString& mailerName, const QString& account,
                     const QString& logPath, bool skipBadRows)
{
    TMailerJob job{sendJob};
    // CmdSend lets only the two known names through, so whatever is not outlook is Thunderbird
    // here.
    job.mailer = mailerName == QLatin1String("outlook") ? TMailer::Outlook : TMailer::Thunderbird;
    // Has to come before ThunderbirdPath, which reads the same params: the other way round the job
    // would get the path from before the default was applied.
    ApplyThunderbirdPathDefault(ctx.params);
    job.thunderbirdPath = ThunderbirdPath(ctx.params);
    job.exchangerAccount = account;
    TSendEvents events;
    // An empty status would only put a blank line on stderr, so it is dropped.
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
    // Unlike direct sending, the pre-flight is a callback that RunMailerPasses calls with its own
    // job, so the rows left out are marked in that job. The UTF-8 fallback is fixed to false
    // because CmdSend refuses --fallback-utf8 together with --mailer.
    const TRunOutcome outcome = RunMailerPasses(TMailerContext{job, ctx.dialogs, events, outlook, keys}, {},
                                                [&](TSendJob& j) { return PassPreflight(j, TSendRoad::Mailer, false, skipBadRows); });
    ctx.out.endRows();
    switch (outcome.end) {
    case TRunEnd::Done: return 0;
    case TRunEnd::FailedRecipient: return FailedAtRow(outcome, QStringLiteral("送信できませんでした"));
    case TRunEnd::Cancelled: return kExitFailed;  // the pre-flight said why
    default:
        Err(QStringLiteral("send: nothing was handed to the mailer"));
        return kExitFailed;
    }
}

// The options that only direct sending reads.
const QStringList kDirectOptions{QStringLiteral("--encoding"), QStringLiteral("--host"), QStringLiteral("--port"),
                                 QStringLiteral("--user"), QStringLiteral("--ca-file"), QStringLiteral("--dry-run"),
                                 QStringLiteral("--fallback-utf8")};
} // namespace

// Gathers the options first, with the ini file filling in what the command line leaves out, and
// ends on a usage error before the list or the template is read. Then it builds one TSendJob from
// both files, moves its start when resuming, and hands it either to the mailer or to a transport
// for direct sending. Returns 0 only when the run reached its end.
int CmdSend(TCliContext& ctx, TCliArgs& args)
{
    const QString C = QStringLiteral("Connection");
    const QString mailerName = args.value(QStringLiteral("--mailer"));
    // An empty --mailer counts as none, which means direct sending.
    const bool viaMailer = !mailerName.isEmpty();
    if (viaMailer)
        for (const QString& o : kDirectOptions)
            if (args.has(o)) args.fail(o + QStringLiteral(" is for direct sending, not with --mailer"));
    const QString account = args.value(QStringLiteral("--account"), ctx.ini.readString(C, "ExchangerAccount", QString()));
    const QString listPath = args.value(QStringLiteral("--list"));
    const QString templatePath = args.value(QStringLiteral("--template"));
    // Presence is kept apart from the value: an empty subject is accepted, a missing option is
    // not.
    const bool hasSubject = args.has(QStringLiteral("--subject"));
    const QString subject = args.value(QStringLiteral("--subject"));
    const QString from = args.value(QStringLiteral("--from"), ctx.ini.readString(C, "MyMailAddress", QString()));
    const QString fromName = args.value(QStringLiteral("--from-name"), ctx.ini.readString(C, "FromName", QString()));
    const QStringList attach = args.values(QStringLiteral("--attach"));
    // Mail_Encode 1 means utf-8; any other number, or no entry, means iso-2022-jp. --encoding
    // overrides both.
    const QString encoding = args.value(QStringLiteral("--encoding"),
                                        ctx.ini.readInteger(C, "Mail_Encode", 0) == 1 ? QStringLiteral("utf-8") : QStringLiteral("iso-2022-jp"));
    TSmtpSettings smtp;
    // Command line first, then the ini file, then the value TSmtpSettings starts with; host and
    // port are therefore passed as their own defaults.
    smtp.host = args.value(QStringLiteral("--host"), ctx.ini.readString(C, "SMTP_Host", smtp.host));
    smtp.port = args.value(QStringLiteral("--port"), ctx.ini.readString(C, "SMTP_Port", smtp.port));
    smtp.user = args.value(QStringLiteral("--user"), ctx.ini.readString(C, "SMTP_User", QString()));
    smtp.extraCaFile = args.value(QStringLiteral("--ca-file"), ctx.ini.readString(C, "SMTP_CAFile", QString()));
    ReadSmtpTimeouts(ctx.ini, &smtp);
    const QString dryRun = args.value(QStringLiteral("--dry-run"));
    bool startOk = true;
    const bool hasStartAt = args.has(QStringLiteral("--start-at"));
    // toInt reports through startOk whether the text was a number. In the check below "abc" fails
    // by startOk, while "0" is a number and fails by being less than 1.
    const int startAt = args.value(QStringLiteral("--start-at"), QStringLiteral("1")).toInt(&startOk);
    const bool resume = args.flag(QStringLiteral("--resume"));
    const bool skipBadRows = args.flag(QStringLiteral("--skip-bad-rows"));
    const bool fallbackUtf8 = args.flag(QStringLiteral("--fallback-utf8"));

    if (listPath.isEmpty()) args.fail(QStringLiteral("--list is missing"));
    if (templatePath.isEmpty()) args.fail(QStringLiteral("--template is missing"));
    if (!hasSubject) args.fail(QStringLiteral("--subject is missing"));
    if (from.trimmed().isEmpty()) args.fail(QStringLiteral("--from is missing"));
    if (encoding.compare(QStringLiteral("utf-8"), Qt::CaseInsensitive) != 0
        && encoding.compare(QStringLiteral("iso-2022-jp"), Qt::CaseInsensitive) != 0)
        args.fail(QStringLiteral("--encoding must be iso-2022-jp or utf-8"));
    if (!startOk || startAt < 1) args.fail(QStringLiteral("--start-at must be a row number from 1"));
    if (resume && hasStartAt) args.fail(QStringLiteral("--resume finds its row in the run log: not with --start-at"));
    if (resume && !dryRun.isEmpty()) args.fail(QStringLiteral("--resume is for a run that sent: not with --dry-run"));
    // Case counts here, unlike for --encoding: "Thunderbird" with a capital is refused.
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
    // Row numbers are the file's line numbers: a blank line is a row that sends nothing.
    for (const QString& r : rows) job.rows.append({r, !r.trimmed().isEmpty()});
    TRtfDocument doc;
    const int codePage = ReadAnsiCodePage(ctx.ini);
    QString templateError;
    int decodedCodePage = 0;
    if (!LoadTemplateFile(templatePath, codePage, &doc, &templateError, &decodedCodePage)) {
        Err(QStringLiteral("send: cannot read ") + templatePath + QStringLiteral(": ") + templateError);
        return kExitFailed;
    }
    // Only a notice: the run goes on with the text as decoded.
    if (decodedCodePage) Err(QStringLiteral("send: ") + templatePath + QStringLiteral(": ") + CodePageNotice(decodedCodePage));
    job.templateText = doc.plainText();
    job.subject = subject;
    job.fromLine = from;
    job.fromName = fromName;
    // Compared without regard to case, as in the check above; otherwise an accepted "UTF-8" would
    // be sent as ISO-2022-JP.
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
    if (resume) {
        // Blank rows are included, so that positions in texts stay in step with the row numbers
        // the plan gives back.
        QStringList texts;
        for (const TSendRow& r : job.rows) texts << r.text;
        const TResumePlan plan = ReadResumePlan(logPath, texts);
        if (!plan.available()) {
            Err(QStringLiteral("send: the run log shows no unfinished run of this list to resume"));
            return kExitFailed;
        }
        // Replaces the 1 that startAt defaulted to, since --start-at was refused together with
        // --resume. The done rows, the earlier count and the state of the copy come along, so that
        // the passes know what the earlier run achieved.
        job.startAt = plan.startRow;
        job.doneRows = plan.doneRows;
        job.sentBefore = plan.sent;
        job.copyDone = plan.copyDone;
        Err(QStringLiteral("send: resuming at row %1 (%2 sent before)").arg(plan.startRow).arg(plan.sent));
        for (int row : plan.unknownRows)
            Err(QStringLiteral("send: row %1: 結果不明: not sent again; check whether it arrived").arg(row));
    }
    // Branches off before the direct pre-flight, because the mailer passes run their own, and
    // before a transport or a password is needed.
    if (viaMailer) return RunThroughMailer(ctx, job, mailerName, account, logPath, skipBadRows);
    if (!PassPreflight(job, TSendRoad::Smtp, fallbackUtf8, skipBadRows)) return kExitFailed;

    std::unique_ptr<ISendTransport> transport;
    // A dry run never asks for the password; it needs only a folder, made here when missing.
    if (!dryRun.isEmpty()) {
        if (!QDir().mkpath(dryRun)) {
            Err(QStringLiteral("send: cannot create ") + dryRun);
            return kExitFailed;
        }
        transport = std::make_unique<TDryRunTransport>(dryRun);
    } else {
        // Without a user name no password is looked up. The environment variable comes first; the
        // credential store is asked only when the variable is unset or empty.
        if (!smtp.user.isEmpty()) {
            smtp.password = qEnvironmentVariable("QUILLBOX_SMTP_PASSWORD");
            if (smtp.password.isEmpty()) {
                QString storeError, notice;
                smtp.password = LoadSmtpPassword(TSmtpPasswordStore(), ctx.workDir, codePage, &storeError, &notice);
                // Neither text ends the run: the transport is built with whatever password came
                // back, even an empty one.
                if (!storeError.isEmpty()) Err(QStringLiteral("send: the credential store cannot be used: ") + storeError);
                if (!notice.isEmpty()) Err(QStringLiteral("send: ") + notice);
            }
        }
        transport = std::make_unique<TSmtpTransport>(smtp);
    }

    TSendEvents events;
    events.status = [](const QString& s) { Err(s); };
    events.log = [&](const TLogLine& line) {
        // A dry run prints its rows but stays out of the run log: --resume reads that log and
        // would take rows merely written to a folder for sent ones.
        if (dryRun.isEmpty()) AppendSendLog(logPath, line);
        PrintLogLine(ctx, line);
    };
    ctx.out.beginRows();
    const TRunOutcome outcome = RunSendPasses(job, *transport, ctx.dialogs, events);
    ctx.out.endRows();
    // Both failures go through FailedAtRow, so each names its row and where to resume; the number
    // in the text tells a failed recipient (1) from a failed copy (2).
    switch (outcome.end) {
    case TRunEnd::Done: return 0;
    case TRunEnd::FailedRecipient: return FailedAtRow(outcome, QStringLiteral("送信できませんでした（1）"));
    case TRunEnd::FailedCopy: return FailedAtRow(outcome, QStringLiteral("送信できませんでした（2）"));
    default: Err(QStringLiteral("send: nothing was sent (no sender address)")); return kExitFailed;
    }
}
