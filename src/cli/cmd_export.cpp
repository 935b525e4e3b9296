// quillbox-cli export: writes the stored file of one key.
#include "cli/CliContext.h"
#include "store/Registration.h"
#include "cli/StoreSession.h"
#include "store/StoredMessages.h"

#include <QSaveFile>

int CmdExport(TCliContext& ctx, const QStringList& argsIn)
{
    QStringList args = argsIn;
    TStoreSession session;
    if (!session.configure(ctx, args)) return 2;
    const char* usage = "usage: quillbox-cli export --id ID --date \"yyyy/mm/dd hh:nn:ss\" --out PATH [--db PATH [--host HOST]]";
    QString id, out;
    bool haveOut = false;
    if (!TakeOption(args, QStringLiteral("--out"), &out, &haveOut) || !haveOut) {
        Err(QString::fromUtf8(usage));
        return 2;
    }
    QDateTime date;
    if (const int rc = TakeStoredKey(args, usage, &id, &date)) return rc;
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
