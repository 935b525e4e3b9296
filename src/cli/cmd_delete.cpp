// quillbox-cli delete: removes both rows of one key.
#include "cli/CliContext.h"
#include "cli/StoreSession.h"
#include "store/Registration.h"
#include "store/StoredMessages.h"

int CmdDelete(TCliContext& ctx, TCliArgs& args)
{
    TStoreSession session;
    session.configure(ctx, args);
    QString id;
    QDateTime date;
    TakeStoredKey(args, &id, &date);
    if (!args.positional().isEmpty()) args.fail(QStringLiteral("unexpected arguments"));
    if (!args.ok()) return UsageError(ctx, args.error());
    if (!session.open(false)) return kExitFailed;
    QString error;
    int deleted = 0;
    if (!DeleteStoredMessage(session.store(), id, date, &error, &deleted)) {
        Err(error + QStringLiteral("\r\n削除できませんでした。"));
        return kExitFailed;
    }
    // A key that is not stored fails as export does: nothing was deleted.
    if (deleted == 0) {
        Err(QStringLiteral("delete: メッセージが見つかりません: %1 %2").arg(id, StoreDateText(date)));
        return kExitFailed;
    }
    ctx.out.object(QJsonObject{{"result", "deleted"}, {"id", id}, {"date", StoreDateText(date)}},
                   {QStringLiteral("deleted\t%1\t%2").arg(id, StoreDateText(date))});
    return 0;
}
