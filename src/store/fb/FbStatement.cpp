/*
 * Runs SQL with named parameters through the Firebird client API and converts values between
 * QVariant and the engine's types. prepare() rewrites the names to question marks and sets up the
 * column buffers, execute() binds the values by name, and fetch() brings one row at a time into
 * FRow. The descriptor areas, their data and their NULL flags are members the engine reaches
 * through raw pointers, so they must stay in place while in use. A failure returns false and
 * leaves its reason in FError.
 */
#include "store/fb/FbStatement.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <cstring>

namespace {
// Day numbers of the engine start on 17 November 1858; times count
// ten-thousandths of a second since midnight.
const qint64 kEpochJulian = QDate(1858, 11, 17).toJulianDay();

// 17 November 1858 becomes 0, the day after it 1, and earlier dates are negative.
ISC_DATE EncodeDate(const QDate& d) { return static_cast<ISC_DATE>(d.toJulianDay() - kEpochJulian); }
// One millisecond is ten units: 01:00:00.250 is 3600250 ms and becomes 36002500.
ISC_TIME EncodeTime(const QTime& t) { return static_cast<ISC_TIME>(t.msecsSinceStartOfDay()) * 10; }
QDate DecodeDate(ISC_DATE d) { return QDate::fromJulianDay(kEpochJulian + d); }
// Tenths of a millisecond are dropped, as QTime cannot hold them.
QTime DecodeTime(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(static_cast<int>(t / 10)); }

// An XSQLDA ends in an array of column entries, so its size depends on their number; it gets at
// least one entry. The pointer holds until storage is assigned again.
XSQLDA* Area(std::vector<char>& storage, int columns)
{
    const int n = qMax(1, columns);
    storage.assign(XSQLDA_LENGTH(n), 0);
    auto* da = reinterpret_cast<XSQLDA*>(storage.data());
    da->version = SQLDA_VERSION1;
    da->sqln = static_cast<ISC_SHORT>(n);
    return da;
}

XSQLDA* AreaOf(std::vector<char>& storage) { return reinterpret_cast<XSQLDA*>(storage.data()); }

constexpr int kCharsetOctets = 1;
constexpr int kBlobSegment = 32 * 1024;

bool IsWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// An exact match wins; only without one are the keys compared regardless of case. found tells a
// missing parameter from one given as NULL.
QVariant FindParam(const QVariantMap& params, const QString& name, bool* found)
{
    auto it = params.constFind(name);
    if (it == params.cend()) {
        for (it = params.cbegin(); it != params.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) break;
    }
    *found = it != params.cend();
    return *found ? it.value() : QVariant();
}

QByteArray Raw(const void* p, size_t n) { return QByteArray(static_cast<const char*>(p), static_cast<qsizetype>(n)); }
} // namespace

// "a = :Gram and b = ':x'" becomes "a = ? and b = ':x'" with the one name Gram, since quoted text
// is copied unchanged. A name used twice is listed twice, once for each question mark.
QString TFbStatement::PositionalSql(const QString& sql, QStringList* names)
{
    QString out;
    out.reserve(sql.size());
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            // A doubled quote inside a string closes it and opens it again at once, so the state
            // after it is right.
            if (c == quote) quote = QChar();
            out += c;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out += c;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && IsWordStart(sql.at(i + 1))) {
            qsizetype j = i + 1;
            while (j < sql.size() && IsWordChar(sql.at(j))) ++j;
            names->append(sql.mid(i + 1, j - i - 1));
            out += QLatin1Char('?');
            // The loop's own step then moves on to the character after the name.
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

TFbStatement::~TFbStatement()
{
    release();
}

// Drops the statement with its cursor; prepare() must run before the next execute(). FError is
// left alone, so a failure can be recorded before or after it.
void TFbStatement::release()
{
    if (FStmt) {
        ISC_STATUS_ARRAY status{};
        isc_dsql_free_statement(status, &FStmt, DSQL_drop);
        FStmt = 0;
    }
    FCursorOpen = false;
    FTr = nullptr;
}

bool TFbStatement::fail(const ISC_STATUS* status)
{
    FError = FbError(status);
    return false;
}

bool TFbStatement::fail(const QString& text)
{
    FError = FbClientError(text);
    return false;
}

// Discards the earlier statement first, so one object can be prepared again with other SQL. A
// failure after the allocation releases the handle, which makes isPrepared() and execute() see no
// half-made statement.
bool TFbStatement::prepare(TFbTransaction& tr, const QString& sql)
{
    release();
    FError = {};
    FNames.clear();
    FRow.clear();
    FSql = sql;
    if (!FDb) return fail(QStringLiteral("no database connection"));
    ISC_STATUS_ARRAY status{};
    if (isc_dsql_allocate_statement(status, &FDb, &FStmt)) {
        FStmt = 0;
        return fail(status);
    }
    const QByteArray text = PositionalSql(sql, &FNames).toUtf8();
    // Room for one column is enough to start with: the engine reports the real count in sqld, and
    // a larger area is then made and described again.
    XSQLDA* out = Area(FOutArea, 1);
    if (isc_dsql_prepare(status, tr.handle(), &FStmt, 0, text.constData(), SQL_DIALECT_V6, out)) {
        fail(status);
        release();
        return false;
    }
    if (out->sqld > out->sqln) {
        out = Area(FOutArea, out->sqld);
        if (isc_dsql_describe(status, &FStmt, SQL_DIALECT_V6, out)) return fail(status), release(), false;
    }
    XSQLDA* in = Area(FInArea, static_cast<int>(FNames.size()));
    if (isc_dsql_describe_bind(status, &FStmt, SQL_DIALECT_V6, in)) return fail(status), release(), false;
    // The engine counts the question marks it found, and bindInput() pairs them with FNames by
    // position, so the two counts must agree.
    if (in->sqld != FNames.size()) {
        release();
        return fail(QStringLiteral("the statement has %1 parameters, %2 named").arg(in->sqld).arg(FNames.size()));
    }

    // The statement's kind: a select keeps a cursor open.
    const char item = isc_info_sql_stmt_type;
    char info[16]{};
    // The reply is the item byte, a two-byte length and then the value, hence the offsets 1 and 3.
    if (isc_dsql_sql_info(status, &FStmt, 1, &item, sizeof info, info)) return fail(status), release(), false;
    const int len = isc_vax_integer(info + 1, 2);
    const long type = isc_vax_integer(info + 3, static_cast<short>(len));
    FSelect = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;

    // Buffers for the columns of a row.
    FOutData.assign(static_cast<size_t>(out->sqld), {});
    FOutNull.assign(static_cast<size_t>(out->sqld), 0);
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR& v = out->sqlvar[i];
        // The lowest bit of sqltype only says whether NULL is allowed; the rest is the type.
        const int base = v.sqltype & ~1;
        // A VARYING value is preceded by a two-byte length that sqllen does not count: a column of
        // 8000 bytes needs 8002.
        FOutData[i] = QByteArray(v.sqllen + (base == SQL_VARYING ? 2 : 0), '\0');
        v.sqldata = FOutData[i].data();
        v.sqlind = &FOutNull[i];
        v.sqltype |= 1;  // every column may carry a NULL indicator
    }
    return true;
}

// Runs before each execution and fills the input area anew. Parameters in the map that the
// statement does not name are ignored, but one it names and the map lacks is an error.
bool TFbStatement::bindInput(TFbTransaction& tr, const QVariantMap& params)
{
    XSQLDA* in = AreaOf(FInArea);
    FInData.assign(static_cast<size_t>(in->sqld), {});
    FInNull.assign(static_cast<size_t>(in->sqld), 0);
    for (int i = 0; i < in->sqld; ++i) {
        XSQLVAR& v = in->sqlvar[i];
        const QString& name = FNames.at(i);
        bool found = false;
        const QVariant value = FindParam(params, name, &found);
        if (!found) return fail(QStringLiteral("no value for the parameter :%1").arg(name));
        const int base = v.sqltype & ~1;
        // The NULL flag is allowed even where the engine described the parameter as not nullable;
        // a NULL there is then for the engine to refuse.
        v.sqltype = static_cast<ISC_SHORT>(base | 1);
        v.sqlind = &FInNull[i];
        QByteArray& data = FInData[i];
        // The indicator -1 marks the NULL; the zeroed buffer only gives sqldata a place to point
        // to.
        if (value.isNull()) {
            FInNull[i] = -1;
            data = QByteArray(qMax<int>(8, v.sqllen + 2), '\0');
            v.sqldata = data.data();
            continue;
        }
        switch (base) {
        case SQL_TEXT:
        case SQL_VARYING: {
            // Given as fixed text of its own length; the engine converts it
            // to the column and says so when it is too long.
            data = (v.sqlsubtype & 0xff) == kCharsetOctets && value.typeId() == QMetaType::QByteArray
                       ? value.toByteArray() : value.toString().toUtf8();
            // sqllen is a signed 16-bit field, so 32767 is the longest length it can state.
            if (data.size() > 32767) return fail(QStringLiteral("the value of :%1 is too long").arg(name));
            v.sqltype = SQL_TEXT | 1;
            v.sqllen = static_cast<ISC_SHORT>(data.size());
            break;
        }
        case SQL_SHORT: {
            const ISC_SHORT x = static_cast<ISC_SHORT>(value.toInt());
            data = Raw(&x, sizeof x);
            // The number is passed as a whole one with scale 0, and the engine converts it to the
            // column's own scale.
            v.sqlscale = 0;
            break;
        }
        case SQL_LONG: {
            const ISC_LONG x = static_cast<ISC_LONG>(value.toLongLong());
            data = Raw(&x, sizeof x);
            v.sqlscale = 0;
            break;
        }
        case SQL_INT64: {
            ISC_INT64 x = value.toLongLong();
            // A scaled column holds a whole number of its smallest units: with scale -2, 12.34 is
            // sent as 1234. Rounding matters, as the product may fall just short of the whole
            // number.
            if (v.sqlscale < 0) x = static_cast<ISC_INT64>(std::llround(value.toDouble() * std::pow(10.0, -v.sqlscale)));
            data = Raw(&x, sizeof x);
            break;
        }
        case SQL_FLOAT: {
            const float x = value.toFloat();
            data = Raw(&x, sizeof x);
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            const double x = value.toDouble();
            data = Raw(&x, sizeof x);
            v.sqltype = SQL_DOUBLE | 1;
            break;
        }
        case SQL_TIMESTAMP: {
            // A date without a time is taken as its midnight.
            const QDateTime dt = value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0))
                                                                   : value.toDateTime();
            if (!dt.isValid()) return fail(QStringLiteral("the value of :%1 is not a date").arg(name));
            // The date and time are written as the value shows them, without a change of time
            // zone.
            ISC_TIMESTAMP ts{EncodeDate(dt.date()), EncodeTime(dt.time())};
            data = Raw(&ts, sizeof ts);
            break;
        }
        case SQL_TYPE_DATE: {
            const QDate d = value.toDate();
            if (!d.isValid()) return fail(QStringLiteral("the value of :%1 is not a date").arg(name));
            const ISC_DATE x = EncodeDate(d);
            data = Raw(&x, sizeof x);
            break;
        }
        case SQL_TYPE_TIME: {
            const QTime t = value.toTime();
            if (!t.isValid()) return fail(QStringLiteral("the value of :%1 is not a time").arg(name));
            const ISC_TIME x = EncodeTime(t);
            data = Raw(&x, sizeof x);
            break;
        }
        case SQL_BOOLEAN: {
            const char x = value.toBool() ? 1 : 0;
            data = QByteArray(1, x);
            break;
        }
        case SQL_BLOB: {
            // Written as a blob of its own in the transaction; the row takes its id.
            const QByteArray bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                                             : value.toString().toUtf8();
            ISC_STATUS_ARRAY status{};
            isc_blob_handle blob = 0;
            ISC_QUAD id{};
            if (isc_create_blob2(status, tr.db(), tr.handle(), &blob, &id, 0, nullptr)) return fail(status);
            // A segment's length is an unsigned 16-bit number, so the data goes in pieces: 70000
            // bytes are written as 32768, 32768 and 4464. An empty value writes no segment and
            // gives an empty blob.
            for (qsizetype at = 0; at < bytes.size(); at += kBlobSegment) {
                const auto n = static_cast<unsigned short>(qMin<qsizetype>(kBlobSegment, bytes.size() - at));
                if (isc_put_segment(status, &blob, n, bytes.constData() + at)) {
                    // The cancel gets a status of its own, so the error of the failed write is
                    // still there to report.
                    ISC_STATUS_ARRAY ignore{};
                    isc_cancel_blob(ignore, &blob);
                    return fail(status);
                }
            }
            if (isc_close_blob(status, &blob)) return fail(status);
            data = Raw(&id, sizeof id);
            break;
        }
        default:
            return fail(QStringLiteral("the parameter :%1 has a type this program does not bind (%2)").arg(name).arg(base));
        }
        // Set last, because assigning data above may have replaced its buffer.
        v.sqldata = data.data();
    }
    return true;
}

// Can be called many times for one prepare(). An open cursor is closed first, as the engine
// refuses to execute a statement whose cursor is still open.
bool TFbStatement::execute(TFbTransaction& tr, const QVariantMap& params)
{
    FError = {};
    if (!FStmt) return fail(QStringLiteral("the statement is not prepared"));
    if (!tr.active()) return fail(QStringLiteral("no transaction"));
    closeCursor();
    if (!bindInput(tr, params)) return false;
    ISC_STATUS_ARRAY status{};
    XSQLDA* in = AreaOf(FInArea);
    // A statement without parameters gets no input area at all.
    if (isc_dsql_execute(status, tr.handle(), &FStmt, SQL_DIALECT_V6, in->sqld ? in : nullptr)) return fail(status);
    // The values are no longer needed once the call returns. The pointers in the input area are
    // stale from here until bindInput() sets them again.
    FInData.clear();
    if (FSelect) {
        FCursorOpen = true;
        // Kept for readRow(), which opens blobs in the same transaction, so tr must outlive the
        // cursor.
        FTr = &tr;
    }
    return true;
}

void TFbStatement::closeCursor()
{
    if (FCursorOpen && FStmt) {
        ISC_STATUS_ARRAY status{};
        // DSQL_close ends the cursor but keeps the statement prepared, unlike the DSQL_drop in
        // release().
        isc_dsql_free_statement(status, &FStmt, DSQL_close);
    }
    FCursorOpen = false;
    FTr = nullptr;
}

// False means the end of the rows, a failure or no open cursor; after a failure error() is set. In
// each case the cursor is closed, so a caller that reads to the end need not close it, while one
// that stops early calls closeCursor().
bool TFbStatement::fetch()
{
    FError = {};
    if (!FCursorOpen) return false;
    ISC_STATUS_ARRAY status{};
    const ISC_STATUS r = isc_dsql_fetch(status, &FStmt, SQL_DIALECT_V6, AreaOf(FOutArea));
    // 100 is the engine's code for no more rows, not an error.
    if (r == 100) {
        closeCursor();
        return false;
    }
    if (r) {
        fail(status);
        closeCursor();
        return false;
    }
    if (!readRow()) {
        closeCursor();
        return false;
    }
    return true;
}

// Converts the fetched buffers into FRow. Octet columns become QByteArray and other text QString,
// so packed bytes are never decoded as UTF-8.
bool TFbStatement::readRow()
{
    XSQLDA* out = AreaOf(FOutArea);
    FRow.assign(static_cast<size_t>(out->sqld), QVariant());
    for (int i = 0; i < out->sqld; ++i) {
        const XSQLVAR& v = out->sqlvar[i];
        // A NULL column keeps the invalid QVariant that FRow was filled with.
        if (FOutNull[i] < 0) continue;
        const char* p = v.sqldata;
        const bool octets = (v.sqlsubtype & 0xff) == kCharsetOctets;
        QVariant& cell = FRow[i];
        switch (v.sqltype & ~1) {
        case SQL_VARYING: {
            // The first two bytes give the length of this value; what lies behind it in the buffer
            // may be left from an earlier row.
            const auto n = static_cast<qsizetype>(*reinterpret_cast<const unsigned short*>(p));
            cell = octets ? QVariant(QByteArray(p + 2, n)) : QVariant(QString::fromUtf8(p + 2, n));
            break;
        }
        case SQL_TEXT:
            // Fixed-length text has no length of its own: all sqllen bytes are taken, padding
            // included.
            cell = octets ? QVariant(QByteArray(p, v.sqllen)) : QVariant(QString::fromUtf8(p, v.sqllen));
            break;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            qint64 x = 0;
            const int base = v.sqltype & ~1;
            if (base == SQL_SHORT) x = *reinterpret_cast<const ISC_SHORT*>(p);
            else if (base == SQL_LONG) x = *reinterpret_cast<const ISC_LONG*>(p);
            else std::memcpy(&x, p, sizeof x);
            // The reverse of the scaling on input: 1234 with scale -2 reads as 12.34. A 64-bit
            // column stays qint64, the smaller ones become int.
            if (v.sqlscale < 0) cell = double(x) / std::pow(10.0, -v.sqlscale);
            else if (base == SQL_INT64) cell = x;
            else cell = static_cast<int>(x);
            break;
        }
        case SQL_FLOAT: cell = double(*reinterpret_cast<const float*>(p)); break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double x;
            // Copied out rather than read in place, since a cast would need the buffer to be
            // aligned for a double.
            std::memcpy(&x, p, sizeof x);
            cell = x;
            break;
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, p, sizeof ts);
            // UTC is only a label that keeps Qt from shifting the value: date and time come out as
            // stored, and bindInput() writes the same fields back.
            cell = QDateTime(DecodeDate(ts.timestamp_date), DecodeTime(ts.timestamp_time), Qt::UTC);
            break;
        }
        case SQL_TYPE_DATE: cell = DecodeDate(*reinterpret_cast<const ISC_DATE*>(p)); break;
        case SQL_TYPE_TIME: cell = DecodeTime(*reinterpret_cast<const ISC_TIME*>(p)); break;
        case SQL_BOOLEAN: cell = *p != 0; break;
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, p, sizeof id);
            ISC_STATUS_ARRAY status{};
            isc_blob_handle blob = 0;
            // The row holds just the blob's id; the contents are read here, in the transaction
            // that opened the cursor.
            if (!FTr || isc_open_blob2(status, FTr->db(), FTr->handle(), &blob, &id, 0, nullptr))
                return FTr ? fail(status) : fail(QStringLiteral("no transaction"));
            QByteArray bytes;
            char segment[kBlobSegment];
            for (;;) {
                unsigned short got = 0;
                const ISC_STATUS r = isc_get_segment(status, &blob, &got, sizeof segment, segment);
                // isc_segment means that the buffer was too small for the whole segment: the part
                // received is kept and the next call brings more. isc_segstr_eof is the normal
                // end.
                if (r && r != isc_segment) {
                    if (r == isc_segstr_eof) break;
                    ISC_STATUS_ARRAY ignore{};
                    isc_close_blob(ignore, &blob);
                    return fail(status);
                }
                bytes.append(segment, got);
            }
            isc_close_blob(status, &blob);
            // Blobs of the text subtype are decoded as UTF-8, others are returned as bytes.
            cell = v.sqlsubtype == isc_blob_text ? QVariant(QString::fromUtf8(bytes)) : QVariant(bytes);
            break;
        }
        default:
            return fail(QStringLiteral("column %1 has a type this program does not read").arg(i + 1));
        }
    }
    return true;
}

// Asks the engine what the last execution changed; -1 means that it could not be learned, 0 that
// no row matched. It must be called before the statement is executed again.
qint64 TFbStatement::rowsAffected()
{
    if (!FStmt) return -1;
    const char item = isc_info_sql_records;
    char info[64]{};
    ISC_STATUS_ARRAY status{};
    if (isc_dsql_sql_info(status, &FStmt, 1, &item, sizeof info, info) || info[0] != isc_info_sql_records) return -1;
    qint64 count = 0;
    const char* p = info + 3;  // past the item and its length
    const char* end = info + sizeof info;
    // Each entry is a kind byte, a two-byte length and the value. Entries of other kinds, such as
    // the count of rows selected, are stepped over, so an update of 3 rows gives 3 whatever it
    // read.
    while (p < end && *p != isc_info_end) {
        const char kind = *p++;
        const short len = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        const long value = isc_vax_integer(p, len);
        p += len;
        if (kind == isc_info_req_insert_count || kind == isc_info_req_update_count || kind == isc_info_req_delete_count)
            count += value;
    }
    return count;
}

QString TFbStatement::plan() const
{
    if (!FStmt) return {};
    ISC_STATUS_ARRAY status{};
    // The API wants a pointer to a modifiable handle, which this const method cannot give for
    // FStmt, so it passes a copy.
    isc_stmt_handle stmt = FStmt;
    char item = isc_info_sql_get_plan;
    std::vector<char> buf(16384);
    // A reply that begins with another item, as when the plan does not fit in the buffer, gives an
    // empty string.
    if (isc_dsql_sql_info(status, &stmt, 1, &item, static_cast<short>(buf.size()), buf.data()) || buf[0] != isc_info_sql_get_plan)
        return {};
    const int length = static_cast<int>(isc_vax_integer(buf.data() + 1, 2));
    return QString::fromUtf8(buf.data() + 3, length).trimmed();
}
