#pragma once
// FDTbl1: the stored-message list over MAIL_VIEW. Rows are fetched from an
// open cursor as the grid asks for them, so the first screen costs the same
// whether ten or a million messages are stored; the body column keeps only
// the start of each body. The cursor reads in a read-only, read-committed
// transaction of its own, which holds back no other client's garbage
// collection and is committed as soon as the last row is fetched (or the
// list closes); it never shares a transaction with registration or delete.
#include <QAbstractTableModel>
#include <QDateTime>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

class QSqlDatabase;
class TFbStatement;
class TFbTransaction;

// The ten columns of MAIL_VIEW, in grid order.
enum TListColumn {
    ColMessageId = 0, ColMessageDate, ColAccountKey, ColSenderName, ColSenderAddress,
    ColRecieveName, ColRecieveAddress, ColMessageSubject, ColMessageFileName, ColMailBody,
    ListColumnCount
};
const QStringList& ListFieldNames();
int ListFieldIndex(const QString& fieldName);  // -1 when unknown; case ignored

// A filter: a condition of fixed text with named parameters (":FromDate"),
// and the values to bind. Values never become part of the text.
struct TListFilter {
    QString condition;
    QVariantMap params;
    // The body keywords the condition holds, for the body index to narrow
    // the rows the condition is tested on (it never decides a row).
    QStringList bodyLines;
    bool bodyAll = false;
    // The condition without its body-keyword part: what is left to test
    // once the body index has found the bodies that match.
    QString besideBody;
    // Whether the condition tests body text (with the keywords above, or
    // by a reader that left them out to have every body read).
    bool testsBodies = false;
    bool isEmpty() const { return condition.trimmed().isEmpty(); }
    // The transaction a list of this filter is read in: a body search reads
    // the index and then the rows, so it needs one view of both; any other
    // list reads committed rows and holds nothing back.
    QByteArray readTpb() const;
};

struct TStoredRow {
    QString MessageId;
    QDateTime MessageDate;  // the stored wall-clock time, in UTC spec
    QString AccountKey, SenderName, SenderAddress, RecieveName, RecieveAddress, MessageSubject;
    QString MessageFileName;
    QString MailBody;  // the start of the body only
};

// One row of a select of the ten columns in grid order; bodyChars >= 0
// keeps only the start of the body.
TStoredRow ReadStoredRow(const TFbStatement& q, int bodyChars = -1);

// How a list statement uses the body index's candidates, the body numbers
// its transaction has put in BODY_HIT.
enum class TCandidateUse {
    None,    // every row is tested
    Lead,    // only the candidates are read, then sorted (few of them)
    Filter,  // the list is walked in its order, passing over non-candidates
    // The candidates are the bodies that match: the same two ways, and no
    // body is read.
    FoundLead,
    FoundFilter,
    // Found in a good share of the store: the list is walked in its order
    // and the list itself passes over the rows whose body number was not
    // found (handing that many numbers to the engine would take longer
    // than the walk needs for a screen of rows).
    FoundWalk,
    // No body text tested, and the condition holds for no more than
    // kLeadingCandidates rows: they are found by reading the table
    // through and then sorted, where a walk in the list's order would meet
    // every stored row before the list could end.
    FewRows,
};
// Whether the body index chose the rows a use reads.
inline bool NarrowedByBodyIndex(TCandidateUse use) { return use != TCandidateUse::None && use != TCandidateUse::FewRows; }

// The select of the ten columns on MAIL_VIEW under a filter, newest first
// unless a sort column is given. With preview, the body column is the start
// of the body kept on the index row, so no body blob is read.
// readerSorts (candidates that lead a join only): no ORDER BY, and the
// body number and the time's tenths of a millisecond follow the ten
// columns, for SortNewestFirst.
QString ListStatement(const TListFilter& filter, int sortColumn = -1, bool ascending = false, bool preview = false,
                      TCandidateUse candidates = TCandidateUse::None, bool readerSorts = false);
// Whether the candidates lead the statement's join.
inline bool CandidatesLead(TCandidateUse use) { return use == TCandidateUse::Lead || use == TCandidateUse::FoundLead; }

// Whether filter's condition holds for no more than most rows, in tr: a read
// through the table that stops at the one after.
bool ConditionHoldsForFewRows(TFbTransaction& tr, const TListFilter& filter, qint64 most, bool* few, QString* error);

// Whether the list sorts on a column: every one but the body, which has no
// index to walk and would have to be read whole for every stored message.
bool ListColumnSortable(int column);
// What a click on the body's title says instead of sorting.
inline const QString kBodyNotSortedText =
    QStringLiteral("ボディでは並べ替えできません(本文は長いため並べ替えの対象外です)。並び順はそのままです");

// "yyyy/mm/dd hh:nn:ss", as the list and quillbox-cli show a date.
QString StoreDateText(const QDateTime& dt);

class TStoredListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // connection() gives the open connection (opening it first when closed)
    // or throws std::runtime_error with the reason.
    explicit TStoredListModel(std::function<QSqlDatabase()> connection, QObject* parent = nullptr);
    ~TStoredListModel() override;

    // Opens the list on the current filter and sort; throws std::runtime_error
    // when the statement fails (no connection, database gone).
    void open();
    void close();
    bool isOpen() const { return FOpen; }
    // Closes and opens again; the filter and sort stay.
    void reload();
    // Lets the cursor go without touching the rows already fetched (the
    // connection is about to be made again); the list reads no further.
    void dropCursor();
    // Why the cursor stopped before the end of the rows; empty when it did not.
    QString fetchError() const { return FFetchError; }
    // Whether a transaction of the list is open (rows remain to be fetched).
    bool holdsTransaction() const;

    void setFilter(const TListFilter& filter);  // takes effect on the next open, or at once when open
    void clearFilter();
    bool hasFilter() const { return !FFilter.isEmpty(); }
    const TListFilter& filter() const { return FFilter; }

    // Sort by a field (case ignored for text); reruns the statement when open.
    // False, with nothing changed, for a column the list does not sort on.
    bool setSort(int column, bool ascending);
    void clearSort();
    int sortColumn() const { return FSortColumn; }
    bool sortAscending() const { return FSortAscending; }

    // The current row, as the grid's cursor; -1 when the list is empty or closed.
    int currentRow() const { return FCurrent; }
    void setCurrentRow(int row);
    // The current row's values; throws std::runtime_error when there is none.
    const TStoredRow& current() const;
    bool isEmpty() const { return FRows.empty(); }
    const TStoredRow& rowAt(int row) const { return FRows.at(static_cast<size_t>(row)); }
    int fetchedRows() const { return static_cast<int>(FRows.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Column titles as the grid shows them (the field names until set).
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

    // The statement text the list runs (for tests of the plan and the filter).
    QString statementText() const;
    // Whether the body index narrowed the rows of the last opening.
    bool narrowedByBodyIndex() const { return NarrowedByBodyIndex(FCandidates); }
    TCandidateUse candidateUse() const { return FCandidates; }

    static constexpr int kBatch = 200;
    static constexpr int kBodyPreview = 200;

signals:
    // The data-change event of the list: opening, moving, sorting,
    // filtering and reloading all end here.
    void currentRowChanged(int row);

private:
    void runStatement();
    std::vector<TStoredRow> readBatch(int count);
    void endCursor();

    std::function<QSqlDatabase()> FConnection;
    // The statement is released before the transaction it reads in.
    std::unique_ptr<TFbTransaction> FTransaction;
    std::unique_ptr<TFbStatement> FCursor;
    QString FFetchError;
    std::vector<TStoredRow> FRows;
    bool FOpen = false;
    bool FAtEnd = true;
    TCandidateUse FCandidates = TCandidateUse::None;
    std::vector<qint64> FFound;  // FoundWalk: the bodies found, ascending
    int FCurrent = -1;
    TListFilter FFilter;
    int FSortColumn = -1;
    bool FSortAscending = false;
    QStringList FTitles;
};
