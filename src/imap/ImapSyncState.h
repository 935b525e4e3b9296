#pragma once
// The sync state of one account's folder, kept in the store
// (IMAP_SYNC_STATE, store/SyncStateSchema.h). Each write is a transaction
// of its own, so a state written is never ahead of the messages committed
// before it.
#include <QString>

class TDm_Ldb;

struct TImapFolderState {
    bool known = false;  // a row exists
    quint32 uidValidity = 0;
    quint32 highestUid = 0;
};

// False with the database's text when the read fails; a folder never
// synced reads as not known.
bool ReadImapFolderState(TDm_Ldb& store, const QString& account, const QString& folder, TImapFolderState* state,
                         QString* error);
bool WriteImapFolderState(TDm_Ldb& store, const QString& account, const QString& folder, quint32 uidValidity,
                          quint32 highestUid, QString* error);
