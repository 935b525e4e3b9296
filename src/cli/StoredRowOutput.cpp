/*
 * Prepares one stored row in the forms the printer may need and leaves the choice between them to
 * row().
 */
#include "cli/StoredRowOutput.h"

#include "cli/CliContext.h"
#include "store/StoredListModel.h"

#include <QJsonObject>

void PrintStoredRow(TCliContext& ctx, const TStoredRow& r)
{
    // In text mode the object stays empty, as row() does not look at it there, and the mail body
    // is not copied into it.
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
}
