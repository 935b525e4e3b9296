// quillbox-cli list: the stored-message list, newest first.
#include "cli/CliContext.h"
#include "cli/StoreSession.h"
#include "store/StoredMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

int CmdList(TCliContext& ctx, const QStringList& argsIn)
{
    QStringList args = argsIn;
    TStoreSession session;
    if (!session.configure(ctx, args)) return 2;
    if (!args.isEmpty()) {
        Err("usage: quillbox-cli list [--json] [--db PATH [--host HOST]]");
        return 2;
    }
    if (!session.open(false)) return 1;

    QJsonArray rows;
    QString error;
    const bool ok = ForEachStoredRow(session.store(), [&](const TStoredRow& r) {
        if (ctx.json) {
            QJsonObject o;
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
            rows.append(o);
        } else {
            Out(StoreDateText(r.MessageDate) + QLatin1Char('\t') + r.MessageId + QLatin1Char('\t') + r.SenderName +
                QLatin1Char('\t') + r.MessageSubject);
        }
    }, &error);
    if (!ok) {
        Err(QStringLiteral("list: ") + error);
        return 1;
    }
    if (ctx.json) Out(QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Indented)).trimmed());
    return 0;
}
