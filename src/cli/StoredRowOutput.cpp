#include "cli/StoredRowOutput.h"

#include "cli/CliContext.h"
#include "store/StoredListModel.h"

#include <QJsonObject>

namespace {
// A field of a text line: a tab or line end in it (a subject can hold
// them) would split the row, so every control character becomes a blank.
QString OneLine(const QString& field)
{
    QString out = field;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char(' ');
    return out;
}
} // namespace

void PrintStoredRow(TCliContext& ctx, const TStoredRow& r)
{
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
    ctx.out.row(o, StoreDateText(r.MessageDate) + QLatin1Char('\t') + OneLine(r.MessageId) + QLatin1Char('\t') +
                       OneLine(r.SenderName) + QLatin1Char('\t') + OneLine(r.MessageSubject));
}
