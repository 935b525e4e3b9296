#pragma once
// Stored messages written out: into one mboxrd file that mail programs
// import (each message's stored bytes unchanged but for the quoting of its
// "From " lines, which the mbox reader undoes), or into a folder as one
// file each, named by the export name rule (ExpFileName). Messages are read
// from the store and written one at a time, never gathered in memory.
#include "store/StoredListModel.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class TDm_Ldb;
class Dialogs;
class TStoredListModel;

struct TStoredKey {
    QString id;
    QDateTime date;
    QString sender;  // the sender's address, for the "From " line
    QString subject;
};

// The keys the filter selects, newest first.
bool SelectedKeys(TDm_Ldb& store, const TListFilter& filter, QList<TStoredKey>* keys, QString* error);

// Called after each message: where it went (the mbox, or its file), or
// why it was not written.
using TExportReporter = std::function<void(const TStoredKey& key, const QString& written, const QString& error)>;

// The "From " line an mbox starts a message with: the sender's address (or
// MAILER-DAEMON) and the date in the C library's asctime form.
QByteArray MboxFromLine(const QString& sender, const QDateTime& date);

// Writes the messages of keys to path (replaced only once complete). False
// with why when the file cannot be written; a message that cannot be read
// is reported and left out.
bool ExportToMbox(TDm_Ldb& store, const QList<TStoredKey>& keys, const QString& path, const TExportReporter& report,
                  QString* error);
// Writes each message as a file of its own in folder, named by
// nameTemplate; a name taken already gets "_2", "_3"... before its
// extension, so nothing is written over. False when the folder cannot be
// made.
bool ExportToFolder(TDm_Ldb& store, const QList<TStoredKey>& keys, const QString& folder, const QString& nameTemplate,
                    const TExportReporter& report, QString* error);

// The list's "mbox ファイルにエクスポート": the selected rows when several
// are selected, else every row of the list's filter; asks for the file and
// writes it. Returns the text for the status bar (empty when cancelled);
// failures are shown through dialogs.
QString ExportListToMboxCommand(TDm_Ldb& store, const TStoredListModel& list, const QList<int>& selectedRows,
                                Dialogs& dialogs, const QString& folder);
