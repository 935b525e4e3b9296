#pragma once
// The store's tables and view, and creating a database that holds them.
#include "store/StoreLogin.h"
#include "store/StoreTarget.h"

#include <QStringList>

// The definition statements, in the order they run on a new database.
const QStringList& StoreSchemaStatements();

// Creates the database file of target (UTF-8 default character set) and
// runs the definition statements in it. Fails when the file exists.
bool CreateStoreDatabase(const TConnectionTarget& target, const TStoreLogin& login, QString* error);

// Column widths in characters, for cutting index text to fit.
namespace StoreWidths {
inline constexpr int MessageId = 256;
inline constexpr int AccountKey = 256;
inline constexpr int Name = 64;
inline constexpr int Address = 256;
inline constexpr int Subject = 256;
inline constexpr int FileName = 256;
inline constexpr int FileExt = 16;
}
