// quillbox-cli read: runs the viewer's reader on one file without a window
// and prints what the window would show.
#include "cli/CliContext.h"
#include "core/SettingsFields.h"
#include "message/CurrentMessage.h"
#include "cli/MessageFileReader.h"
#include "message/HeadlessReaderHooks.h"
#include "message/gpg/GpgDecryption.h"
#include "core/Delay.h"
#include "core/WorkingFolders.h"
#include "tnef/TnefReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The message as one JSON object, keys in a fixed order. Written by hand:
// QJsonObject costs more than reading a small message.
QStringList Captions(const QVector<TAttachmentEntry>& list)
{
    QStringList out;
    for (const auto& e : list) out << e.caption;
    return out;
}

QByteArray ToJson(const TCurrentMessage& msg, const TRecordingMessageView& view)
{
    const THeaderRecord& h = view.header;
    return TJsonObjectWriter()
        .string("MessageId", h.MessageId)
        .string("MessageDate", h.MessageDate)
        .string("AccountKey", h.AccountKey)
        .string("SenderName", h.SenderName)
        .string("SenderAddress", h.SenderAddress)
        .string("RecieveName", h.RecieveName)
        .string("RecieveAddress", h.RecieveAddress)
        .string("MessageSubject", h.MessageSubject)
        .number("MDatType", msg.MDatType)
        .string("TextBody", view.textLines.join(QLatin1Char('\n')))
        .string("HtmlBody", view.htmlShown ? view.html : QString())
        .strings("Attachments", Captions(view.attachmentsI))
        .strings("Attachments2", Captions(msg.AttachmentsII))
        .boolean("JISFlg", msg.JISFlg)
        .boolean("TnefFlg", msg.TnefFlg)
        .finish();
}

QStringList TextLines(const TCurrentMessage& msg, const TRecordingMessageView& view)
{
    QStringList lines;
    const auto Out = [&](const QString& line) { lines << line; };
    const THeaderRecord& h = view.header;
    const std::pair<const char*, QString> rows[] = {
        {"メッセージ ID:", h.MessageId},          {"受信日時:", h.MessageDate},
        {"アカウント キー:", h.AccountKey},       {"送信名(差出人):", h.SenderName},
        {"送信アドレス(差出人):", h.SenderAddress}, {"受信名(アカウント):", h.RecieveName},
        {"受信アドレス(宛先):", h.RecieveAddress}, {"題目(メール件名):", h.MessageSubject},
    };
    for (const auto& [label, value] : rows) Out(QString::fromUtf8(label) + QLatin1Char(' ') + value);
    Out(QStringLiteral("MDatType: %1  JISFlg: %2  TnefFlg: %3")
            .arg(msg.MDatType)
            .arg(msg.JISFlg ? "true" : "false", msg.TnefFlg ? "true" : "false"));
    for (const auto& e : view.attachmentsI) Out(QStringLiteral("添付ファイルⅠ: ") + e.caption);
    for (const auto& e : msg.AttachmentsII) Out(QStringLiteral("添付ファイルⅡ: ") + e.caption);
    if (!view.textLines.isEmpty()) {
        Out(QString());
        Out(view.textLines.join(QLatin1Char('\n')));
    }
    if (view.htmlShown) {
        Out(QString());
        Out(QStringLiteral("--- HTML ---"));
        Out(view.html);
    }
    return lines;
}

} // namespace

int CmdRead(TCliContext& ctx, TCliArgs& cliArgs)
{
    const QStringList args = cliArgs.positional();
    if (args.isEmpty()) cliArgs.fail(QStringLiteral("no file given"));
    if (!cliArgs.ok()) return UsageError(ctx, cliArgs.error());
    for (const QString& path : args) {
        if (!QFileInfo(path).isFile()) {
            Err(QStringLiteral("read: not a file: ") + path);
            return kExitFailed;
        }
    }

    // The scratch folder exists while the program runs; a CLI run makes it
    // when it is missing and removes only what it made, so that it never
    // pulls mail_dat from under a running window.
    const QString mailDat = MailDatFolder(ctx.workDir);
    const bool madeMailDat = !QFileInfo::exists(mailDat) && QDir().mkpath(mailDat);

    // Several files are read one after another into the same current
    // message, as the window reads them.
    TCurrentMessage message;
    TRecordingMessageView view;
    // Armoured bodies are decrypted through gpg as in the window.
    TRecordingGpgView gpgView(view);
    TGpgProcessSlots processSlots(ctx.dialogs, TerminateState);
    TGpgDecryption gpg(message, ctx.params, gpgView, ctx.dialogs, processSlots, ctx.workDir);
    TGpgReaderHooks gpgHooks(gpg);
    // winmail.dat is unpacked into the second list as in the window.
    THeadlessReaderHooks hooks(ctx.workDir, ReadAnsiCodePage(ctx.ini), ctx.dialogs, &gpgHooks);
    hooks.setTnefMaxFiles(ReadTnefMaxFiles(ctx.ini));
    TCliMessageReader reader(ctx, &hooks);
    bool allCompleted = true;
    // One file: its object; several: an array of them in order, written as
    // each file is read so that a long run holds one message at a time.
    const bool several = args.size() > 1;
    if (several) ctx.out.beginRows();
    for (const QString& path : args) {
        allCompleted = reader.read(path, message, view) && allCompleted;
        const QByteArray json = ctx.json ? ToJson(message, view) : QByteArray();
        QStringList lines = ctx.json ? QStringList() : TextLines(message, view);
        if (several) {
            lines.prepend(QStringLiteral("==> %1 <==").arg(path));
            ctx.out.rawRow(json, lines.join(QLatin1Char('\n')));
        } else {
            ctx.out.rawObject(json, lines);
        }
    }
    if (several) ctx.out.endRows();

    reader.finish();
    // A gpg the watchdog gave up on goes with the run, before its folder.
    if (processSlots.runningCount() > 0) {
        processSlots.stopAll(false);
        QFile::remove(message.MLItemFileStr);
        QFile::remove(message.DcrMLItemFileStr);
    }
    if (madeMailDat) RemoveFolderTree(mailDat, ctx.dialogs);
    return allCompleted && gpgHooks.failures == 0 ? 0 : 1;
}
