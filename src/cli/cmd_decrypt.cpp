// quillbox-cli decrypt FILE: decrypts an armoured file (an encrypted
// attachment saved to disk) as the viewer decrypts an attachment of list I,
// and prints the text the text view would show and what list II would list.
#include "cli/CliContext.h"
#include "core/Delay.h"
#include "core/WorkingFolders.h"
#include "message/CurrentMessage.h"
#include "message/TnefViewer.h"
#include "message/gpg/GpgDecryption.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

int CmdDecrypt(TCliContext& ctx, TCliArgs& cliArgs)
{
    const QStringList args = cliArgs.positional();
    if (args.size() != 1) cliArgs.fail(QStringLiteral("one file is needed"));
    if (!cliArgs.ok()) return UsageError(ctx, cliArgs.error());
    const QFileInfo source(args.first());
    if (!source.isFile()) {
        Err(QStringLiteral("decrypt: not a file: ") + args.first());
        return kExitFailed;
    }

    // As for read: the scratch folder is made when missing and only then removed.
    const QString mailDat = MailDatFolder(ctx.workDir);
    const bool madeMailDat = !QFileInfo::exists(mailDat) && QDir().mkpath(mailDat);
    // The run removes its input, so gpg works on a copy, never on the file given.
    QString input = ScratchPath(mailDat, source.fileName());
    if (QFileInfo(input).absoluteFilePath() == source.absoluteFilePath())
        input = ScratchPath(mailDat, QStringLiteral("cli_") + source.fileName());
    QFile::remove(input);

    TCurrentMessage message;
    TRecordingMessageView view;
    TRecordingGpgView gpgView(view);
    TGpgResult result = TGpgResult::Failed;
    {
        TGpgProcessSlots processSlots(ctx.dialogs, TerminateState);
        TGpgDecryption gpg(message, ctx.params, gpgView, ctx.dialogs, processSlots, ctx.workDir);
        if (!QFile::copy(source.absoluteFilePath(), input)) {
            Err(QStringLiteral("decrypt: cannot copy %1 into %2").arg(args.first(), mailDat));
        } else {
            result = gpg.DecryptArmouredFile(input);
        }
        // A gpg the watchdog gave up on is stopped with the run.
        processSlots.stopAll(false);
        QFile::remove(message.MLItemFileStr);
        QFile::remove(message.DcrMLItemFileStr);
    }
    if (madeMailDat) RemoveFolderTree(mailDat, ctx.dialogs);
    if (result != TGpgResult::Decrypted) return kExitFailed;

    QStringList captions;
    for (const TAttachmentEntry& e : message.AttachmentsII) captions << e.caption;
    const QString html = view.htmlShown ? view.html : QString();
    const QByteArray json = ctx.json ? TJsonObjectWriter()
                                           .string("TextBody", view.textLines.join(QLatin1Char('\n')))
                                           .string("HtmlBody", html)
                                           .strings("Attachments2", captions)
                                           .finish()
                                     : QByteArray();
    QStringList lines = view.textLines;
    if (lines.isEmpty() && !html.isEmpty()) lines << html;
    ctx.out.rawObject(json, lines);
    return 0;
}
