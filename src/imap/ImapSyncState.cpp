/*
 * Reads and writes the remembered UIDVALIDITY and highest UID of a folder as one Firebird row per
 * account and folder. Both functions get the store's attachment, run a single statement in a
 * transaction of their own and turn failures into an error text. The caller must pass valid output
 * pointers, as they are filled without a check.
 */
#include "imap/ImapSyncState.h"

#include "store/DmLdb.h"
#include "store/StoreWriteLock.h"
#include "store/fb/FbStatement.h"

namespace {
// Turns an exception from the store into a false return with its text, so callers have one way of
// failing.
bool Attachment(TDm_Ldb& store, isc_db_handle* db, QString* error)
{
    try {
        *db = store.attachment();
        return true;
    } catch (const std::exception& e) {
        *error = QString::fromStdString(e.what());
        return false;
    }
}

// The map's names must match the :ACCOUNT and :FOLDER parameters in both statements.
QVariantMap Key(const QString& account, const QString& folder)
{
    return {{QStringLiteral("ACCOUNT"), account}, {QStringLiteral("FOLDER"), folder}};
}
} // namespace

bool ReadImapFolderState(TDm_Ldb& store, const QString& account, const QString& folder, TImapFolderState* state,
                         QString* error)
{
    *state = {};
    isc_db_handle db = 0;
    if (!Attachment(store, &db, error)) return false;
    TFbTransaction tr(db);
    // Declared after the transaction and therefore destroyed before it, also on the early returns.
    TFbStatement q(db);
    if (!tr.start(FbReadTpb())) {
        *error = tr.error().text;
        return false;
    }
    if (!q.prepare(tr, QStringLiteral("SELECT UIDVALIDITY, HIGHEST_UID FROM IMAP_SYNC_STATE "
                                      "WHERE ACCOUNT = :ACCOUNT AND FOLDER = :FOLDER"))
        || !q.execute(tr, Key(account, folder))) {
        *error = q.error().text;
        return false;
    }
    // A false fetch means either no row or an error, and only q.error() tells them apart. No row
    // is a success that leaves known false.
    if (q.fetch()) {
        state->known = true;
        // Read as 64 bits and then narrowed, because IMAP's unsigned 32-bit values go up to
        // 4294967295, beyond a signed 32-bit integer.
        state->uidValidity = quint32(q.value(0).toLongLong());
        state->highestUid = quint32(q.value(1).toLongLong());
    } else if (q.error().isSet()) {
        *error = q.error().text;
        return false;
    }
    q.closeCursor();
    tr.commit();
    return true;
}

bool WriteImapFolderState(TDm_Ldb& store, const QString& account, const QString& folder, quint32 uidValidity,
                          quint32 highestUid, QString* error)
{
    isc_db_handle db = 0;
    if (!Attachment(store, &db, error)) return false;
    TFbTransaction tr(db);
    if (!tr.start(FbWriteTpb(store.lockTimeout()))) {
        *error = WriteErrorText(tr.error(), store.lockTimeout());
        return false;
    }
    TFbStatement q(db);
    QVariantMap values = Key(account, folder);
    values.insert(QStringLiteral("UIDVALIDITY"), qint64(uidValidity));
    values.insert(QStringLiteral("HIGHEST_UID"), qint64(highestUid));
    // MATCHING makes the pair the key: an existing row is overwritten, otherwise one is added. The
    // UID is not compared with the old one, so a restart can lower it, for example from 900 to 0.
    if (!q.prepare(tr, QStringLiteral("UPDATE OR INSERT INTO IMAP_SYNC_STATE (ACCOUNT, FOLDER, UIDVALIDITY, HIGHEST_UID) "
                                      "VALUES (:ACCOUNT, :FOLDER, :UIDVALIDITY, :HIGHEST_UID) MATCHING (ACCOUNT, FOLDER)"))
        || !q.execute(tr, values)) {
        *error = WriteErrorText(q.error(), store.lockTimeout());
        return false;
    }
    // The commit can fail after a good execute, and the caller takes true as the sign that the
    // mark is stored.
    if (!tr.commit()) {
        *error = WriteErrorText(tr.error(), store.lockTimeout());
        return false;
    }
    return true;
}
