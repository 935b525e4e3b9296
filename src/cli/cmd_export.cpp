// quillbox-cli export: writes the stored file of one key, or the messages
// a search selects into one mbox file (--mbox) or a folder (--out-dir).
#include "cli/CliContext.h"
#include "cli/StoreSession.h"
#include "store/Registration.h"
#include "store/StoredMessages.h"
#include "archive/MboxExport.h"
#include "cli/SearchOptions.h"

#include <QSaveFile>

namespace {
// Exports the messages a search selects. CmdExport has already configured the session but not
// opened it, so every option is taken and checked here before the store is touched. All keys are
// selected before the first message is written.
int ExportSelection(TCliContext& ctx, TCliArgs& args, TStoreSession& session)
{
    const QString mbox = args.value(QStringLiteral("--mbox"));
    const QString outDir = args.value(QStringLiteral("--out-dir"));
    if (!mbox.isEmpty() && !outDir.isEmpty()) args.fail(QStringLiteral("--mbox and --out-dir are separate exports"));
    // Reached when the option is present with an empty value, as in --mbox "", since the caller
    // tests only for presence.
    if (mbox.isEmpty() && outDir.isEmpty()) args.fail(QStringLiteral("--mbox or --out-dir needs a path"));
    const TSearchCriteria criteria = TakeSearchCriteria(args);
    if (!args.positional().isEmpty()) args.fail(QStringLiteral("unexpected arguments"));
    if (!args.ok()) return UsageError(ctx, args.error());
    if (!session.open(false)) return kExitFailed;

    QList<TStoredKey> keys;
    QString error;
    if (!SelectedKeys(session.store(), BuildSearchFilter(criteria), &keys, &error)) {
        Err(QStringLiteral("export: ") + error);
        return kExitFailed;
    }
    int failed = 0;
    ctx.out.beginRows();
    const TExportReporter report = [&](const TStoredKey& key, const QString& written, const QString& problem) {
        const QString date = key.date.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        // A message that cannot be exported is counted and gets its own row; it does not by itself
        // set ok to false. With 3 problems among 100 messages and ok true, the exit status is
        // still kExitFailed.
        if (!problem.isEmpty()) ++failed;
        const QString word = problem.isEmpty() ? QStringLiteral("exported") : QStringLiteral("failed");
        ctx.out.row(QJsonObject{{"MESSAGE_ID", key.id}, {"MESSAGE_DATE", date}, {"result", word}, {"out", written}, {"reason", problem}},
                    QStringList{word, key.id, date, problem.isEmpty() ? written : problem}.join(u'\t'));
    };
    // The checks above leave exactly one of the two paths filled, so an empty mbox means the
    // folder export.
    const bool ok = mbox.isEmpty()
                        ? ExportToFolder(session.store(), keys, outDir,
                                         ctx.params.valueOrDefault(QStringLiteral("ExpFileName"), kDefaultExportTemplate),
                                         report, &error)
                        : ExportToMbox(session.store(), keys, mbox, report, &error);
    // Rows are closed before ok is tested, so the output is completed on the failure path too.
    ctx.out.endRows();
    if (!ok) {
        Err(QStringLiteral("export: ") + error);
        return kExitFailed;
    }
    return failed > 0 ? kExitFailed : 0;
}
} // namespace

int CmdExport(TCliContext& ctx, TCliArgs& args)
{
    TStoreSession session;
    session.configure(ctx, args);
    // Tests presence, not value, so an empty path gets the selection's own error and not the one
    // about a missing --out.
    if (args.has(QStringLiteral("--mbox")) || args.has(QStringLiteral("--out-dir"))) return ExportSelection(ctx, args, session);
    const QString out = args.value(QStringLiteral("--out"));
    if (out.isEmpty()) args.fail(QStringLiteral("--out is missing"));
    QString id;
    QDateTime date;
    TakeStoredKey(args, &id, &date);
    if (!args.positional().isEmpty()) args.fail(QStringLiteral("unexpected arguments"));
    if (!args.ok()) return UsageError(ctx, args.error());
    if (!session.open(false)) return kExitFailed;

    TStoredFile file;
    QString error;
    if (ReadStoredFile(session.store(), id, date, &file, &error) != TFetchResult::Ok) {
        Err(QStringLiteral("export: ") + error);
        return kExitFailed;
    }
    // Written under a temporary name and renamed: a failed write leaves an
    // older file of that name as it was.
    QSaveFile f(out);
    // The order matters: each step runs only if the one before succeeded. A short write counts as
    // a failure and skips commit(), the call that puts the new file in place of the old.
    if (!f.open(QIODevice::WriteOnly) || f.write(file.bytes) != file.bytes.size() || !f.commit()) {
        Err(QStringLiteral("Error executing copyFile ") + f.errorString());
        return kExitFailed;
    }
    ctx.out.object(QJsonObject{{"result", "exported"}, {"out", out}, {"fileName", file.fileName}, {"bytes", file.bytes.size()}},
                   {QStringLiteral("exported\t%1\t%2").arg(out, file.fileName)});
    return 0;
}
