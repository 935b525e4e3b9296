// quillbox-cli import: reads each file as the viewer does and registers it
// with the same code as the window's DBUpdate.
#include "CliContext.h"
#include "CurrentMessage.h"
#include "MailReader.h"
#include "Registration.h"
#include "StoreSession.h"
#include "WorkingFolders.h"

#include <QDir>
#include <QFileInfo>

int CmdImport(TCliContext& ctx, const QStringList& argsIn)
{
    QStringList args = argsIn;
    TStoreSession session;
    if (!session.configure(ctx, args)) return 2;
    if (args.isEmpty()) {
        Err("usage: quillbox-cli import [--db PATH [--host HOST]] FILE...");
        return 2;
    }
    if (!session.open(/*create=*/true)) return 1;

    const QString mailDat = MailDatFolder(ctx.workDir);
    const bool madeMailDat = !QFileInfo::exists(mailDat) && QDir().mkpath(mailDat);

    int refused = 0;
    const int total = static_cast<int>(args.size());
    for (int i = 0; i < total; ++i) {
        const QString path = QFileInfo(args.at(i)).absoluteFilePath();
        if (total > 1) Err(QStringLiteral("[%1/%2] %3").arg(i + 1).arg(total).arg(args.at(i)));
        if (!QFileInfo(path).isFile()) {
            Out(QStringLiteral("refused\t%1\tnot a file").arg(args.at(i)));
            ++refused;
            continue;
        }
        TCurrentMessage message;
        message.awk_MessageFile = path;
        message.MessageFile = path;
        TRecordingMessageView view;
        TMailReader reader(message, ctx.params, view, ctx.dialogs, ctx.workDir);
        reader.setInterfaceWait(nullptr);
        reader.ReadMailFile(path);
        if (!reader.completed()) {
            Out(QStringLiteral("refused\t%1\tthe file could not be read as a message").arg(args.at(i)));
            ++refused;
            continue;
        }

        TRegistrationInput in;
        in.header = view.header;
        in.MDatType = message.MDatType;
        in.bodyText = view.textLines.join(QStringLiteral("\r\n"));
        in.awk_MessageFile = message.awk_MessageFile;
        in.MessageFile = message.MessageFile;
        const TRegisterOutcome r = RegisterMessage(session.store(), in);
        switch (r.result) {
        case TRegisterResult::Inserted: Out(QStringLiteral("inserted\t%1").arg(args.at(i))); break;
        case TRegisterResult::Updated: Out(QStringLiteral("updated\t%1").arg(args.at(i))); break;
        default:
            Out(QStringLiteral("refused\t%1\t%2").arg(args.at(i), QString(r.message).replace(QLatin1Char('\n'), QLatin1Char(' '))));
            ++refused;
        }
    }
    if (madeMailDat) RemoveFolderTree(mailDat, ctx.dialogs);
    return refused > 0 ? 1 : 0;
}
