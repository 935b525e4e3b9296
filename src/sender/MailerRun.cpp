/*
 * Runs a mailer send from the opening question to the closing report. RunMailerSendCommand asks
 * and reports; RunMailerPasses checks the settings, works on its own copy of the job and calls
 * MailerRows, which waits before a row, picks the Outlook or the Thunderbird sender and decides
 * whether to go on. The senders show their own failure box and hand its text back as the cause,
 * for the log and the outcome. Thunderbird bodies pass through temporary files listed in static
 * storage, so RemoveBodyFiles comes after the rows. A stop is noticed by polling the events.
 */
#include "sender/MailerRun.h"

#include "core/Delay.h"
#include "core/Dialogs.h"
#include "core/ParameterList.h"
#include "message/outlook/OutlookAutomation.h"
#include "sender/AddressLine.h"
#include "sender/JisNormalise.h"
#include "sender/KeyStrokes.h"
#include "sender/Personalise.h"
#include "sender/Preflight.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace {
const QString kNoBody = QStringLiteral("メッセージ本文がありません");

void Status(const TMailerContext& ctx, const QString& text)
{
    if (ctx.events.status) ctx.events.status(text);
}

void Wait(const TMailerContext& ctx, int ms)
{
    // A wait supplied with the events takes the place of Delay, so a caller can set its own pace.
    if (ctx.events.wait) ctx.events.wait(ms);
    else Delay(std::uint32_t(ms));
}

bool Stopping(const TMailerContext& ctx) { return ctx.events.stopping && ctx.events.stopping(); }

// The wait before a row, cut short by a stop; true when the run is to stop.
bool WaitOrStop(const TMailerContext& ctx, int ms)
{
    // Slices of at most 100 ms, so a stop is noticed soon: 250 ms is waited as 100, 100 and 50.
    for (int waited = 0; waited < ms && !Stopping(ctx); waited += 100) Wait(ctx, qMin(100, ms - waited));
    // Asked once more, because a stop may come during the last slice.
    return Stopping(ctx);
}

// A box, and the same text as the cause of the run log.
bool Fail(const TMailerContext& ctx, const QString& text, QString* cause)
{
    ctx.dialogs.error(text);
    if (cause) *cause = text;
    // False in every case, so a sender can end with "return Fail(...)".
    return false;
}

// Starts with the line break itself, so an empty reason adds no blank line to the box.
QString SecondLine(const QString& why) { return why.isEmpty() ? QString() : QStringLiteral("\r\n") + why; }

// The body goes to Thunderbird as a file (UTF-8), kept in a private folder
// until the program ends: Thunderbird reads it when its compose window opens,
// which may be after the request's process has ended.
QStringList& BodyFiles()
{
    // Static, because WriteBodyFile fills the list in one call and RemoveBodyFiles empties it in
    // another.
    static QStringList files;
    return files;
}

bool WriteBodyFile(const QString& body, QString* path)
{
    static QTemporaryDir folder;
    // Counts on from run to run, so a new body never reuses the name of one Thunderbird may still
    // have to read.
    static int count = 0;
    *path = folder.filePath(QStringLiteral("body-%1.txt").arg(++count));
    // The path goes into the compose argument without quotes, where a comma would start another
    // field. It has been stored in *path already, so the caller can name it in the error box.
    if (!folder.isValid() || !ThunderbirdCanCarry(*path) || path->contains(u',')) return false;
    QFile f(*path);
    // The flush brings out a write error, such as a full disk, here; left to the destructor it
    // would go unnoticed.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(body.toUtf8()) < 0 || !f.flush()) return false;
    BodyFiles() << *path;
    return true;
}

// At the end of a run: every compose window it opened has read its body.
void RemoveBodyFiles()
{
    for (const QString& f : BodyFiles()) QFile::remove(f);
    // Without this the next run would try to remove the same files again.
    BodyFiles().clear();
}

void Log(const TMailerContext& ctx, int row, const QString& address, bool ok, const QString& result)
{
    if (!ctx.events.log) return;
    TLogLine line;
    line.time = QDateTime::currentDateTime();
    line.row = row;
    line.address = address;
    line.ok = ok;
    line.result = result;
    ctx.events.log(line);
}
} // namespace

QString ThunderbirdPath(const TParameterList& params)
{
    return params.isUnset(QStringLiteral("ThdrPath")) ? QString() : params.value(QStringLiteral("ThdrPath")).trimmed();
}

void ApplyThunderbirdPathDefault(TParameterList& params)
{
    // A path the user has set is left alone, and so is the marker when no executable is found.
    if (!params.isMarker(QStringLiteral("ThdrPath"))) return;
    const QString found = QStandardPaths::findExecutable(QStringLiteral("thunderbird"));
    if (!found.isEmpty()) params.setValue(QStringLiteral("ThdrPath"), found);
}

bool ThunderbirdCanCarry(const QString& value)
{
    // O'Brien passes, since no comma follows its quote. A value such as x',y is refused, and so is
    // one ending in a quote, which would run into the closing quote that Quoted adds.
    return !value.contains(QStringLiteral("',")) && !value.endsWith(u'\'') && !value.contains(u'\n') && !value.contains(u'\r');
}

namespace {
// "Name <address>", the name quoted where it holds a special (a comma would
// start a second recipient); the bare address without a name of its own.
QString Mailbox(const QString& name, const QString& address)
{
    // A name equal to the address would only repeat it, and its @ would force the quoted form.
    if (name.isEmpty() || name == address) return address;
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    bool plain = true;
    // One special is enough to need quotes: Sales, East becomes "Sales, East" <address>, while
    // Sales East stays unquoted.
    for (QChar c : name) plain = plain && !specials.contains(c);
    if (plain) return name + QStringLiteral(" <") + address + u'>';
    QString q = name;
    // Backslashes go first. The other way round, the backslash put before a quote would itself be
    // doubled and the quote would end the string.
    q.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + q + QStringLiteral("\" <") + address + u'>';
}

// Escapes nothing, so the value must have passed ThunderbirdCanCarry or, like the attachment URLs,
// hold no single quote.
QString Quoted(const QString& value) { return u'\'' + value + u'\''; }
} // namespace

QString ThunderbirdComposeArgument(const QString& fromName, const QString& fromAddress, const QString& toName,
                                   const QString& toAddress, const QString& subject, const QString& bodyFile,
                                   const QVector<TAttachmentFile>& attachments)
{
    // The file name after message= is the one free value without quotes; WriteBodyFile has refused
    // a path with a comma.
    QStringList fields{QStringLiteral("from=") + Quoted(Mailbox(fromName, fromAddress)),
                       QStringLiteral("to=") + Quoted(Mailbox(toName, toAddress)), QStringLiteral("subject=") + Quoted(subject),
                       QStringLiteral("format=2"), QStringLiteral("message=") + bodyFile};
    // File URLs: a comma or quote in a path is percent-encoded.
    QStringList existing;
    // An attachment that is no longer a regular file is left out without a message. The path is
    // made absolute because a file URL needs one.
    for (const TAttachmentFile& a : attachments)
        if (QFileInfo(a.path).isFile()) existing << QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(a.path).absoluteFilePath()).toEncoded(QUrl::FullyEncoded));
    // The URL encoding leaves commas and single quotes as they are, but here they would split the
    // list or end the value. Replacing them after the encoding keeps the new % signs from being
    // encoded again: a,b.txt ends as a%2Cb.txt.
    for (QString& url : existing) url.replace(u',', QStringLiteral("%2C")).replace(u'\'', QStringLiteral("%27"));
    if (!existing.isEmpty()) fields << QStringLiteral("attachment=") + Quoted(existing.join(u','));
    return fields.join(u',');
}

void CheckOutlookChoice(const QString& myAddress, const QString& account, const QStringList& domains, Dialogs& dialogs)
{
    bool inService = false;
    // A blank domain is passed over, because an empty string is contained in any address and would
    // make the check succeed.
    for (const QString& d : domains) inService = inService || (!d.trimmed().isEmpty() && myAddress.contains(d.trimmed(), Qt::CaseInsensitive));
    if (!inService)
        dialogs.information(QStringLiteral("Outlookから送信するときは、送信元アドレスにOutlookのメールサービスのアドレス（") +
                            domains.join(QStringLiteral(" / ")) + QStringLiteral("）を設定してください"));
    // Independent of the domain check, so two boxes can follow each other. Both only advise;
    // nothing is returned to the caller.
    if (account.trimmed().isEmpty()) dialogs.information(QStringLiteral("Exchanger Account Name:を入力してください"));
}

bool SendThroughThunderbird(const TMailerContext& ctx, const QString& fromName, const QString& fromAddress,
                            const QString& toAddress, const QString& toName, const QString& thunderbirdPath, QString* cause)
{
    const TMailerJob& job = ctx.job;
    if (job.templateText.trimmed().isEmpty()) return Fail(ctx, kNoBody, cause);
    // A quoted value ends at "',": a row from a loaded address list must not
    // be able to add a field (",attachment='~/.ssh/id_rsa'" would be sent
    // with Ctrl+Enter).
    const QString subject = NormaliseForJis(job.subject);
    for (const QString& value : {toName, toAddress, fromName, fromAddress, subject})
        if (!ThunderbirdCanCarry(value)) return Fail(ctx, QStringLiteral("ERROR") + SecondLine(kUnsafeRecipient), cause);
    Status(ctx, QStringLiteral("送信中 To:") + toName);
    // Placeholders are filled first, so that names and addresses put into the body are normalised
    // with it.
    const QString body = NormaliseForJis(PersonaliseBody(job.templateText, toName, toAddress, fromName, fromAddress));
    QString bodyFile;
    if (!WriteBodyFile(body, &bodyFile))
        return Fail(ctx, QStringLiteral("ERROR") + SecondLine(QStringLiteral("本文の一時ファイルを書けません: ") + bodyFile), cause);
    const QString compose = ThunderbirdComposeArgument(fromName, fromAddress, toName, toAddress, subject, bodyFile, job.attachments);

    // The process outlives this call when the window closes during the wait:
    // a QProcess destroyed while running would kill Thunderbird with the
    // user's compose windows, so it deletes itself when it ends.
    TerminateState = false;
    auto* process = new QProcess;
    // Nothing here writes to the process or reads its output, so all three streams go to the null
    // device.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Shared with the handler, and status is copied, so the handler needs neither this call's
    // stack nor ctx.
    auto ended = std::make_shared<bool>(false);
    const auto status = ctx.events.status;
    // finished is delivered through the event loop, so the waits below must let events run or the
    // loop on *ended would not see the process end.
    auto endConnection = QObject::connect(process, &QProcess::finished, process, [ended, status] {
        // Our own flag as well as the shared one: another child (gpg) ending
        // during this wait must not end it.
        *ended = true;
        TerminateState = true;
        if (status) status(QString());
    });
    // A connection of its own: disconnecting endConnection on a stop or a failed key stroke leaves
    // this one, and the object still deletes itself.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // The arguments go as a list without a shell, so blanks and quotes in compose reach
    // Thunderbird unchanged as one argument.
    process->start(thunderbirdPath, {QStringLiteral("-compose"), compose});
    if (!process->waitForStarted(10000)) {
        // Read before the delete. A process that failed to start emits no finished, so deleteLater
        // would not come and the object is deleted by hand.
        const QString why = process->errorString();
        delete process;
        return Fail(ctx, QStringLiteral("ERROR") + SecondLine(why), cause);
    }
    // The key stroke needs an open compose window, so the window gets a second to appear.
    Wait(ctx, 1000);
    if (!ctx.keys.sendCtrlEnter()) {
        // The process goes on running. If its end were still handled, it would set TerminateState
        // and clear the status text in the middle of something else.
        if (!*ended) QObject::disconnect(endConnection);
        return Fail(ctx, QStringLiteral("ERROR") + SecondLine(QStringLiteral("送信キー(Ctrl+Enter)を送れませんでした")), cause);
    }
    // Ctrl+Enter has gone: the message is Thunderbird's now. A stop ends the
    // wait for its process (which is Thunderbird itself when it was not
    // running), and the row counts as handed over.
    while (!*ended) {
        if (Stopping(ctx)) {
            QObject::disconnect(endConnection);
            // True although the process still runs: MailerRows then counts the row and resumes at
            // the next one, so the message is not sent twice.
            return true;
        }
        Wait(ctx, 10);
    }
    return true;
}

bool SendThroughOutlook(const TMailerContext& ctx, const QString& fromName, const QString& fromAddress,
                        const QString& toAddress, const QString& toName, QString* cause)
{
    const TMailerJob& job = ctx.job;
    std::unique_ptr<IOutlookApplication> app;
    QString why;
    try {
        // Failing to attach is no error yet; it leads to Create below, and only Create's reason is
        // shown.
        app = ctx.outlook.AttachRunning();
    } catch (const std::exception&) {
    }
    if (!app) {
        try {
            app = ctx.outlook.Create();
        } catch (const std::exception& e) {
            why = QString::fromUtf8(e.what());
        }
    }
    if (!app) return Fail(ctx, QStringLiteral("Outlookの動作環境が不安定です\r\nPCを再起動後、プログラムを実行してください") + SecondLine(why), cause);
    Wait(ctx, 100);

    Wait(ctx, 200);
    // Declared after app, so it is released before the application on every return.
    std::unique_ptr<IOutlookMailItem> item;
    try {
        item = app->CreateItem(0);
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
    }
    Wait(ctx, 100);
    if (!item) {
        // Released before the box, so Outlook is not held while the user reads it.
        app.reset();
        Wait(ctx, 100);
        return Fail(ctx,
                    QStringLiteral("このメッセージが何度も表示する場合は\r\nOutlook起動後、再度実行してください(2)\r\n"
                                   "Outlookはタスクトレイアイコンの状態でOKです") + SecondLine(why),
                    cause);
    }

    try {
        Wait(ctx, 100);
        item->AddRecipient(toAddress);
        // Returns before Send, so the item is dropped with only its recipient set.
        if (job.templateText.trimmed().isEmpty()) return Fail(ctx, kNoBody, cause);
        const QString body = PersonaliseBody(job.templateText, toName, toAddress, fromName, fromAddress);
        item->SetSubject(NormaliseForJis(job.subject));
        item->SetBody(NormaliseForJis(body));
        // Lives until the end of the try block, and so past Send. An exception from any step here
        // becomes the cause of a failed row.
        const std::unique_ptr<IOutlookAccount> account = app->Account(job.exchangerAccount);
        item->SetSendUsingAccount(*account);
        // Same rule as for Thunderbird: a file that is gone is left out and the message still
        // goes.
        for (const TAttachmentFile& a : job.attachments)
            if (QFileInfo(a.path).isFile()) item->AddAttachment(a.path);
        item->Send();
    } catch (const std::exception& e) {
        return Fail(ctx, QString::fromUtf8(e.what()), cause);
    }
    return true;  // the item and then the application are released here
}

namespace {

// Walks the rows, counted from 1 as in the log and in resumeRow. Ends on a stop, on the first
// failed send, or after the last row; path matters only for Thunderbird.
TRunOutcome MailerRows(const TMailerContext& ctx, const QString& fromAddress, const QString& path)
{
    const TMailerJob& job = ctx.job;
    const bool thunderbird = job.mailer == TMailer::Thunderbird;
    TRunOutcome out;
    out.sentBefore = job.sentBefore;
    const int n = int(job.rows.size());
    // Kept across rows: a row without an address does not change it, so after a success the loop
    // can pass over such a row.
    bool lastOk = false;
    for (int i = 1; i <= n; ++i) {
        const TSendRow& row = job.rows[i - 1];
        if (!row.checked || i < job.startAt || job.doneRows.contains(i)) continue;
        // The row's option symbol plays no part: the mailer chooses the encoding.
        const TAddressLine to = ParseAddressLine(row.text);
        // Tested after the done rows and before the wait, so a row left out by the preflight costs
        // no time and leaves the counts alone.
        if (job.leftOutRows.contains(i)) {
            Log(ctx, i, to.address, true, kLogLeftOut);
            continue;
        }
        try {
            Status(ctx, QStringLiteral("メール送信中(%1/%2) TO:").arg(i).arg(n) + (to.name.isEmpty() ? to.address : to.name));
            if (WaitOrStop(ctx, thunderbird ? 4000 : 5000)) {
                out.end = TRunEnd::Stopped;
                // Nothing has been handed over for this row yet, so a resume starts with it.
                out.resumeRow = i;
                return out;
            }
            if (to.address.isEmpty()) {
                // With nothing sent so far, a missing address is the failure of the run. Later it
                // is only a skipped row.
                if (job.sentBefore + out.sent == 0) {
                    out.failedRow = i;
                    out.cause = QStringLiteral("宛先アドレスがありません");
                }
                Log(ctx, i, to.address, out.sent > 0, job.sentBefore + out.sent > 0 ? kLogSkipped : out.cause);
            } else {
                QString cause;
                lastOk = thunderbird ? SendThroughThunderbird(ctx, job.fromName, fromAddress, to.address, to.name, path, &cause)
                                     : SendThroughOutlook(ctx, job.fromName, fromAddress, to.address, to.name, &cause);
                Log(ctx, i, to.address, lastOk, lastOk ? kHandedToMailer : cause);
                if (lastOk) {
                    ++out.sent;
                } else {
                    out.failedRow = i;
                    out.failedAddress = to.address;
                    out.cause = cause;
                    // The failed row is the one to try again.
                    out.resumeRow = i;
                }
                if (Stopping(ctx)) {
                    out.end = TRunEnd::Stopped;
                    // A stop seen during row 3 resumes at 4 when the mailer took the message, and
                    // at 3 when it did not.
                    out.resumeRow = lastOk ? i + 1 : i;
                    return out;
                }
            }
        } catch (const std::exception&) {
            continue;
        }
        // A failed send ends the run. With rows A, blank, C, the blank one keeps lastOk true and
        // the count at 1, so C is still sent; a blank first row ends the run.
        if (!lastOk || job.sentBefore + out.sent == 0) break;
    }
    // The second half covers a resumed run with no rows left: with sentBefore 5 and no failed row
    // it is Done, although lastOk was never set.
    out.end = lastOk || (out.failedRow == 0 && job.sentBefore + out.sent > 0) ? TRunEnd::Done : TRunEnd::FailedRecipient;
    // No row has given a cause, as when none is checked, so the report gets one here.
    if (out.end == TRunEnd::FailedRecipient && out.cause.isEmpty()) out.cause = QStringLiteral("チェックされた宛先がありません");
    return out;
}
} // namespace

TRunOutcome RunMailerPasses(const TMailerContext& ctxIn, const std::function<bool()>& sendBlankSubject,
                            const std::function<bool(TSendJob&)>& preflight)
{
    // The preflight may leave rows out. It changes this copy, to which the new ctx refers, so
    // MailerRows sees the change and the caller's job stays as it was.
    TMailerJob job = ctxIn.job;
    const TMailerContext ctx{job, ctxIn.dialogs, ctxIn.events, ctxIn.outlook, ctxIn.keys};
    TRunOutcome out;
    // Ends the run before the first row; an empty text means no box.
    auto end = [&](TRunEnd how, const QString& shown) {
        if (!shown.isEmpty()) ctx.dialogs.error(shown);
        out.end = how;
        out.cause = shown;
        return out;
    };
    const bool thunderbird = job.mailer == TMailer::Thunderbird;
    const QString path = job.thunderbirdPath.trimmed();
    // The path is tested as a file, so a bare command name is not looked up on PATH.
    if (thunderbird && (path.isEmpty() || path == kUnsetMarker || !QFileInfo(path).isFile()))
        return end(TRunEnd::Ended, QStringLiteral("Thunderbird.exeのパス設定をしてください"));
    if (thunderbird) {
        // Without key strokes every recipient would be left as an unsent
        // compose window, so nothing is started at all.
        const QString why = ctx.keys.unavailableReason();
        if (!why.isEmpty())
            return end(TRunEnd::Ended, QStringLiteral("Thunderbirdからの送信にはX11のセッションが必要です") + SecondLine(why));
    }
    if (job.templateText.isEmpty()) return end(TRunEnd::Ended, {});
    if (job.subject.trimmed().isEmpty() && sendBlankSubject && !sendBlankSubject()) return end(TRunEnd::Cancelled, {});
    const TAddressLine from = ParseAddressLine(job.fromLine);
    if (from.address.isEmpty()) return end(TRunEnd::Ended, QStringLiteral("送信元アドレスが設定できません"));
    if (job.rows.isEmpty()) return end(TRunEnd::Ended, QStringLiteral("送信先アドレスが選択されていません"));
    // Last of the checks, so the user is not asked about single rows when the run could not start
    // anyway.
    if (preflight && !preflight(job)) return end(TRunEnd::Cancelled, {});

    // The early returns all lie above, so a refused run leaves neither a start nor an end mark in
    // the log.
    LogMark(ctx.events, TLogLine::Kind::Start, from.address, QStringLiteral("開始"),
            QStringLiteral("%1 行, %2 行目から").arg(job.rows.size()).arg(job.startAt));
    out = MailerRows(ctx, from.address, path);
    RemoveBodyFiles();
    const QString mark = out.end == TRunEnd::Done      ? kLogRunDone
                         : out.end == TRunEnd::Stopped ? kLogRunStopped
                                                       : kLogRunFailed;
    // Counts this run only, without sentBefore.
    LogMark(ctx.events, TLogLine::Kind::End, {}, mark, QStringLiteral("%1 通送信").arg(out.sent));
    return out;
}

TRunOutcome RunMailerSendCommand(const TMailerContext& ctx)
{
    TRunOutcome out;
    if (ctx.dialogs.question(QStringLiteral("[メーラーから送信ボタン］がおされました\r\nこのまま処理を続けますか?"), Dialogs::Answer::Yes)
        != Dialogs::Answer::Yes) {
        out.end = TRunEnd::Cancelled;
        return out;
    }
    // Supplies the two questions as callbacks, so RunMailerPasses can also run without them.
    out = RunMailerPasses(
        ctx,
        [&ctx] {
            return ctx.dialogs.question(QStringLiteral("Subject が空白です\r\nこのまま送信しますか?"), Dialogs::Answer::No)
                   == Dialogs::Answer::Yes;
        },
        [&ctx](TSendJob& job) { return ResolvePreflight(job, TSendRoad::Mailer, ctx.dialogs); });
    // Cancelled and Ended get no report here: the user said no, or RunMailerPasses has shown its
    // box where it had a text.
    if (out.end == TRunEnd::Done) {
        Status(ctx, QStringLiteral("メール送信完了"));
        ctx.dialogs.information(QStringLiteral("送信完了しました"));
    } else if (out.end == TRunEnd::Stopped) {
        // The total over resumed runs: 3 before and 2 now are shown as 5.
        Status(ctx, QStringLiteral("メール送信を中止しました（メーラーに渡した数 %1）").arg(out.sentBefore + out.sent));
    } else if (out.end == TRunEnd::FailedRecipient) {
        Status(ctx, QStringLiteral("メール送信異常"));
        ctx.dialogs.error(QStringLiteral("送信できませんでした") + SecondLine(FailureDetails(out)));
    }
    return out;
}
