// quillbox-cli export: writes the stored file of one key.
#include "cli/CliContext.h"
#include "cli/StoreSession.h"
#include "store/Registration.h"
#include "store/StoredMessages.h"

#include <QSaveFile>

int CmdExport(TCliContext& ctx, TCliArgs& args)
{
    TStoreSession session;
    session.configure(ctx, args);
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
    if (!f.open(QIODevice::WriteOnly) || f.write(file.bytes) != file.bytes.size() || !f.commit()) {
        Err(QStringLiteral("Error executing copyFile ") + f.errorString());
        return kExitFailed;
    }
    ctx.out.object(QJsonObject{{"result", "exported"}, {"out", out}, {"fileName", file.fileName}, {"bytes", file.bytes.size()}},
                   {QStringLiteral("exported\t%1\t%2").arg(out, file.fileName)});
    return 0;
}
