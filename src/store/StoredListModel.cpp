#include "store/StoredListModel.h"

#include "store/bodyindex/BodyIndexSearch.h"
#include "store/fb/FbStatement.h"

#include <QSqlDatabase>
#include <algorithm>
#include <stdexcept>

const QStringList& ListFieldNames()
{
    // The positions double as column numbers: the select list, ReadStoredRow and the headers rely
    // on them, so the order here must agree with the Col constants.
    static const QStringList names{
        "MESSAGE_ID", "MESSAGE_DATE", "ACCOUNT_KEY", "SENDER_NAME", "SENDER_ADDRESS",
        "RECIEVE_NAME", "RECIEVE_ADDRESS", "MESSAGE_SUBJECT", "MESSAGE_FILENAME", "MAILBODY"};
    return names;
}

int ListFieldIndex(const QString& fieldName)
{
    // " sender_name " gives 3; an unknown name gives -1, which ListColumnSortable refuses.
    return static_cast<int>(ListFieldNames().indexOf(fieldName.trimmed().toUpper()));
}

QString StoreDateText(const QDateTime& dt)
{
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) : QString();
}

QByteArray TListFilter::readTpb() const
{
    return bodyLines.isEmpty() ? FbReadTpb() : FbSnapshotReadTpb();
}

namespace {
// The order of a column, as one of the indexes of the index row can walk
// it: text by UPPER() (case ignored), the date with the id behind it.
// sorted: the same order as expressions no index serves, so the engine
// sorts the rows it found instead of walking an index for them.
QString OrderBy(int column, bool ascending, bool sorted = false)
{
    const QString dir = ascending ? QStringLiteral(" asc") : QStringLiteral(" desc");
    const QString field = ListFieldNames().at(column);
    if (column == ColMessageDate)
        return sorted ? field + QStringLiteral(" + 0") + dir + QStringLiteral(", MESSAGE_ID || ''") + dir
                      : field + dir + QStringLiteral(", MESSAGE_ID") + dir;
    return QStringLiteral("UPPER(") + field + QLatin1Char(')') + (sorted ? QStringLiteral(" || ''") : QString()) + dir;
}

QString Cut(const QString& text, int chars)
{
    if (text.size() <= chars) return text;
    int n = chars;
    // A cut between the halves of a surrogate pair would leave a broken character, so the text
    // gets one unit shorter: with a limit of 5 and a high surrogate at index 4, 4 units remain.
    if (text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n);
}
} // namespace

TStoredRow ReadStoredRow(const TFbStatement& q, int bodyChars)
{
    TStoredRow r;
    r.MessageId = q.value(ColMessageId).toString();
    // The stored wall-clock time: its fields, not an instant.
    const QDateTime stored = q.value(ColMessageDate).toDateTime();
    // UTC has no daylight saving gap, so a stored 02:30 stays 02:30 even on a night when local
    // clocks skip that hour.
    r.MessageDate = QDateTime(stored.date(), stored.time(), Qt::UTC);
    r.AccountKey = q.value(ColAccountKey).toString();
    r.SenderName = q.value(ColSenderName).toString();
    r.SenderAddress = q.value(ColSenderAddress).toString();
    r.RecieveName = q.value(ColRecieveName).toString();
    r.RecieveAddress = q.value(ColRecieveAddress).toString();
    r.MessageSubject = q.value(ColMessageSubject).toString();
    r.MessageFileName = q.value(ColMessageFileName).toString();
    r.MailBody = q.value(ColMailBody).toString();
    // A negative bodyChars keeps the whole body.
    if (bodyChars >= 0) r.MailBody = Cut(r.MailBody, bodyChars);
    return r;
}

TStoredListModel::TStoredListModel(std::function<QSqlDatabase()> connection, QObject* parent)
    : QAbstractTableModel(parent), FConnection(std::move(connection))
{
}

TStoredListModel::~TStoredListModel()
{
    endCursor();
}

bool ListColumnSortable(int column)
{
    return column >= 0 && column < ListColumnCount && column != ColMailBody;
}

QString ListStatement(const TListFilter& filter, int sortColumn, bool ascending, bool preview, TCandidateUse candidates,
                      bool readerSorts)
{
    QStringList columns = ListFieldNames();
    if (preview) columns[ColMailBody] = QStringLiteral("MAILBODY_PREVIEW");
    QString sql = QStringLiteral("select ") + columns.join(QLatin1Char(','));
    const bool found = candidates == TCandidateUse::FoundLead || candidates == TCandidateUse::FoundFilter ||
                       candidates == TCandidateUse::FoundWalk;
    // Bodies the index found need no LIKE: only the rest of the condition.
    QString where = (found ? filter.besideBody : filter.condition).trimmed();
    switch (candidates) {
    case TCandidateUse::None:
    case TCandidateUse::FewRows:
        sql += QStringLiteral(" from MAIL_VIEW");
        break;
    case TCandidateUse::FoundWalk:
        // The body number follows the ten columns, for the list to test.
        sql += QStringLiteral(",DOC_NO from MAIL_VIEW");
        break;
    case TCandidateUse::Lead:
    case TCandidateUse::FoundLead:
        // The candidates lead the join ("+ 0" keeps the engine from turning
        // it round), and their number closes the order, so no index walk of
        // the whole list pays a lookup for every row.
        if (readerSorts)
            sql += QStringLiteral(",h.DOC_NO,CAST(EXTRACT(MILLISECOND FROM v.MESSAGE_DATE) * 10 AS INTEGER)");
        sql += QStringLiteral(" from BODY_LEAD h join MAIL_VIEW v on v.DOC_NO = h.DOC_NO + 0");
        break;
    case TCandidateUse::Filter:
    case TCandidateUse::FoundFilter:
        // The list is walked in its own order; a row that is no candidate is
        // passed over before its body is read.
        sql += QStringLiteral(" from MAIL_VIEW");
        where = QStringLiteral("DOC_NO IN (SELECT h.DOC_NO FROM BODY_HIT h)") +
                (where.isEmpty() ? QString() : QStringLiteral(" AND ") + where);
        break;
    }
    if (!where.isEmpty()) sql += QStringLiteral(" where ") + where;
    if (readerSorts && CandidatesLead(candidates)) return sql;
    const bool sorted = candidates == TCandidateUse::FewRows;
    sql += QStringLiteral(" order by ") + (ListColumnSortable(sortColumn) ? OrderBy(sortColumn, ascending, sorted)
                                                                         : OrderBy(ColMessageDate, false, sorted));
    if (CandidatesLead(candidates)) sql += QStringLiteral(", h.DOC_NO");
    return sql;
}

bool ConditionHoldsForFewRows(TFbTransaction& tr, const TListFilter& filter, qint64 most, bool* few, QString* error)
{
    TFbStatement q(*tr.db());
    const QString sql = QStringLiteral("select count(*) from (select first %1 1 x from MAIL_VIEW where %2)")
                            .arg(most + 1)
                            .arg(filter.condition);
    if (!q.prepare(tr, sql) || !q.execute(tr, filter.params) || !q.fetch()) {
        *error = q.error().text;
        return false;
    }
    *few = q.value(0).toLongLong() <= most;
    q.closeCursor();
    return true;
}

QString TStoredListModel::statementText() const
{
    // FCandidates is what the last run chose, so after a change of filter on a closed list this
    // text still uses the earlier choice.
    return ListStatement(FFilter, FSortColumn, FSortAscending, /*preview=*/true, FCandidates);
}

void TStoredListModel::runStatement()
{
    beginResetModel();
    endCursor();
    FRows.clear();
    FAtEnd = true;
    FOpen = false;
    FFetchError.clear();
    try {
        const isc_db_handle db = FbAttachment(FConnection());
        FTransaction = std::make_unique<TFbTransaction>(db);
        if (!FTransaction->start(FFilter.readTpb())) throw std::runtime_error(FTransaction->error().text.toStdString());
        QString sql, error;
        if (!PrepareListQuery(*FTransaction, FFilter, FSortColumn, FSortAscending, /*preview=*/true, &sql, &FCandidates, &error,
                              TListWanted::FirstScreen, &FFound))
            throw std::runtime_error(error.toStdString());
        FCursor = std::make_unique<TFbStatement>(db);
        if (!FCursor->prepare(*FTransaction, sql) || !FCursor->execute(*FTransaction, FFilter.params))
            throw std::runtime_error(FCursor->error().text.toStdString());
        FOpen = true;
        FAtEnd = false;
        FRows = readBatch(kBatch);
        if (!FFetchError.isEmpty()) throw std::runtime_error(FFetchError.toStdString());
    } catch (...) {
        endCursor();
        FRows.clear();
        FOpen = false;
        FAtEnd = true;
        endResetModel();
        FCurrent = -1;
        throw;
    }
    endResetModel();
    FCurrent = FRows.empty() ? -1 : 0;
    emit currentRowChanged(FCurrent);
}

void TStoredListModel::endCursor()
{
    // The statement goes before the transaction it was run in.
    FCursor.reset();
    if (FTransaction) FTransaction->commit();  // read only: nothing to keep, only to end
    FTransaction.reset();
}

void TStoredListModel::dropCursor()
{
    // FRows and FOpen are left alone, so the rows already read stay visible and current() still
    // works, but no more can be fetched.
    endCursor();
    FAtEnd = true;
}

bool TStoredListModel::holdsTransaction() const
{
    return FTransaction && FTransaction->active();
}

std::vector<TStoredRow> TStoredListModel::readBatch(int count)
{
    std::vector<TStoredRow> rows;
    int got = 0;
    const bool walk = FCandidates == TCandidateUse::FoundWalk;
    while (got < count && FCursor && FCursor->fetch()) {
        if (walk && !std::binary_search(FFound.begin(), FFound.end(), FCursor->value(ListColumnCount).toLongLong())) continue;
        rows.push_back(ReadStoredRow(*FCursor, kBodyPreview));
        ++got;
    }
    if (got < count) {
        if (FCursor && FCursor->error().isSet()) FFetchError = FCursor->error().text;
        // Every row is read: the transaction ends here, not when the list closes.
        FAtEnd = true;
        endCursor();
    }
    return rows;
}

void TStoredListModel::open()
{
    runStatement();
}

void TStoredListModel::close()
{
    beginResetModel();
    endCursor();
    FRows.clear();
    FOpen = false;
    FAtEnd = true;
    endResetModel();
    FCurrent = -1;
}

void TStoredListModel::reload()
{
    // If open throws, the list stays closed and empty.
    close();
    open();
}

void TStoredListModel::setFilter(const TListFilter& filter)
{
    FFilter = filter;
    // On a closed list the filter is only stored, and the next open uses it.
    if (FOpen) runStatement();
}

void TStoredListModel::clearFilter()
{
    FFilter = {};
    if (FOpen) runStatement();
}

bool TStoredListModel::setSort(int column, bool ascending)
{
    // A refused column leaves the present order as it was.
    if (!ListColumnSortable(column)) return false;
    FSortColumn = column;
    FSortAscending = ascending;
    if (FOpen) runStatement();
    return true;
}

void TStoredListModel::clearSort()
{
    FSortColumn = -1;
    if (FOpen) runStatement();
}

void TStoredListModel::setCurrentRow(int row)
{
    // Setting the row that is already current sends no signal, so a view and a listener that set
    // each other's row do not loop.
    if (row < 0 || row >= static_cast<int>(FRows.size()) || row == FCurrent) return;
    FCurrent = row;
    emit currentRowChanged(FCurrent);
}

const TStoredRow& TStoredListModel::current() const
{
    // The returned reference points into FRows, so it holds only until the next fetch, run or
    // close; adding rows can move them all.
    if (!FOpen || FCurrent < 0 || FCurrent >= static_cast<int>(FRows.size()))
        throw std::runtime_error("no current row");
    return FRows[static_cast<size_t>(FCurrent)];
}

int TStoredListModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gets 0.
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TStoredListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ListColumnCount;
}

QVariant TStoredListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(FRows.size())) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const TStoredRow& r = FRows[static_cast<size_t>(index.row())];
    switch (index.column()) {
    case ColMessageId: return r.MessageId;
    case ColMessageDate: return StoreDateText(r.MessageDate);
    case ColAccountKey: return r.AccountKey;
    case ColSenderName: return r.SenderName;
    case ColSenderAddress: return r.SenderAddress;
    case ColRecieveName: return r.RecieveName;
    case ColRecieveAddress: return r.RecieveAddress;
    case ColMessageSubject: return r.MessageSubject;
    case ColMessageFileName: return r.MessageFileName;
    case ColMailBody: {
        // One line of the body is what fits in a cell.
        const qsizetype eol = r.MailBody.indexOf(QLatin1Char('\n'));
        // For "Hello\r\nBye" the break is at 6; left(6) keeps the carriage return and trimmed()
        // removes it, giving "Hello".
        return eol < 0 ? r.MailBody : r.MailBody.left(eol).trimmed();
    }
    default: return {};
    }
}

QVariant TStoredListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    // A title that is not set or is empty falls back to the field name.
    if (orientation == Qt::Horizontal && section >= 0 && section < ListColumnCount)
        return section < FTitles.size() && !FTitles.at(section).isEmpty() ? FTitles.at(section) : ListFieldNames().at(section);
    // An empty text keeps the view from showing row numbers.
    if (orientation == Qt::Vertical) return QString();
    return {};
}

bool TStoredListModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && FOpen && !FAtEnd;
}

void TStoredListModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent)) return;
    // Read before beginInsertRows, which has to be told the exact range; an empty batch must not
    // announce an insertion.
    std::vector<TStoredRow> added = readBatch(kBatch);
    if (added.empty()) return;
    const int before = static_cast<int>(FRows.size());
    // The last index is inclusive: 50 rows added to 100 are announced as 100 to 149.
    beginInsertRows({}, before, before + static_cast<int>(added.size()) - 1);
    for (auto& r : added) FRows.push_back(std::move(r));
    endInsertRows();
}

bool TStoredListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ListColumnCount) return false;
    Q_UNUSED(role);
    while (FTitles.size() < ListColumnCount) FTitles << QString();
    // The list has been filled up with empty titles by now, so each valid section has a place,
    // whatever the order in which titles are set.
    FTitles[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}
