#pragma once
// Start-up and an embedded database file that is not there. A store is made
// only where the user asked for one: on a first start, or after a Yes to the
// question. A file on a disk that is not mounted, or one that was moved,
// must not silently become a new, empty store that mail is filed into.
class Dialogs;
struct TConnectionTarget;
class QString;

enum class TMissingStore {
    Present,  // nothing to decide: the file is there, or the server owns it
    Create,   // make it with the schema
    Refused,  // the user said No: start without a connection
};

TMissingStore DecideMissingStore(const TConnectionTarget& target, bool firstStart, Dialogs& dialogs);

// "データベースが見つかりません。新しく作成しますか？" and the path.
QString MissingStoreQuestion(const QString& path);
// What is reported after a No.
QString MissingStoreReport(const QString& path);
