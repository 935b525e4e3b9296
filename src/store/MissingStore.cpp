/*
 * Decides at start-up whether to go on with an embedded database file, create it or do without,
 * and builds the two messages with the path on a second line.
 */
#include "store/MissingStore.h"

#include "core/Dialogs.h"
#include "store/StoreTarget.h"

#include <QFileInfo>

QString MissingStoreQuestion(const QString& path)
{
    return QStringLiteral("データベースが見つかりません。新しく作成しますか？\r\n") + path;
}

QString MissingStoreReport(const QString& path)
{
    return QStringLiteral("データベースファイルがありません。データベースに接続せずに起動します。\r\n") + path;
}

TMissingStore DecideMissingStore(const TConnectionTarget& target, bool firstStart, Dialogs& dialogs)
{
    // An empty path fails at the connection, as any unusable setting does.
    if (!target.embedded || target.path.trimmed().isEmpty() || QFileInfo::exists(target.path))
        return TMissingStore::Present;
    if (firstStart) return TMissingStore::Create;
    // Only a Yes leads to creation here; any other answer is reported and returned as Refused.
    if (dialogs.question(MissingStoreQuestion(target.path), Dialogs::Answer::No) == Dialogs::Answer::Yes)
        return TMissingStore::Create;
    dialogs.error(MissingStoreReport(target.path));
    return TMissingStore::Refused;
}
