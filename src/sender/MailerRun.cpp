#include "sender/MailerRun.h"

#include "core/Delay.h"
#include "core/Dialogs.h"
#include "core/ParameterList.h"
#include "message/outlook/OutlookAutomation.h"
#include "sender/AddressLine.h"
#include "sender/JisNormalise.h"
#include "sender/KeyStrokes.h"
#include "sender/Personalise.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

namespace {
const QString kNoBody = QStringLiteral("メッセージ本文がありません");

void Status(const TMailerContext& ctx, const QString& text)
{
    if (ctx.events.status) ctx.events.status(text);
}

void Wait(const TMailerContext& ctx, int ms)
{
    if (ctx.events.wait) ctx.events.wait(ms);
    else Delay(std::uint32_t(ms));
}

bool Stopping(const TMailerContext& ctx) { return ctx.events.stopping && ctx.events.stopping(); }

// A box, and the same text as the cause of the run log.
bool Fail(const TMailerContext& ctx, const QString& text, QString* cause)
{
    ctx.dialogs.error(text);
    if (cause) *cause = text;
    return false;
}

QString SecondLine(const QString& why) { return why.isEmpty() ? QString() : QStringLiteral("\r\n") + why; }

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
    if (!params.isMarker(QStringLiteral("ThdrPath"))) return;
    const QString found = QStandardPaths::findExecutable(QStringLiteral("thunderbird"));
    if (!found.isEmpty()) params.setValue(QStringLiteral("ThdrPath"), found);
}

QString ThunderbirdComposeArgument(const QString& fromName, const QString& fromAddress, const QString& toName,
                                   const QString& toAddress, const QString& subject, const QString& body,
                                   const QVector<TAttachmentFile>& attachments)
{
    QString s = QStringLiteral("from=") + fromName + QStringLiteral(" <") + fromAddress + QStringLiteral(">,") +
                QStringLiteral("to=") + toName + QStringLiteral(" <") + toAddress + QStringLiteral(">,") +
                QStringLiteral("subject=") + subject + QStringLiteral(",") + QStringLiteral("body=") + body;
    QStringList existing;
    for (const TAttachmentFile& a : attachments)
        if (QFileInfo(a.path).isFile()) existing << a.path;
    if (!existing.isEmpty()) s += QStringLiteral(",attachment='") + existing.join(u',') + u'\'';
    return s;
}

void CheckOutlookChoice(const QString& myAddress, const QString& account, const QStringList& domains, Dialogs& dialogs)
{
    bool inService = false;
    for (const QString& d : domains) inService = inService || (!d.trimmed().isEmpty() && myAddress.contains(d.trimmed(), Qt::CaseInsensitive));
    if (!inService)
        dialogs.information(QStringLiteral("Outlookから送信するときは、送信元アドレスにOutlookのメールサービスのアドレス（") +
                            domains.join(QStringLiteral(" / ")) + QStringLiteral("）を設定してください"));
    if (account.trimmed().isEmpty()) dialogs.information(QStringLiteral("Exchanger Account Name:を入力してください"));
}

bool SendThroughThunderbird(const TMailerContext& ctx, const QString& fromName, const QString& fromAddress,
                            const QString& toAddress, const QString& toName, const QString& thunderbirdPath, QString* cause)
{
    const TMailerJob& job = ctx.job;
    if (job.templateText.trimmed().isEmpty()) return Fail(ctx, kNoBody, cause);
    // Values go into the compose request as they are, where a comma starts
    // the next field: a row from a loaded address list must not be able to
    // add one (",attachment='~/.ssh/id_rsa'" would be sent with Ctrl+Enter).
    if (toName.contains(u',') || toName.contains(u'\'') || toAddress.contains(u',') || toAddress.contains(u'\''))
        return Fail(ctx, QStringLiteral("ERROR") + SecondLine(kUnsafeRecipient), cause);
    Status(ctx, QStringLiteral("送信中 To:") + toName);
    const QString body = NormaliseForJis(PersonaliseBody(job.templateText, toName, toAddress, fromName, fromAddress));
    const QString compose = ThunderbirdComposeArgument(fromName, fromAddress, toName.isEmpty() ? toAddress : toName, toAddress,
                                                       NormaliseForJis(job.subject), body, job.attachments);

    // The process outlives this call when the window closes during the wait:
    // a QProcess destroyed while running would kill Thunderbird with the
    // user's compose windows, so it deletes itself when it ends.
    TerminateState = false;
    auto* process = new QProcess;
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto ended = std::make_shared<bool>(false);
    const auto status = ctx.events.status;
    auto endConnection = QObject::connect(process, &QProcess::finished, process, [ended, status] {
        // Our own flag as well as the shared one: another child (gpg) ending
        // during this wait must not end it.
        *ended = true;
        TerminateState = true;
        if (status) status(QString());
    });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start(thunderbirdPath, {QStringLiteral("-compose"), compose});
    if (!process->waitForStarted(10000)) {
        const QString why = process->errorString();
        delete process;
        return Fail(ctx, QStringLiteral("ERROR") + SecondLine(why), cause);
    }
    Wait(ctx, 1000);
    if (!ctx.keys.sendCtrlEnter()) {
        if (!*ended) QObject::disconnect(endConnection);
        return Fail(ctx, QStringLiteral("ERROR") + SecondLine(QStringLiteral("送信キー(Ctrl+Enter)を送れませんでした")), cause);
    }
    while (!*ended) {
        if (Stopping(ctx)) {
            QObject::disconnect(endConnection);
            if (cause) *cause = QStringLiteral("中断");
            return false;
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
    std::unique_ptr<IOutlookMailItem> item;
    try {
        item = app->CreateItem(0);
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
    }
    Wait(ctx, 100);
    if (!item) {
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
        if (job.templateText.trimmed().isEmpty()) return Fail(ctx, kNoBody, cause);
        const QString body = PersonaliseBody(job.templateText, toName, toAddress, fromName, fromAddress);
        item->SetSubject(NormaliseForJis(job.subject));
        item->SetBody(NormaliseForJis(body));
        const std::unique_ptr<IOutlookAccount> account = app->Account(job.exchangerAccount);
        item->SetSendUsingAccount(*account);
        for (const TAttachmentFile& a : job.attachments)
            if (QFileInfo(a.path).isFile()) item->AddAttachment(a.path);
        item->Send();
    } catch (const std::exception& e) {
        return Fail(ctx, QString::fromUtf8(e.what()), cause);
    }
    return true;  // the item and then the application are released here
}

TRunOutcome RunMailerPasses(const TMailerContext& ctx, const std::function<bool()>& sendBlankSubject)
{
    const TMailerJob& job = ctx.job;
    TRunOutcome out;
    auto end = [&](TRunEnd how, const QString& shown) {
        if (!shown.isEmpty()) ctx.dialogs.error(shown);
        out.end = how;
        out.cause = shown;
        return out;
    };
    const bool thunderbird = job.mailer == TMailer::Thunderbird;
    const QString path = job.thunderbirdPath.trimmed();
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
    const int n = int(job.rows.size());
    if (n == 0) return end(TRunEnd::Ended, QStringLiteral("送信先アドレスが選択されていません"));

    bool lastOk = false;
    for (int i = 1; i <= n; ++i) {
        const TSendRow& row = job.rows[i - 1];
        if (!row.checked || i < job.startAt) continue;
        try {
            // The row's option symbol plays no part: the mailer chooses the encoding.
            const TAddressLine to = ParseAddressLine(row.text);
            Status(ctx, QStringLiteral("メール送信中(%1/%2) TO:").arg(i).arg(n) + (to.name.isEmpty() ? to.address : to.name));
            Wait(ctx, thunderbird ? 4000 : 5000);
            if (Stopping(ctx)) return end(TRunEnd::Cancelled, {});
            if (to.address.isEmpty()) {
                if (out.sent == 0) {
                    out.failedRow = i;
                    out.cause = QStringLiteral("宛先アドレスがありません");
                }
                Log(ctx, i, to.address, out.sent > 0, out.sent > 0 ? QStringLiteral("スキップ") : out.cause);
            } else {
                QString cause;
                lastOk = thunderbird ? SendThroughThunderbird(ctx, job.fromName, from.address, to.address, to.name, path, &cause)
                                     : SendThroughOutlook(ctx, job.fromName, from.address, to.address, to.name, &cause);
                Log(ctx, i, to.address, lastOk, lastOk ? kHandedToMailer : cause);
                if (Stopping(ctx)) return end(TRunEnd::Cancelled, {});
                if (lastOk) {
                    ++out.sent;
                } else {
                    out.failedRow = i;
                    out.cause = cause;
                }
            }
        } catch (const std::exception&) {
            continue;
        }
        if (!lastOk || out.sent == 0) break;
    }
    out.end = lastOk ? TRunEnd::Done : TRunEnd::FailedRecipient;
    if (out.end == TRunEnd::FailedRecipient && out.cause.isEmpty()) out.cause = QStringLiteral("チェックされた宛先がありません");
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
    out = RunMailerPasses(ctx, [&ctx] {
        return ctx.dialogs.question(QStringLiteral("Subject が空白です\r\nこのまま送信しますか?"), Dialogs::Answer::No)
               == Dialogs::Answer::Yes;
    });
    if (out.end == TRunEnd::Done) {
        Status(ctx, QStringLiteral("メール送信完了"));
        ctx.dialogs.information(QStringLiteral("送信完了しました"));
    } else if (out.end == TRunEnd::FailedRecipient) {
        Status(ctx, QStringLiteral("メール送信異常"));
        ctx.dialogs.error(QStringLiteral("送信できませんでした"));
    }
    return out;
}
