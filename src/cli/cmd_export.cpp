// quillbox-cli export: writes the stored file of one key.
#include "CliContext.h"
#include "Registration.h"
#include "StoreSession.h"
#include "StoredMessages.h"

#include <QSaveFile>

int CmdExport(TCliContext& ctx, const QStringList& argsIn)
{
    QStringList args = argsIn;
    TStoreSession session;
    if (!session.configure(ctx, args)) return 2;
    QString id, dateText, out;
    bool haveId = false, haveDate = false, haveOut = false;
    if (!TakeOption(args, "--id", &id, &haveId) || !TakeOption(args, "--date", &dateText, &haveDate) ||
        !TakeOption(args, "--out", &out, &haveOut) || !haveId || !haveDate || !haveOut || !args.isEmpty()) {
        Err("usage: quillbox-cli export --id ID --date \"yyyy/mm/dd hh:nn:ss\" --out PATH [--db PATH [--host HOST]]");
        return 2;
    }
    const QDateTime date = ConvertMessageDate(dateText);
    if (!date.isValid()) {
        Err(DateConversionError(dateText));
        return 2;
    }
    if (!session.open(false)) return 1;

    TStoredFile file;
    QString error;
    if (ReadStoredFile(session.store(), id, date, &file, &error) != TFetchResult::Ok) {
        Err(QStringLiteral("export: ") + error);
        return 1;
    }
    QSaveFile f(out);
    if (!f.open(QIODevice::WriteOnly) || f.write(file.bytes) != file.bytes.size() || !f.commit()) {
        Err(QStringLiteral("Error executing copyFile ") + f.errorString());
        return 1;
    }
    Out(QStringLiteral("exported\t%1\t%2").arg(out, file.fileName));
    return 0;
}
