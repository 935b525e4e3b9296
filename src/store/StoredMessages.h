#pragma once
// Reading a stored message file back, the export name template, and
// deleting a stored message.
#include "store/StoredListModel.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class TDm_Ldb;

struct TStoredFile {
    QString fileName;  // Message_FileName
    QString fileExt;   // Message_FileExt
    QByteArray bytes;  // MailDat
};

enum class TFetchResult { Ok, SelectFailed, NoRow };

namespace StoredMessageSql {
extern const QString SelectFile;
extern const QString DeleteBlob;
extern const QString DeleteIndex;
}

// Selects the file row of a key. SelectFailed carries the client's text in
// *error; NoRow means the key has no file row.
TFetchResult ReadStoredFile(TDm_Ldb& store, const QString& id, const QDateTime& date, TStoredFile* out, QString* error);

// The name a stored file is written under in the scratch folder: its last
// path component only, so a stored name cannot reach outside the folder.
QString ScratchFileName(const QString& storedName, const QString& storedExt);

// FetchStoredFile: writes the stored file of the key into
// workingFolder/mail_dat and returns its path in *path. On SelectFailed
// *error is the text to show ("..." CR LF "データベースファイルを設定してください");
// on NoRow or a write failure it is the general error report's text.
TFetchResult FetchStoredFile(TDm_Ldb& store, const QString& workingFolder, const QString& id, const QDateTime& date,
                             QString* path, TStoredFile* meta, QString* error);

// The export name: tokens "[Subject]", "[Date]", "[DateTime]" of the
// template replaced (case ignored), then the stored file's extension; the
// stored file name when that leaves nothing.
QString ExportFileName(const QString& nameTemplate, const QString& subject, const QDateTime& date,
                       const QString& storedFileName);
// Replaces every character a file name cannot hold (path delimiters, the
// characters Windows reserves, control characters) with '_'.
QString CleanExportName(const QString& text);
inline const QString kDefaultExportTemplate = QStringLiteral("[Subject]_[DateTime]");
// The save dialog's filter for a stored extension.
QString ExportFilter(const QString& storedExt);

// Deletes the file row and the index row of a key in one transaction.
// Deleting a key that is not stored deletes nothing and succeeds.
// *indexRowsDeleted (when given) says whether anything was stored.
bool DeleteStoredMessage(TDm_Ldb& store, const QString& id, const QDateTime& date, QString* error,
                         int* indexRowsDeleted = nullptr);

// Every row of MAIL_VIEW under filter (all rows when it is empty), newest
// first, with whole bodies (or, without wholeBodies, the start kept on the
// index row, so no body is read); false with *error when the statement fails.
bool ForEachStoredRow(TDm_Ldb& store, const std::function<void(const TStoredRow&)>& each, QString* error,
                      const TListFilter& filter = {}, bool wholeBodies = true);
