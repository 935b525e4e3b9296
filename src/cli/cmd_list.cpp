// quillbox-cli list: the stored-message list, newest first.
#include "cli/CliContext.h"
#include "cli/StoreSession.h"
#include "store/StoredMessages.h"

#include <QJsonObject>

int CmdList(TCliContext& ctx, TCliArgs& args)
{
    TStoreSession session;
    session.configure(ctx, args);
    if (!args.positional().isEmpty()) args.fail(QStringLiteral("unexpected arguments"));
    if (!args.ok()) return UsageError(ctx, args.error());
    if (!session.open(false)) return kExitFailed;

    QString error;
    ctx.out.beginRows();
    const bool ok = ForEachStoredRow(session.store(), [&](const TStoredRow& r) {
        QJsonObject o;
        if (ctx.json) {
            o.insert("MESSAGE_ID", r.MessageId);
            o.insert("MESSAGE_DATE", StoreDateText(r.MessageDate));
            o.insert("ACCOUNT_KEY", r.AccountKey);
            o.insert("SENDER_NAME", r.SenderName);
            o.insert("SENDER_ADDRESS", r.SenderAddress);
            o.insert("RECIEVE_NAME", r.RecieveName);
            o.insert("RECIEVE_ADDRESS", r.RecieveAddress);
            o.insert("MESSAGE_SUBJECT", r.MessageSubject);
            o.insert("MESSAGE_FILENAME", r.MessageFileName);
            o.insert("MAILBODY", r.MailBody);
        }
        ctx.out.row(o, StoreDateText(r.MessageDate) + QLatin1Char('\t') + r.MessageId + QLatin1Char('\t') + r.SenderName +
                           QLatin1Char('\t') + r.MessageSubject);
    }, &error);
    ctx.out.endRows();
    if (!ok) {
        Err(QStringLiteral("list: ") + error);
        return kExitFailed;
    }
    return 0;
}
