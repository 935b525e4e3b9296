#pragma once
// Where a mail-server sync remembers how far it has come, one row per
// account and folder:
//   IMAP_SYNC_STATE (ACCOUNT, FOLDER) -> UIDVALIDITY, HIGHEST_UID
// HIGHEST_UID is the highest UID whose message the store has committed (or
// refused for good), so the next run asks only for UIDs above it. The
// widths keep the two-column key within the index key limit of any page
// size a store may have (4 bytes a character in UTF-8).
#include <QSqlDatabase>
#include <QString>

namespace SyncStateWidths {
inline constexpr int Account = 128;
inline constexpr int Folder = 300;
}

QString SyncStateTableStatement();
// The upgrade step: creates the table in a store made before it existed.
bool UpgradeSyncStateSchema(QSqlDatabase& db, QString* error);
