// quillbox-cli delete: removes both rows of one key.
#include "cli/CliContext.h"
#include "store/Registration.h"
#include "cli/StoreSession.h"
#include "store/StoredMessages.h"

int CmdDelete(TCliContext& ctx, const QStringList& argsIn)
{
    QStringList args = argsIn;
    TStoreSession session;
    if (!session.configure(ctx, args)) return 2;
    QString id;
    QDateTime date;
    if (const int rc = TakeStoredKey(
            args, "usage: quillbox-cli delete --id ID --date \"yyyy/mm/dd hh:nn:ss\" [--db PATH [--host HOST]]", &id, &date))
        return rc;
    if (!session.open(false)) return 1;
    QString error;
    int deleted = 0;
    if (!DeleteStoredMessage(session.store(), id, date, &error, &deleted)) {
        Err(error + QStringLiteral("\r\n削除できませんでした。"));
        return 1;
    }
    Out(deleted > 0 ? QStringLiteral("deleted") : QStringLiteral("not stored"));
    return 0;
}
