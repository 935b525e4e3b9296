// quillbox-cli import: reads each file as the viewer does and registers it
// with the same code as the window's DBUpdate.
#include "cli/CliContext.h"
#include "message/CurrentMessage.h"
#include "message/MailReader.h"
#include "store/Registration.h"
#include "cli/StoreSession.h"
#include "core/WorkingFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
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

    // Results are printed, in the order of the files, once the transaction
    // that holds them is committed, so a line that says "inserted" is always
    // true of the store, even if the run is killed right after it.
    TRegistrationBatch batch(session.store());
    QList<std::pair<QString, bool>> pending;  // line, and whether it waits on the commit
    QElapsedTimer sinceCommit;
    sinceCommit.start();
    int refused = 0;
    auto commit = [&] {
        QString error;
        const bool committed = batch.commit(&error);
        for (const auto& [line, stored] : pending) {
            if (!stored || committed) {
                Out(line);
                continue;
            }
            Out(QStringLiteral("refused\t%1\t%2").arg(line.section('\t', 1, 1), error.simplified()));
            ++refused;
        }
        pending.clear();
        // The lines of a commit reach a pipe at once, not when a buffer fills.
        std::fflush(stdout);
        sinceCommit.restart();
    };

    const int total = static_cast<int>(args.size());
    for (int i = 0; i < total; ++i) {
        const QString path = QFileInfo(args.at(i)).absoluteFilePath();
        if (total > 1) Err(QStringLiteral("[%1/%2] %3").arg(i + 1).arg(total).arg(args.at(i)));
        if (!QFileInfo(path).isFile()) {
            pending.append({QStringLiteral("refused\t%1\tnot a file").arg(args.at(i)), false});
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
            pending.append({QStringLiteral("refused\t%1\tthe file could not be read as a message").arg(args.at(i)), false});
            ++refused;
            continue;
        }

        TRegistrationInput in;
        in.header = view.header;
        in.MDatType = message.MDatType;
        in.bodyText = view.textLines.join(QStringLiteral("\r\n"));
        in.awk_MessageFile = message.awk_MessageFile;
        in.MessageFile = message.MessageFile;
        const TRegisterOutcome r = batch.add(in);
        switch (r.result) {
        case TRegisterResult::Inserted: pending.append({QStringLiteral("inserted\t%1").arg(args.at(i)), true}); break;
        case TRegisterResult::Updated: pending.append({QStringLiteral("updated\t%1").arg(args.at(i)), true}); break;
        default:
            pending.append({QStringLiteral("refused\t%1\t%2").arg(args.at(i), QString(r.message).replace(QLatin1Char('\n'), QLatin1Char(' '))), false});
            ++refused;
        }
        // Refused files' lines also wait no longer than a batch would.
        if (batch.due() || sinceCommit.elapsed() >= TRegistrationBatch::kMilliseconds) commit();
    }
    commit();
    if (madeMailDat) RemoveFolderTree(mailDat, ctx.dialogs);
    return refused > 0 ? 1 : 0;
}
