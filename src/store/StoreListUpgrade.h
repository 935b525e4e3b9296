#pragma once
// What the stored-message list needs of the schema to stay quick with many
// rows: an index in each direction for every column the list sorts on, so
// the first screen of any order is an index walk; the file name kept on the
// index row (by trigger, whoever writes the file row) so that it can be
// indexed too; and the start of the body on the index row, so that a screen
// of rows reads no body blobs.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Characters of the body kept for the list.
inline constexpr int kBodyPreviewChars = 200;

// The view MAIL_VIEW: the list's ten columns and MAILBODY_PREVIEW.
QString MailViewStatement();
// Triggers and sort indexes, in the order a new store creates them.
QStringList ListSchemaStatements();

// The upgrade step for stores made without them.
bool UpgradeListSortAndPreview(QSqlDatabase& db, QString* error);
