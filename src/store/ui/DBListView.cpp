/*
 * Shows the stored messages in a grid and turns what the user does there into sort calls on the
 * list model and signals for the owner. The grid's current row drives the model's current row, and
 * a model reset sends the grid back to the first row. Column layout travels both ways between the
 * header and the settings array, matched by field name. The widget neither docks nor floats
 * itself: it only asks for that and reports its size and activation while floating.
 */
#include "store/ui/DBListView.h"

#include "store/StoredListModel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QResizeEvent>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

bool NextSortAscending(int& srtcnum)
{
    // With the counter at 1 the click sorts ascending and leaves 2, so the next click sorts
    // descending. Testing against 0 rather than 1 also holds for a negative odd counter, whose
    // remainder is -1.
    const bool ascending = (srtcnum % 2) != 0;
    ++srtcnum;
    return ascending;
}

// The counter is held by reference and the list by plain pointer, so both must outlive the form's
// use of them.
TDBListFrm::TDBListFrm(TStoredListModel* list, int& srtcnum, QWidget* parent)
    : QWidget(parent), FList(list), FSrtcnum(srtcnum)
{
    setWindowTitle(QStringLiteral("DB List View"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addStretch();
    FloatButton = new QToolButton(this);
    FloatButton->setObjectName(QStringLiteral("FloatButton"));
    FloatButton->setText(QStringLiteral("切り離す"));
    FloatButton->setToolTip(QStringLiteral("一覧を別ウィンドウで表示します(閉じると元のページに戻ります)"));
    FloatButton->setAutoRaise(true);
    bar->addWidget(FloatButton);
    layout->addLayout(bar);
    connect(FloatButton, &QToolButton::clicked, this, [this] { emit floatRequested(); });
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // Setting the model gives the view a new selection model, so this must come before the
    // connection to selectionModel() below. It also lets the view handle a model reset before the
    // handler below picks a row.
    DBGrid1->setModel(list);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows for an mbox export; the current row stays the one shown.
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setSectionsMovable(true);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    layout->addWidget(DBGrid1);

    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // The order stays and the counter with it, as if nothing was clicked.
        if (!ListColumnSortable(column)) {
            emit statusMessage(kBodyNotSortedText);
            return;
        }
        const bool ascending = NextSortAscending(FSrtcnum);
        FList->setSort(column, ascending);
        // Drops the highlighted rows but not the current index, which is kept apart from the
        // selection.
        DBGrid1->clearSelection();
    });
    // The grid's cursor is the dataset's current row.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) FList->setCurrentRow(current.row());
            });
    connect(list, &QAbstractItemModel::modelReset, this, [this] {
        // Picks the column shown leftmost, which need not be logical column 0 once columns have
        // been moved. Setting the index also moves the dataset to row 0 through the handler above.
        if (FList->rowCount() > 0) DBGrid1->setCurrentIndex(FList->index(0, DBGrid1->horizontalHeader()->logicalIndex(0)));
    });
    connect(DBGrid1, &QTableView::clicked, this, [this] { emit cellClicked(); });
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { emit rowDoubleClicked(); });
}

// Array position i is the place on screen, while widths and visibility go by logical column.
// Filling places from the left means that, with all names known and distinct, each move shifts
// only columns not yet placed.
void TDBListFrm::applyColumns(const std::array<TGridColumn, 10>& columns)
{
    QHeaderView* header = DBGrid1->horizontalHeader();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const int logical = ListFieldIndex(columns[static_cast<size_t>(i)].FieldName);
        if (logical < 0) continue;
        FList->setHeaderData(logical, Qt::Horizontal, columns[static_cast<size_t>(i)].Title);
        header->moveSection(header->visualIndex(logical), i);
        DBGrid1->setColumnWidth(logical, columns[static_cast<size_t>(i)].Width);
        DBGrid1->setColumnHidden(logical, !columns[static_cast<size_t>(i)].Visible);
    }
}

void TDBListFrm::collectColumns(std::array<TGridColumn, 10>& columns) const
{
    // A hidden column has no width on screen: it keeps the one it was
    // given, looked up by field since the user may have moved the columns.
    const std::array<TGridColumn, 10> before = columns;
    QHeaderView* header = DBGrid1->horizontalHeader();
    // Walks the columns in screen order, hidden ones included, so the array index becomes the
    // position applyColumns restores. ListColumnCount must not exceed the array's 10 entries.
    for (int visual = 0; visual < ListColumnCount; ++visual) {
        const int logical = header->logicalIndex(visual);
        TGridColumn& c = columns[static_cast<size_t>(visual)];
        c.FieldName = ListFieldNames().at(logical);
        c.Title = FList->headerData(logical, Qt::Horizontal).toString();
        c.Visible = !DBGrid1->isColumnHidden(logical);
        if (c.Visible) {
            c.Width = DBGrid1->columnWidth(logical);
            continue;
        }
        // A hidden column dragged from place 2 to place 5 takes its width from old entry 2, not
        // from entry 5.
        for (const TGridColumn& old : before)
            if (ListFieldIndex(old.FieldName) == logical) c.Width = old.Width;
    }
}

void TDBListFrm::setGridFontSize(int points)
{
    QFont f = DBGrid1->font();
    // Zero or less keeps the current size, as Qt accepts only point sizes above zero.
    if (points > 0) f.setPointSize(points);
    DBGrid1->setFont(f);
}

void TDBListFrm::closeEvent(QCloseEvent* event)
{
    // The window is never destroyed by its close button: the main window
    // docks it back or hides it.
    event->ignore();
    emit closeRequested();
}

void TDBListFrm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (StartDocNum != 0) emit floatingResized(event->size());
}

void TDBListFrm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) FloatButton->setVisible(!isWindow());
    // A docked page also gets this event when the main window gains or loses activation, hence the
    // isWindow() test.
    if (event->type() == QEvent::ActivationChange && isWindow()) emit floatingActivationChanged(isActiveWindow());
}
