#pragma once
// One SQL statement on an attachment: prepared once, executed in whatever
// transaction the caller gives it, with named parameters (":Message_ID")
// bound by value, never spliced into the text. A select's rows are read
// one at a time, blobs included.
#include "store/fb/FbTransaction.h"

#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <vector>

class TFbStatement {
public:
    explicit TFbStatement(isc_db_handle db) : FDb(db) {}
    ~TFbStatement();
    TFbStatement(const TFbStatement&) = delete;
    TFbStatement& operator=(const TFbStatement&) = delete;

    // The statement is bound to the attachment; tr is only needed for the
    // engine to resolve the names.
    bool prepare(TFbTransaction& tr, const QString& sql);
    bool isPrepared() const { return FStmt != 0; }
    const QString& sql() const { return FSql; }

    // Runs the statement in tr with the values of its parameters (a name
    // the map does not hold is an error). A select opens its cursor.
    bool execute(TFbTransaction& tr, const QVariantMap& params = {});
    // The next row of a select: false at the end, or on a failure (then
    // error() is set).
    bool fetch();
    // Closes an open cursor (a select not read to its end).
    void closeCursor();

    int columnCount() const { return static_cast<int>(FRow.size()); }
    // Text columns and text blobs as QString, binary blobs as QByteArray,
    // timestamps as a QDateTime in UTC spec holding the stored wall-clock
    // fields, NULL as an invalid QVariant.
    const QVariant& value(int column) const { return FRow.at(static_cast<size_t>(column)); }
    // Rows the last insert, update or delete touched.
    qint64 rowsAffected();
    const TFbError& error() const { return FError; }
    // The engine's plan of the prepared statement; empty when it gives none.
    QString plan() const;

    // The text with every ":Name" outside quotes turned into '?', and the
    // names in order.
    static QString PositionalSql(const QString& sql, QStringList* names);

private:
    bool fail(const ISC_STATUS* status);
    bool fail(const QString& text);
    void release();
    bool bindInput(TFbTransaction& tr, const QVariantMap& params);
    bool readRow();

    isc_db_handle FDb = 0;
    isc_stmt_handle FStmt = 0;
    QString FSql;
    QStringList FNames;
    bool FSelect = false;
    bool FCursorOpen = false;
    TFbTransaction* FTr = nullptr;  // the transaction of the open cursor
    std::vector<char> FInArea, FOutArea;  // the two descriptor areas
    std::vector<QByteArray> FInData;      // the bound values, alive during execute
    std::vector<short> FInNull;
    std::vector<QByteArray> FOutData;
    std::vector<short> FOutNull;
    std::vector<QVariant> FRow;
    TFbError FError;
};
