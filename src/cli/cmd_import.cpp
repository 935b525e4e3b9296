// quillbox-cli import: reads each file as the viewer does and registers it
// with the same code as the window's DBUpdate.
#include "cli/CliContext.h"
#include "message/CurrentMessage.h"
#include "cli/MessageFileReader.h"
#include "store/Registration.h"
#include "cli/StoreSession.h"
#include "core/WorkingFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace {
struct TImportLine {
    QString file, result, reason;
    bool waitsOnCommit;
};
} // namespace

int CmdImport(TCliContext& ctx, TCliArgs& cliArgs)
{
    TStoreSession session;
    session.configure(ctx, cliArgs);
    const QStringList args = cliArgs.positional();
    if (args.isEmpty()) cliArgs.fail(QStringLiteral("no file given"));
    if (!cliArgs.ok()) return UsageError(ctx, cliArgs.error());
    if (!session.open(/*create=*/true)) return kExitFailed;

    const QString mailDat = MailDatFolder(ctx.workDir);
    const bool madeMailDat = !QFileInfo::exists(mailDat) && QDir().mkpath(mailDat);

    // Results are printed, in the order of the files, once the transaction
    // that holds them is committed, so a line that says "inserted" is always
    // true of the store, even if the run is killed right after it.
    TRegistrationBatch batch(session.store());
    QList<TImportLine> pending;
    QElapsedTimer sinceCommit;
    sinceCommit.start();
    int refused = 0;
    auto commit = [&] {
        QString error;
        const bool committed = batch.commit(&error);
        for (TImportLine& line : pending) {
            if (line.waitsOnCommit && !committed) {
                line.result = QStringLiteral("refused");
                line.reason = error.simplified();
                ++refused;
            }
            ctx.out.row(QJsonObject{{"file", line.file}, {"result", line.result}, {"reason", line.reason}},
                        line.reason.isEmpty() ? line.result + u'\t' + line.file
                                              : line.result + u'\t' + line.file + u'\t' + line.reason);
        }
        pending.clear();
        // The lines of a commit reach a pipe at once, not when a buffer fills.
        TPrinter::flush();
        sinceCommit.restart();
    };

    TCliMessageReader reader(ctx);
    ctx.out.beginRows();
    const int total = static_cast<int>(args.size());
    for (int i = 0; i < total; ++i) {
        const QString path = QFileInfo(args.at(i)).absoluteFilePath();
        if (total > 1) Err(QStringLiteral("[%1/%2] %3").arg(i + 1).arg(total).arg(args.at(i)));
        if (!QFileInfo(path).isFile()) {
            pending.append({args.at(i), QStringLiteral("refused"), QStringLiteral("not a file"), false});
            ++refused;
            continue;
        }
        TCurrentMessage message;
        TRecordingMessageView view;
        if (!reader.read(path, message, view)) {
            pending.append({args.at(i), QStringLiteral("refused"), QStringLiteral("the file could not be read as a message"), false});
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
        case TRegisterResult::Inserted: pending.append({args.at(i), QStringLiteral("inserted"), QString(), true}); break;
        case TRegisterResult::Updated: pending.append({args.at(i), QStringLiteral("updated"), QString(), true}); break;
        default:
            pending.append({args.at(i), QStringLiteral("refused"), r.message.simplified(), false});
            ++refused;
        }
        // Refused files' lines also wait no longer than a batch would.
        if (batch.due() || sinceCommit.elapsed() >= TRegistrationBatch::kMilliseconds) commit();
    }
    commit();
    ctx.out.endRows();
    reader.finish();
    if (madeMailDat) RemoveFolderTree(mailDat, ctx.dialogs);
    return refused > 0 ? 1 : 0;
}
