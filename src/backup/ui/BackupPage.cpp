/*
 * Puts together the backup mode's page and runs its copies: a folder browser, the naming and
 * destination controls, and the lists of names before and after a copy. FCurrent drives the
 * browser; setCurrentFolder() changes it and refills the path box and the file list. Chosen files
 * enter BeforeList, RunCopy() plans them on the page's thread, a worker copies them, and queued
 * calls bring the results back until CopyFinished() drops FRun. FWorker is set from RunCopy()
 * until then and locks out a second run. ApplySettings() loads the controls, Start() opens the
 * first folder and CollectSettings() writes the page's state back.
 */
#include "backup/ui/BackupPage.h"

#include "backup/BackupSelection.h"
#include "core/Dialogs.h"
#include "core/SettingsFields.h"
#include "core/WorkingFolders.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>

// The file list's model: the folder's entries, less those the mask keeps
// out, or none at all while the list is closed. Only the current folder's
// entries are filtered; its ancestors must stay for the view's root.
class TMaskedFileModel : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // ReadFolder() gives the proxy nothing but a QFileSystemModel, which is what makes this
    // unchecked cast valid.
    QFileSystemModel* files() const { return static_cast<QFileSystemModel*>(sourceModel()); }

    // The conditions change together so that the rows are filtered again once. The folder is
    // compared as text with QFileSystemModel::filePath(), so it has to be an absolute, cleaned
    // path, as setCurrentFolder() makes it.
    void fill(const QString& folder, bool shown, bool masked, const QStringList& mask)
    {
        FFolder = folder;
        FShown = shown;
        FMasked = masked;
        FMask = mask;
        invalidateFilter();
    }
    bool shown() const { return FShown; }

protected:
    // Folders first, then by name, letter case aside: the model's own sort
    // comes later than its rows, and a selection must not see them unsorted.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        const bool leftDir = files()->isDir(left), rightDir = files()->isDir(right);
        // When just one of the two is a folder, it is the smaller one and comes first.
        if (leftDir != rightDir) return leftDir;
        const QString a = files()->fileName(left), b = files()->fileName(right);
        const int folded = a.compare(b, Qt::CaseInsensitive);
        // Names that differ in letter case alone fall back to the exact comparison, which gives
        // them a fixed order: "A.txt" comes before "a.txt".
        return folded != 0 ? folded < 0 : a < b;
    }
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        if (files()->filePath(parent) != FFolder) return true;
        if (!FShown) return false;
        const QModelIndex index = files()->index(row, 0, parent);
        // The mask applies to files; folders stay in the list so that they can still be opened by
        // a double-click.
        if (!FMasked || files()->isDir(index)) return true;
        return MaskMatches(files()->fileName(index), FMask);
    }

private:
    QString FFolder;
    bool FShown = false;
    bool FMasked = false;
    QStringList FMask;
};

namespace {
// Indexed by the view style that setViewStyle() takes: 2 is the list, 3 the details view.
const char* const kViewHints[4] = {"アイコン表示", "小アイコン表示", "一覧表示", "詳細表示"};
// Indexed by the button id in RGroup4, which is also the value of FDelimiterInUse and of the
// stored setting.
const char* const kDelimiterCaptions[4] = {"アンダーバー", "ハイフン", "スペース", "無し"};

// An empty or missing desktop path is no folder, so both cases end in the home folder.
QString DesktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

QStringList Items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}
} // namespace

TBackupPage::TBackupPage(TSettingsFields& settings, Dialogs& dialogs, const TBackupWiring& wiring, QWidget* parent)
    : QWidget(parent), FSettings(settings), FDialogs(dialogs), FWiring(wiring)
{
    setObjectName("BackupPage");
    // The order of the three builders matters: UpdateSelectionCommands() reads AfterList, and
    // eventFilter() reads TagBox for whatever object it watches, so the lists and the controls
    // exist before the browser's widgets are watched.
    BuildLists();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // The controls scroll when the page is lower than they need: the page
    // asks the window for no height of its own, so showing it never makes
    // the window grow.
    FLeftPanel = new QScrollArea(this);
    FLeftPanel->setObjectName("BackupLeftPanel");
    FLeftPanel->setWidgetResizable(true);
    FLeftPanel->setFrameShape(QFrame::NoFrame);
    FLeftPanel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* controls = new QWidget(FLeftPanel);
    BuildControls(controls);
    FLeftPanel->setWidget(controls);
    // The horizontal scroll bar is off, so the panel must be wide enough for the controls plus a
    // vertical scroll bar, or their right edge would be cut off.
    FLeftPanel->setMinimumWidth(controls->sizeHint().width() + FLeftPanel->verticalScrollBar()->sizeHint().width());
    auto* browser = new QWidget(this);
    BuildBrowser(browser);
    layout->addWidget(FLeftPanel);
    layout->addWidget(browser, 1);
    // Watched last, because a resize leads to PlaceMaskBox(), which needs the mask box and its
    // spacer.
    FLeftPanel->viewport()->installEventFilter(this);
    UpdateSelectionCommands();
}

TBackupPage::~TBackupPage()
{
    // The worker uses FRun and posts to this object, so the page waits for it before either goes
    // away. Calls still queued for the page are dropped by Qt along with it. Without a run
    // StopCopy() returns at once and the null pointer is harmless to delete.
    StopCopy();
    if (FWorker) FWorker->wait();
    delete FWorker;
}

void TBackupPage::Status(int panel, const QString& text)
{
    if (FWiring.setStatus) FWiring.setStatus(panel, text);
}

// ---------------------------------------------------------------- the lists

void TBackupPage::BuildLists()
{
    // Made without a parent and not put in this page's layout; as usual in Qt, it belongs to the
    // parent it is given later.
    FFileLists = new QWidget;
    FFileLists->setObjectName("Panel15");
    auto* layout = new QHBoxLayout(FFileLists);
    // Stores the new list through the pointer and returns the column's layout, so that the caller
    // can add the buttons below the first list.
    auto column = [&](const QString& caption, QListWidget** list, const char* name) {
        auto* box = new QVBoxLayout;
        box->addWidget(new QLabel(caption));
        *list = new QListWidget;
        (*list)->setObjectName(name);
        (*list)->setSelectionMode(QAbstractItemView::ExtendedSelection);
        box->addWidget(*list, 1);
        layout->addLayout(box, 1);
        return box;
    };
    QVBoxLayout* beforeBox = column(QStringLiteral("【処理前ファイル・リスト】"), &BeforeList, "BeforeList");
    auto* buttons = new QHBoxLayout;
    DelButton = new QPushButton(QStringLiteral("Del"));
    ClearButton = new QPushButton(QStringLiteral("Clear"));
    buttons->addWidget(DelButton);
    buttons->addWidget(ClearButton);
    buttons->addStretch();
    beforeBox->addLayout(buttons);
    column(QStringLiteral("【処理後ファイル・リスト】"), &AfterList, "AfterList");
    connect(DelButton, &QPushButton::clicked, this, &TBackupPage::DeleteSelected);
    connect(ClearButton, &QPushButton::clicked, this, &TBackupPage::ClearBefore);

    auto* popup = new QMenu(BeforeList);
    CutAction = popup->addAction(QStringLiteral("切り取り(&T)"));
    CutAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    popup->addSeparator();
    DeleteAllAction = popup->addAction(QStringLiteral("すべてを削除(&A)"));
    DeleteAllAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    // With the widget context the keys act while BeforeList has the focus; elsewhere on the page
    // Ctrl+X and Ctrl+A keep their usual meaning in the text boxes.
    for (QAction* a : {CutAction, DeleteAllAction}) a->setShortcutContext(Qt::WidgetShortcut);
    // The list must own up to the actions itself, or their shortcuts would not work there while
    // the menu is closed.
    BeforeList->addActions({CutAction, DeleteAllAction});
    connect(CutAction, &QAction::triggered, this, [this] {
        for (QListWidgetItem* item : BeforeList->selectedItems()) delete item;
    });
    connect(DeleteAllAction, &QAction::triggered, this, &TBackupPage::ClearBefore);
    BeforeList->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the position relative to its viewport, so it is mapped from there and
    // not from the list.
    connect(BeforeList, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& at) { popup->popup(BeforeList->viewport()->mapToGlobal(at)); });
}

QStringList TBackupPage::beforeNames() const { return Items(BeforeList); }
QStringList TBackupPage::afterNames() const { return Items(AfterList); }

// Replaces the names but leaves BackupButton as it is; setting that is up to the caller.
void TBackupPage::SetBeforeNames(const QStringList& names)
{
    BeforeList->clear();
    BeforeList->addItems(names);
}

void TBackupPage::DeleteSelected()
{
    // Deleting an item also takes it out of the list. selectedItems() returns a list of its own,
    // so the loop is not upset by this.
    for (QListWidgetItem* item : BeforeList->selectedItems()) delete item;
    if (BeforeList->count() == 0) BackupButton->setEnabled(false);
}

void TBackupPage::ClearBefore()
{
    BackupButton->setEnabled(false);
    BeforeList->clear();
}

// -------------------------------------------------------------- the browser

void TBackupPage::BuildBrowser(QWidget* host)
{
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(host);
    bar->setObjectName("BrowserBar");
    auto button = [&](const char* name, const QString& hint, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(bar);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(icon));
        bar->addWidget(b);
        return b;
    };
    BrowseButton = button("BrowseButton", QStringLiteral("フォルダーの参照"), QStyle::SP_DirOpenIcon);
    HomeButton = button("HomeButton", QStringLiteral("ホームフォルダーに設定します"), QStyle::SP_DirHomeIcon);
    TreeButton = button("TreeButton", QStringLiteral("フォルダー・ツリー表示"), QStyle::SP_DirLinkIcon);
    TreeButton->setCheckable(true);
    UpButton = button("UpButton", QStringLiteral("上の階層へ"), QStyle::SP_FileDialogToParent);
    bar->addSeparator();
    const QStyle::StandardPixmap viewIcons[4] = {QStyle::SP_FileDialogContentsView, QStyle::SP_FileDialogInfoView,
                                                 QStyle::SP_FileDialogListView, QStyle::SP_FileDialogDetailedView};
    for (int i = 0; i < 4; ++i) {
        // The temporary Latin-1 name lives until the whole call has ended, and by then
        // setObjectName() has made its own string of it.
        ViewButtons[i] = button(QStringLiteral("ViewButton%1").arg(i).toLatin1().constData(),
                                QString::fromUtf8(kViewHints[i]), viewIcons[i]);
        ViewButtons[i]->setCheckable(true);
        // Auto-exclusive buttons with the same parent form one group. TreeButton is on the same
        // bar but lacks the flag, so it is checked independently of the four.
        ViewButtons[i]->setAutoExclusive(true);
        connect(ViewButtons[i], &QToolButton::clicked, this, [this, i] { setViewStyle(i); });
    }
    bar->addSeparator();
    ListOnOffButton = new QToolButton(bar);
    ListOnOffButton->setObjectName("ListOnOffButton");
    // As its default action, ListOnOff lends the button its icon and tool tip, so
    // UpdateSelectionCommands() has to change the action alone.
    if (FWiring.ListOnOff) ListOnOffButton->setDefaultAction(FWiring.ListOnOff);
    bar->addWidget(ListOnOffButton);
    layout->addWidget(bar);

    PathBox = new QComboBox(host);
    PathBox->setObjectName("PathBox");
    PathBox->installEventFilter(this);
    layout->addWidget(PathBox);

    FBrowserSplitter = new QSplitter(Qt::Horizontal, host);
    FBrowserSplitter->setObjectName("BrowserSplitter");
    FBrowserSplitter->setHandleWidth(4);
    FTreeModel = new QFileSystemModel(this);
    FTreeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    FTreeModel->setOption(QFileSystemModel::DontWatchForChanges);
    FolderTree = new QTreeView(FBrowserSplitter);
    FolderTree->setObjectName("FolderTree");
    FolderTree->setModel(FTreeModel);
    for (int c = 1; c < FTreeModel->columnCount(); ++c) FolderTree->hideColumn(c);
    FolderTree->setHeaderHidden(true);
    FolderTree->viewport()->installEventFilter(this);

    // The file list does not follow the disk by itself (its refresh is off):
    // the folder is read when it is opened, by ListOnOff and after a copy.
    FFiles = new TMaskedFileModel(this);
    // QFileSystemModel reads a folder in the background and adds rows later; dynamic sorting puts
    // these in the order of lessThan() as they come.
    FFiles->setDynamicSortFilter(true);
    FFiles->sort(0, Qt::AscendingOrder);
    // FCurrent is still empty, so this makes a model without reading a folder; the views below
    // then get a proxy that already has its source.
    ReadFolder();
    FFileViews = new QStackedWidget(FBrowserSplitter);
    FileIcons = new QListView(FFileViews);
    FileIcons->setObjectName("FileIcons");
    FileDetails = new QTreeView(FFileViews);
    FileDetails->setObjectName("FileDetails");
    FileDetails->setRootIsDecorated(false);
    FileDetails->setItemsExpandable(false);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(FileIcons), static_cast<QAbstractItemView*>(FileDetails)}) {
        view->setModel(FFiles);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->installEventFilter(this);
        FFileViews->addWidget(view);
        // A folder is opened; a file is chosen as with FileSetS, provided that action is enabled.
        // A double-click can therefore not add names during a run or while AfterList still holds
        // the last one's.
        connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
            // The views' indexes belong to the proxy and must be mapped before the file model can
            // read them.
            const QString path = FFileModel->filePath(FFiles->mapToSource(index));
            if (QFileInfo(path).isDir()) setCurrentFolder(path);
            else if (FWiring.FileSetS && FWiring.FileSetS->isEnabled()) FileSetS(true);
        });
        connect(view, &QAbstractItemView::clicked, this, [this] { UpdateUpButton(); });
    }
    // One selection serves both views, so it survives a change of view style and
    // selectedFilePath() needs to ask only FileIcons. Views can share a selection only when they
    // show the same model, hence after the loop.
    FileDetails->setSelectionModel(FileIcons->selectionModel());
    connect(FileIcons->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TBackupPage::UpdateSelectionCommands);
    // Rows arrive after the folder was opened, so the commands' state is worked out again whenever
    // some come or go; right after FillFileList() the folder may still look empty.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(FFiles, signal, this, &TBackupPage::UpdateSelectionCommands);
    connect(FFiles, &QAbstractItemModel::modelReset, this, &TBackupPage::UpdateSelectionCommands);
    connect(FFiles, &QAbstractItemModel::layoutChanged, this, &TBackupPage::UpdateSelectionCommands);
    FBrowserSplitter->addWidget(FolderTree);
    FBrowserSplitter->addWidget(FFileViews);
    // Index 1 is the file views: they take the extra width when the page grows, and the tree keeps
    // its own.
    FBrowserSplitter->setStretchFactor(1, 1);
    layout->addWidget(FBrowserSplitter, 1);

    connect(FolderTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                if (index.isValid()) setCurrentFolder(FTreeModel->filePath(index));
            });
    connect(PathBox, &QComboBox::activated, this, [this](int i) { setCurrentFolder(PathBox->itemData(i).toString()); });
    connect(BrowseButton, &QToolButton::clicked, this, &TBackupPage::Browse);
    connect(HomeButton, &QToolButton::clicked, this, &TBackupPage::MakeHome);
    connect(TreeButton, &QToolButton::clicked, this, &TBackupPage::ToggleTree);
    connect(UpButton, &QToolButton::clicked, this, &TBackupPage::GoUp);
}

// Worked out afresh at each call, because ReadFolder() replaces the model and with it every index.
// The filter lets the folder and its ancestors through, so the mapping finds it.
QModelIndex TBackupPage::currentFolderIndex() const
{
    return FFiles->mapFromSource(FFileModel->index(FCurrent));
}

void TBackupPage::setRootFolder(const QString& folder)
{
    // An empty path, a missing folder or a plain file all lead to DesktopFolder(), so the root is
    // a folder that can be shown.
    const QString root = QFileInfo(folder.trimmed()).isDir() ? QDir::cleanPath(QFileInfo(folder.trimmed()).absoluteFilePath())
                                                             : DesktopFolder();
    // FRoot is set before setCurrentFolder(), which compares with it to fill the path box and to
    // enable UpButton.
    FRoot = root;
    FTreeModel->setRootPath(root);
    FolderTree->setRootIndex(FTreeModel->index(root));
    // Tells Start() that a folder is open, so coming back to backup mode keeps the place where the
    // user was.
    FStarted = true;
    setCurrentFolder(root);
}

void TBackupPage::setCurrentFolder(const QString& folder)
{
    // A path that is no folder, perhaps deleted meanwhile, leaves the page where it is.
    if (!QFileInfo(folder).isDir()) return;
    // The widths are read before FillFileList() changes the model. At the first call FCurrent is
    // empty and there is nothing to read.
    if (FStarted && !FCurrent.isEmpty()) TakeColumnWidths();
    FCurrent = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QModelIndex treeIndex = FTreeModel->index(FCurrent);
    // Setting the tree's index fires currentChanged, which calls this method again for the same
    // folder; the inner call finds the index already current and goes no deeper. The root is left
    // out because the tree shows its children and has no row for it.
    if (treeIndex.isValid() && FolderTree->currentIndex() != treeIndex && FCurrent != FRoot) {
        FolderTree->setCurrentIndex(treeIndex);
        FolderTree->scrollTo(treeIndex);
    }
    FillPathBox();
    FillFileList(true);
    UpdateUpButton();
}

void TBackupPage::FillPathBox()
{
    // The chain from the root down to the current folder; a folder outside
    // the root shows its own chain up to the file system's top.
    QStringList chain;
    // With root /home/u, the folder /home/u/a/b gives /home/u, /home/u/a, /home/u/a/b. The folder
    // /mnt/x never meets that root and gives /, /mnt, /mnt/x; the isRoot() test ends the loop
    // there.
    for (QString f = FCurrent;; f = QFileInfo(f).path()) {
        chain.prepend(f);
        if (f == FRoot || QDir(f).isRoot()) break;
    }
    QSignalBlocker block(PathBox);
    PathBox->clear();
    // The path is stored as the item's data too, which is what the activated handler reads.
    for (const QString& f : chain) PathBox->addItem(style()->standardIcon(QStyle::SP_DirIcon), f, f);
    PathBox->setCurrentIndex(PathBox->count() - 1);
}

void TBackupPage::ReadFolder()
{
    // A model of its own keeps what it read once; a new one reads the
    // folder as it is now.
    QFileSystemModel* old = FFileModel;
    FFileModel = new QFileSystemModel(this);
    // Hidden and system entries are listed as well, so they can be chosen for a backup like the
    // others.
    FFileModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    FFileModel->setOption(QFileSystemModel::DontWatchForChanges);
    FFileModel->setReadOnly(true);
    // Sorted by name, folders first, as the model sorts itself.
    FFileModel->sort(0, Qt::AscendingOrder);
    // This starts the reading, which goes on in the background after the call returns.
    if (!FCurrent.isEmpty()) FFileModel->setRootPath(FCurrent);
    FFiles->setSourceModel(FFileModel);
    // The old model goes only after the proxy has let go of it and dropped its mapping to the old
    // rows.
    delete old;
}

// With fill the folder is read from the disk again; without it the model is kept and the filter
// hides the folder's rows.
void TBackupPage::FillFileList(bool fill)
{
    if (fill) ReadFolder();
    FFiles->fill(FCurrent, fill, MaskCheck->isChecked(), MaskBox->toPlainText().split(u'\n'));
    // Changing the source resets the proxy, and a reset view forgets its root. The root is set
    // again once the new filter is in place.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(FileIcons), static_cast<QAbstractItemView*>(FileDetails)})
        view->setRootIndex(currentFolderIndex());
    ApplyColumnWidths();
    UpdateSelectionCommands();
}

// Reads the proxy and not the disk, so the names come masked and in the order shown, folders
// included.
QStringList TBackupPage::shownNames() const
{
    QStringList names;
    const QModelIndex root = currentFolderIndex();
    for (int r = 0; r < FFiles->rowCount(root); ++r) names << FFiles->index(r, 0, root).data().toString();
    return names;
}

bool TBackupPage::fileListHasItems() const { return FFiles->shown() && FFiles->rowCount(currentFolderIndex()) > 0; }

// Finds only what has been read by now and passes the filter; for other names it returns false and
// leaves the selection alone.
bool TBackupPage::selectShown(const QString& name)
{
    const QModelIndex root = currentFolderIndex();
    for (int r = 0; r < FFiles->rowCount(root); ++r) {
        const QModelIndex index = FFiles->index(r, 0, root);
        if (index.data().toString() != name) continue;
        FileIcons->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        return true;
    }
    return false;
}

QString TBackupPage::selectedFilePath() const
{
    // The icon views select the name only, the details view whole rows.
    const QModelIndexList selected = FileIcons->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return {};
    // One row of the details view counts as several indexes, one for each column; they all lead to
    // the same file, so the first will do.
    return FFileModel->filePath(FFiles->mapToSource(selected.first()));
}

void TBackupPage::UpdateSelectionCommands()
{
    const bool items = fileListHasItems();
    // A run fills AfterList, so both commands stay off after it until Finish() has emptied that
    // list. FWorker covers the time before the first result arrives.
    const bool selectable = items && AfterList->count() == 0 && !FWorker;
    if (FWiring.FileSetA) FWiring.FileSetA->setEnabled(selectable);
    if (FWiring.FileSetS) FWiring.FileSetS->setEnabled(selectable);
    if (FWiring.ListOnOff) {
        // The tool tip names what the next click does, while the icon shows the present state.
        FWiring.ListOnOff->setToolTip(items ? QStringLiteral("フォルダーを閉じます") : QStringLiteral("フォルダーを開きます"));
        FWiring.ListOnOff->setIcon(style()->standardIcon(items ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
    }
}

void TBackupPage::UpdateUpButton()
{
    UpButton->setEnabled(!FCurrent.isEmpty() && FCurrent != FRoot);
}

void TBackupPage::GoUp()
{
    // An empty path box means that no folder has been opened yet.
    if (PathBox->currentIndex() < 0) return;
    if (FCurrent == FRoot) {
        UpdateUpButton();
        return;
    }
    // FCurrent is a cleaned path without a slash at its end, so path() gives the parent: /home/u/a
    // becomes /home/u.
    setCurrentFolder(QFileInfo(FCurrent).path());
}

void TBackupPage::MakeHome()
{
    if (PathBox->currentIndex() < 0) return;
    // The current folder becomes the root, and the setting takes FRoot, the path as
    // setRootFolder() settled it.
    setRootFolder(FCurrent);
    FSettings.Home_HolderPath = FRoot;
}

void TBackupPage::Browse()
{
    // Unlike MakeHome() this changes the root without storing it in the settings.
    const QString folder = FDialogs.chooseFolder(QStringLiteral("【フォルダーを選択します】"), FRoot);
    if (!folder.isEmpty()) setRootFolder(folder);
}

void TBackupPage::ToggleTree()
{
    if (FolderTree->isHidden()) {
        // Unless Home_ShowFlg is set, opening the tree also moves the root, and with it the file
        // list, to the desktop folder.
        if (!FSettings.Home_ShowFlg) setRootFolder(DesktopFolder());
        QList<int> sizes = FBrowserSplitter->sizes();
        // A tree that was dragged nearly shut would come back invisible, so it gets 100 pixels
        // taken from the file views: sizes of 4 and 600 become 100 and 500.
        if (FolderTree->width() < 10 && sizes.size() == 2) FBrowserSplitter->setSizes({100, qMax(1, sizes[1] - 100)});
        FolderTree->show();
        // The click has already toggled the checkable button; this ties its state to the tree
        // again, and CollectSettings() relies on the two agreeing.
        TreeButton->setChecked(true);
    } else {
        FolderTree->hide();
        TreeButton->setChecked(false);
    }
}

void TBackupPage::setViewStyle(int style)
{
    FViewStyle = qBound(0, style, 3);
    TakeColumnWidths();
    ViewButtons[FViewStyle]->setChecked(true);
    if (FViewStyle == 3) {
        FFileViews->setCurrentWidget(FileDetails);
    } else {
        FFileViews->setCurrentWidget(FileIcons);
        // Styles 0 and 1 fill rows from left to right; style 2 fills columns downwards and goes on
        // in the next column.
        FileIcons->setViewMode(FViewStyle == 2 ? QListView::ListMode : QListView::IconMode);
        FileIcons->setFlow(FViewStyle == 2 ? QListView::TopToBottom : QListView::LeftToRight);
        FileIcons->setWrapping(true);
        FileIcons->setResizeMode(QListView::Adjust);
        const int icon = FViewStyle == 0 ? 48 : 16;
        FileIcons->setIconSize(QSize(icon, icon));
        // Style 0 has cells of 96 × 80 for 48-pixel icons, style 1 has flat ones of 160 × 22 for
        // 16-pixel icons. The empty size for style 2 turns the grid off, so entries take the room
        // they need.
        FileIcons->setGridSize(FViewStyle == 0 ? QSize(96, 80) : FViewStyle == 1 ? QSize(160, 22) : QSize());
        FileIcons->setWordWrap(FViewStyle == 0);
    }
    ApplyColumnWidths();
}

void TBackupPage::ApplyColumnWidths()
{
    if (FViewStyle != 3) return;
    const int columns = FileDetails->header()->count();
    // A header with one or two columns, or with more than sColumnNum, does not match the stored
    // widths. TakeColumnWidths() makes the same test, so widths are written and read under the
    // same conditions.
    if (columns <= 2 || columns > FSettings.sColumnNum) return;
    for (int c = 0; c < columns && c < FSettings.sColumnWidth.size(); ++c)
        FileDetails->setColumnWidth(c, FSettings.sColumnWidth[c]);
}

void TBackupPage::TakeColumnWidths()
{
    // Before the first folder is opened the header holds its default widths, which must not
    // replace the stored ones.
    if (!FStarted || FViewStyle != 3) return;
    const int columns = FileDetails->header()->count();
    if (columns <= 2 || columns > FSettings.sColumnNum) return;
    for (int c = 0; c < columns && c < FSettings.sColumnWidth.size(); ++c)
        FSettings.sColumnWidth[c] = FileDetails->columnWidth(c);
}

// A list with rows is closed. A closed list, and also an open one without rows, is read again, so
// this serves as a refresh for an empty folder.
void TBackupPage::ListOnOff()
{
    FillFileList(!fileListHasItems());
}

// -------------------------------------------------------------- the controls

void TBackupPage::BuildControls(QWidget* host)
{
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    TagBox = new QComboBox(host);
    TagBox->setObjectName("TagBox");
    TagBox->setEditable(true);
    // The entries belong to Tags, which orders and limits them; the box must not add any by itself
    // on Enter.
    TagBox->setInsertPolicy(QComboBox::NoInsert);
    // Keys, double-clicks and focus changes reach the line edit inside the combo box and not the
    // box, so the filter sits there.
    TagBox->lineEdit()->installEventFilter(this);
    form->addRow(QStringLiteral("識別文字："), TagBox);
    layout->addLayout(form);
    ChkBx8 = new QCheckBox(QStringLiteral("ヘッダーに識別表示をつける"), host);
    ChkBx8->setObjectName("ChkBx8");
    ChkBx9 = new QCheckBox(QStringLiteral("フッターに日付をつける"), host);
    ChkBx9->setObjectName("ChkBx9");
    DatePicker = new QDateEdit(QDate::currentDate(), host);
    DatePicker->setObjectName("DatePicker");
    DatePicker->setDisplayFormat(QStringLiteral("yyyyMMdd"));
    DatePicker->setCalendarPopup(true);
    layout->addWidget(ChkBx8);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(ChkBx9);
    dateRow->addWidget(DatePicker);
    layout->addLayout(dateRow);
    auto* delimiters = new QGroupBox(QStringLiteral("区切り文字："), host);
    auto* delimiterLayout = new QHBoxLayout(delimiters);
    RGroup4 = new QButtonGroup(host);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(kDelimiterCaptions[i]), delimiters);
        b->setObjectName(QStringLiteral("RGroup4_%1").arg(i));
        RGroup4->addButton(b, i);
        delimiterLayout->addWidget(b);
    }
    layout->addWidget(delimiters);

    auto* destRow = new QHBoxLayout;
    destRow->addWidget(new QLabel(QStringLiteral("Backup先："), host));
    DestBox = new QLineEdit(host);
    DestBox->setObjectName("DestBox");
    DestButton = new QToolButton(host);
    DestButton->setObjectName("DestButton");
    DestButton->setText(QStringLiteral("・・・"));
    destRow->addWidget(DestBox, 1);
    destRow->addWidget(DestButton);
    layout->addLayout(destRow);

    auto* commandRow = new QHBoxLayout;
    FileSetAButton = new QPushButton(QStringLiteral("一括選択"), host);
    FileSetSButton = new QPushButton(QStringLiteral("個別選択"), host);
    BackupButton = new QPushButton(QStringLiteral("バックアップ実行"), host);
    BackupButton->setObjectName("BackupButton");
    StopButton = new QPushButton(QStringLiteral("中止"), host);
    StopButton->setObjectName("StopButton");
    StopButton->setToolTip(QStringLiteral("コピー中のファイルの後で止めます"));
    StopButton->setEnabled(false);
    FinishButton = new QPushButton(QStringLiteral("完了"), host);
    FinishButton->setObjectName("FinishButton");
    BackupButton->setEnabled(false);
    FinishButton->setEnabled(false);
    // Each button mirrors its action: a click triggers it, and a change of the action is copied to
    // the button. Code elsewhere therefore enables the actions only. A button whose action was not
    // wired is shown but does nothing.
    for (const auto& pair : {std::pair{FileSetAButton, FWiring.FileSetA}, std::pair{FileSetSButton, FWiring.FileSetS}}) {
        QPushButton* button = pair.first;  // plain variables: a lambda may capture them
        QAction* action = pair.second;
        commandRow->addWidget(button);
        if (!action) continue;
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        button->setEnabled(action->isEnabled());
        connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    }
    layout->addLayout(commandRow);
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(BackupButton);
    runRow->addWidget(StopButton);
    runRow->addWidget(FinishButton);
    layout->addLayout(runRow);

    auto* dbForm = new QFormLayout;
    HostBox = new QLineEdit(host);
    HostBox->setObjectName("HostBox");
    dbForm->addRow(QStringLiteral("Host名："), HostBox);
    auto* dbRow = new QHBoxLayout;
    DBFileBox = new QLineEdit(host);
    DBFileBox->setObjectName("DBFileBox");
    DBFileButton = new QToolButton(host);
    DBFileButton->setObjectName("DBFileButton");
    DBFileButton->setText(QStringLiteral("・・・"));
    dbRow->addWidget(DBFileBox, 1);
    dbRow->addWidget(DBFileButton);
    dbForm->addRow(QStringLiteral("DBファイル："), dbRow);
    layout->addLayout(dbForm);
    CheckButton = new QPushButton(QStringLiteral("接続check"), host);
    CheckButton->setObjectName("CheckButton");
    // The click handler calls checkConnection without testing it, so the button must stay off when
    // there is none.
    CheckButton->setEnabled(static_cast<bool>(FWiring.checkConnection));
    layout->addWidget(CheckButton);

    MaskCheck = new QCheckBox(QStringLiteral("File Mask 有効"), host);
    MaskCheck->setObjectName("MaskCheck");
    MaskBox = new QPlainTextEdit(host);
    MaskBox->setObjectName("MaskBox");
    // The box takes the height the controls leave and asks for none, so
    // showing or hiding it changes no size the panel's size depends on.
    MaskBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(MaskCheck);
    layout->addWidget(MaskBox, 1);
    // Takes the stretch of the mask box while that is hidden; otherwise the controls above would
    // spread over the free height.
    FMaskSpacer = new QWidget(host);
    FMaskSpacer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(FMaskSpacer, 1);

    connect(ChkBx8, &QCheckBox::toggled, this, [this] { ApplyNamingEnables(); });
    connect(ChkBx9, &QCheckBox::toggled, this, [this](bool on) {
        // The date goes back to today each time the footer is switched on, whatever was picked
        // before.
        if (on) DatePicker->setDate(QDate::currentDate());
        ApplyNamingEnables();
    });
    // idClicked comes from the user alone, so the setChecked() calls in DelimiterChosen() and
    // ApplySettings() do not lead back here.
    connect(RGroup4, &QButtonGroup::idClicked, this, &TBackupPage::DelimiterChosen);
    // The choice is remembered because entering an empty text deletes the entry chosen last.
    connect(TagBox, &QComboBox::activated, this, [this](int index) { Tags.choose(index); });
    connect(TagBox, &QComboBox::editTextChanged, this, [this](const QString& text) {
        const QString warning = TagWarning(text);
        if (!warning.isEmpty()) FDialogs.information(warning);
    });
    connect(DestBox, &QLineEdit::textEdited, this, [this](const QString& text) {
        // An emptied box leaves the stored folder as it was; RunCopy() looks at the box itself to
        // see that there is no destination. textEdited is sent for typing only, so setText()
        // elsewhere does not come through here.
        if (!text.isEmpty() && text != FSettings.Backup_HolderPath) FSettings.Backup_HolderPath = text;
    });
    connect(DestButton, &QToolButton::clicked, this, &TBackupPage::ChooseDestination);
    connect(DBFileButton, &QToolButton::clicked, this, &TBackupPage::ChooseDatabaseFile);
    connect(CheckButton, &QPushButton::clicked, this, [this] {
        // Off during the call, so that a second click cannot start another check should the first
        // one let events through.
        CheckButton->setEnabled(false);
        FWiring.checkConnection(HostBox->text(), DBFileBox->text());
        CheckButton->setEnabled(true);
    });
    connect(MaskBox, &QPlainTextEdit::textChanged, this, [this] {
        if (!MaskNeedsInput(MaskBox->toPlainText())) return;
        FDialogs.information(kMaskInputText);
        MaskBox->clear();
    });
    connect(BackupButton, &QPushButton::clicked, this, &TBackupPage::RunCopy);
    connect(StopButton, &QPushButton::clicked, this, &TBackupPage::StopCopy);
    connect(FinishButton, &QPushButton::clicked, this, &TBackupPage::Finish);
}

void TBackupPage::ApplyNamingEnables()
{
    // The tag goes with the header and the date with the footer, while the delimiter serves both:
    // with the footer alone, the date and the delimiter are enabled and the tag box is not.
    const TNamingEnables on = NamingEnables(ChkBx8->isChecked(), ChkBx9->isChecked());
    TagBox->setEnabled(on.tagBox);
    for (QAbstractButton* b : RGroup4->buttons()) b->setEnabled(on.delimiter);
    DatePicker->setEnabled(on.datePicker);
}

void TBackupPage::DelimiterChosen(int id)
{
    // The names in the "after" list were made with the delimiter in use.
    if (AfterList->count() > 0) {
        // The click has already moved the mark, so it is put back on the button that matches those
        // names.
        RGroup4->button(FDelimiterInUse)->setChecked(true);
        return;
    }
    FDelimiterInUse = id;
}

void TBackupPage::ShowTags(const QString& text)
{
    // Refilling the box would otherwise send editTextChanged and bring up the tag warning again
    // for a text the user has already seen it for.
    QSignalBlocker block(TagBox);
    TagBox->clear();
    TagBox->addItems(Tags.entries());
    // Adding entries to an empty combo box makes the first one current. This undoes that and
    // empties the text, so the wanted text has to be set after it.
    TagBox->setCurrentIndex(-1);
    TagBox->setEditText(text);
}

void TBackupPage::ChooseDestination()
{
    const QString folder = FDialogs.chooseFolder(QStringLiteral("【バックアップＤＢファイルを保存するフォルダーを選択します】"),
                                                 FSettings.Backup_HolderPath);
    if (folder.isEmpty()) return;
    FSettings.Backup_HolderPath = folder;
    // setText() sends no textEdited, which is why the setting is written here directly.
    DestBox->setText(folder);
}

void TBackupPage::ChooseDatabaseFile()
{
    int filter = 0;
    const QStringList files = FDialogs.openFiles(
        QStringLiteral("DBファイル"), QFileInfo(DBFileBox->text()).path(),
        {QStringLiteral("Firebird DBファイル (*.fdb)"), QStringLiteral("Interbase DBファイル (*.gdb)")}, &filter);
    if (files.isEmpty()) return;
    QString file = files.first();
    // A name without an extension gets one: "mail" becomes "mail.fdb", while "mail.gdb" stays as
    // it is.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".fdb");
    DBFileBox->setText(file);
}

void TBackupPage::PlaceMaskBox()
{
    // Shown only while the panel is at least 348 × DPI / 96 high. The
    // panel's height is the page's; nothing here sets a size.
    const bool shown = FLeftPanel->viewport()->height() >= 348 * logicalDpiY() / 96;
    MaskBox->setVisible(shown);
    FMaskSpacer->setVisible(!shown);
}

bool TBackupPage::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The window closes only after the file being copied: the run uses the
    // store, which goes with the window.
    if (watched == window() && type == QEvent::Close && FWorker) {
        StopCopy();
        FWorker->wait();
        // Called directly, because the queued finished signal might come after the window is gone.
        // When it does arrive it finds FWorker null and returns, as progress calls still in the
        // queue do on finding no FRun.
        CopyFinished();
    }
    if (watched == FLeftPanel->viewport() && type == QEvent::Resize) PlaceMaskBox();
    if (watched == TagBox->lineEdit()) {
        if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                ShowTags(Tags.enter(TagBox->currentText()));
                // Enter ends here, so neither the combo box nor a default button acts on it as
                // well.
                return true;
            }
        } else if (type == QEvent::MouseButtonDblClick) {
            ShowTags(Tags.enter(TagBox->currentText()));
            return true;
        } else if (type == QEvent::FocusOut) {
            // This event is passed on, unlike the two above: the line edit must see that it has
            // lost the focus.
            ShowTags(Tags.leave(TagBox->currentText()));
        }
    }
    if (watched == FileIcons || watched == FileDetails) {
        // The widths travel between header and settings with the focus, so a column the user has
        // resized is kept when the focus leaves the list.
        if (type == QEvent::FocusIn) ApplyColumnWidths();
        else if (type == QEvent::FocusOut) TakeColumnWidths();
    }
    if (watched == PathBox && type == QEvent::MouseButtonDblClick) {
        if (fileListHasItems()) FTreeModel->setRootPath(FRoot);
        ListOnOff();
        return true;
    }
    if (watched == FolderTree->viewport() && type == QEvent::MouseButtonDblClick) FTreeModel->setRootPath(FRoot);
    return QWidget::eventFilter(watched, event);
}

// -------------------------------------------------------- the commands

void TBackupPage::FileSetS(bool byDoubleClick)
{
    if (!fileListHasItems()) return;
    const QString path = selectedFilePath();
    if (path.isEmpty()) return;
    Status(0, QString());
    Status(2, QString());
    QStringList before = beforeNames();
    const TSingleSelection s = SelectSingleFile(before, path);
    if (!s.message.isEmpty()) FDialogs.information(s.message);
    if (!s.status.isEmpty()) Status(2, byDoubleClick ? s.status + QStringLiteral(" ( ") + path.trimmed() + QStringLiteral(" )") : s.status);
    if (!s.added) return;
    // SelectSingleFile() works on a copy of the names, and a name it added is the last one there.
    // Only that one is appended, which leaves the other items and their selection alone.
    BeforeList->addItem(before.last());
    BackupButton->setEnabled(true);
}

void TBackupPage::FileSetA()
{
    BeforeList->clear();
    AfterList->clear();
    QStringList paths;
    const QModelIndex root = currentFolderIndex();
    // Goes through the proxy's rows, so files the mask hides are not chosen and the names keep the
    // order shown. A closed list has no rows here.
    for (int r = 0; r < FFiles->rowCount(root); ++r) {
        const QModelIndex index = FFiles->mapToSource(FFiles->index(r, 0, root));
        if (!FFileModel->isDir(index)) paths << FFileModel->filePath(index);
    }
    QStringList before;
    SelectAllFiles(before, paths);
    SetBeforeNames(before);
    if (!before.isEmpty()) BackupButton->setEnabled(true);
    else FDialogs.information(kNoSelectableText);
    // The cleared AfterList no longer blocks the two commands, and clearing it does not update
    // them by itself.
    UpdateSelectionCommands();
}

// The delimiter comes from FDelimiterInUse, which stays at the one the listed names were made
// with.
TBackupNaming TBackupPage::naming() const
{
    return {TagBox->currentText(), DelimiterText(FDelimiterInUse), ChkBx8->isChecked(), ChkBx9->isChecked(),
            DatePicker->date()};
}

void TBackupPage::RunCopy()
{
    if (FWorker) return;
    // No destination is no folder to copy into (not the program's own).
    const QString dest = DestBox->text().trimmed().isEmpty() ? QString() : FSettings.Backup_HolderPath;
    if (dest.trimmed().isEmpty()) {
        FDialogs.information(QStringLiteral("バックアップ先のフォルダーを指定してください"));
        return;
    }
    // Owns what the run needs: the plan, the stop flag and its own copies of both lists. It must
    // live until the worker has ended, since the worker holds a plain pointer to it.
    FRun = std::make_unique<TCopyRun>();
    FRun->before = beforeNames();
    FRun->after = afterNames();
    QList<TBackupSource> sources;
    for (const QString& entry : std::as_const(FRun->before)) sources.append({PathJoin(FCurrent, entry.trimmed()), entry});
    // The store's target and login are taken here, on the page's thread; the worker later makes
    // its own attachment from them and need not ask anyone.
    if (FLive) FLive->prepare();
    FRun->plan = PlanBackup(sources, dest, naming(), FLive);
    // All questions are put before the worker starts, because dialogs belong to the page's thread.
    // Any answer but Yes counts as No.
    AskOverwrites(FRun->plan, [this](const QString&) {
        return FDialogs.question(QStringLiteral("同一ファイルが存在します、上書きしますか？"), Dialogs::Answer::No) ==
               Dialogs::Answer::Yes;
    });
    SetCopying(true);
    TCopyRun* run = FRun.get();
    ILiveDatabase* live = FLive;
    FWorker = QThread::create([this, run, live] {
        CopyPlanned(run->plan, live, &run->stop, [this](int index, const TBackupResult& r) {
            // The result is copied into the queued call, so the worker can go on at once.
            // CopyProgress() then runs on the page's thread, the only one to touch the widgets and
            // the run's lists.
            QMetaObject::invokeMethod(this, [this, index, r] { CopyProgress(index, r); }, Qt::QueuedConnection);
        });
    });
    // The signal is sent from the worker's own thread. A direct call would have CopyFinished()
    // change widgets there and wait for the very thread it runs on.
    connect(FWorker, &QThread::finished, this, &TBackupPage::CopyFinished, Qt::QueuedConnection);
    FWorker->start();
}

void TBackupPage::CopyProgress(int index, const TBackupResult& r)
{
    // A result may still arrive after the closing window has ended the run; it is dropped.
    if (!FRun) return;
    // index counts from 0 and the position from 1, so the first of three files is reported as 1 of
    // 3. The run's lists are the ones kept up to date; both list widgets are refilled from them.
    ApplyToLists(FRun->before, FRun->after, index + 1, FRun->offset, r);
    SetBeforeNames(FRun->before);
    AfterList->clear();
    AfterList->addItems(FRun->after);
    // A missing source passes its position without a progress text.
    if (r.outcome != TBackupOutcome::Missing) Status(2, ProgressText(index + 1, FRun->plan.size()));
}

void TBackupPage::StopCopy()
{
    if (!FRun) return;
    // This only raises the flag and does not wait; callers that need the worker gone wait for it
    // themselves.
    FRun->stop = true;
    StopButton->setEnabled(false);
}

void TBackupPage::CopyFinished()
{
    // Runs once for each worker: the closing window may have been here before the queued signal.
    if (!FWorker) return;
    // The signal comes a moment before the thread has really ended.
    FWorker->wait();
    FWorker->deleteLater();
    // Must be null before SetCopying(false), because UpdateSelectionCommands() takes a worker as a
    // sign that a run is still on.
    FWorker = nullptr;
    // Every queued progress has been delivered before this (same queue).
    const bool stopped = FRun->stop;
    // The summary and the stop flag are read from FRun, so this comes before the reset.
    QString summary = RunSummary(FRun->plan.size(), FRun->plan);
    if (stopped) summary += (summary.isEmpty() ? QString() : QStringLiteral("　")) + QStringLiteral("中止しました");
    FRun.reset();
    SetCopying(false);
    // The status bar keeps the last position's text, and says why a copy failed.
    Status(2, summary);
    // Read from the disk again, since the copies may have gone into the folder on show.
    FillFileList(true);
    FinishButton->setEnabled(true);
}

void TBackupPage::SetCopying(bool on)
{
    // While the worker has the lists, nothing else changes them.
    for (QWidget* w : std::initializer_list<QWidget*>{BackupButton, FinishButton, DelButton, ClearButton, DestBox, DestButton,
                                                      TagBox, ChkBx8, ChkBx9, DatePicker})
        w->setEnabled(!on);
    for (QAction* a : {CutAction, DeleteAllAction}) a->setEnabled(!on);
    for (QAbstractButton* b : RGroup4->buttons()) b->setEnabled(!on);
    StopButton->setEnabled(on);
    if (on) {
        // Set directly and not by UpdateSelectionCommands(): RunCopy() comes here before FWorker
        // exists, so that method could still find them selectable.
        if (FWiring.FileSetA) FWiring.FileSetA->setEnabled(false);
        if (FWiring.FileSetS) FWiring.FileSetS->setEnabled(false);
    } else {
        // The loops above have enabled every naming control; this turns off again those the two
        // check boxes do not call for.
        ApplyNamingEnables();
        BackupButton->setEnabled(BeforeList->count() > 0);
        UpdateSelectionCommands();
    }
}

void TBackupPage::Finish()
{
    if (FWiring.FileSetA) FWiring.FileSetA->setEnabled(false);
    if (FWiring.FileSetS) FWiring.FileSetS->setEnabled(false);
    FinishButton->setEnabled(false);
    BackupButton->setEnabled(false);
    BeforeList->clear();
    AfterList->clear();
    // The filter hides the rows without a new reading. The folder stays current, so ListOnOff()
    // brings it back, and with its rows the two selection commands.
    FFiles->fill(FCurrent, false, false, {});
    if (FWiring.ListOnOff) {
        FWiring.ListOnOff->setToolTip(QStringLiteral("フォルダーを開きます"));
        FWiring.ListOnOff->setIcon(style()->standardIcon(QStyle::SP_DirClosedIcon));
    }
    Status(0, QString());
    Status(2, QString());
}

// ------------------------------------------------------ settings

void TBackupPage::ApplySettings()
{
    Tags = TTagHistory(FSettings.RnkNames);
    ShowTags(QString());
    {
        // The toggled handlers are held back while both boxes are set; the date and the enabled
        // controls follow below, once both states are known.
        QSignalBlocker b8(ChkBx8), b9(ChkBx9);
        ChkBx8->setChecked(FSettings.ChkBx8);
        ChkBx9->setChecked(FSettings.ChkBx9);
    }
    if (FSettings.ChkBx9) DatePicker->setDate(QDate::currentDate());
    // A stored number out of range is brought into 0 to 3, so 7 becomes 3; for an unknown id
    // button() would return null and the next line would crash.
    FDelimiterInUse = qBound(0, FSettings.RGroup4, 3);
    RGroup4->button(FDelimiterInUse)->setChecked(true);
    ApplyNamingEnables();
    {
        // Keeps the textChanged handler, which can show a message and clear the box, from acting
        // on the stored masks.
        QSignalBlocker block(MaskBox);
        MaskBox->setPlainText(FSettings.MaskList.join(u'\n'));
    }
    MaskCheck->setChecked(FSettings.MSKFlg);
    const QString dest = FSettings.Backup_HolderPath;
    // A folder that is missing now, such as one on an unplugged drive, is not shown, but the
    // setting keeps it. The empty box makes RunCopy() ask for a destination.
    DestBox->setText(!dest.isEmpty() && QFileInfo(dest).isDir() ? dest : QString());
    HostBox->setText(FSettings.Ldb_Host1);
    DBFileBox->setText(FSettings.Ldb_Path1);
    FolderTree->setVisible(FSettings.TreeViewSW);
    TreeButton->setChecked(FSettings.TreeViewSW);
    // A tree width of 200 on a page of 900 leaves 700 for the files; on a page of 250 they still
    // get 100, and the splitter scales both to fit.
    FBrowserSplitter->setSizes({FSettings.TreeViewWidth, qMax(100, width() - FSettings.TreeViewWidth)});
    setViewStyle(FSettings.vStyleNum);
    UpdateSelectionCommands();
}

void TBackupPage::Start()
{
    // The folder is read when backup mode is first used, not at every
    // start-up of the program.
    if (!FStarted) setRootFolder(FSettings.Home_HolderPath);
    // A close event goes to the window and not to the page, so the window is watched to let a
    // running copy end first. Removing the filter before adding it leaves just one, however often
    // this is called.
    window()->removeEventFilter(this);
    window()->installEventFilter(this);
}

void TBackupPage::CollectSettings()
{
    TakeColumnWidths();
    FSettings.RnkNames = Tags.entries();
    FSettings.MaskList = MaskBox->toPlainText().split(u'\n');
    // Splitting an empty text gives one empty string, which would be stored as a blank mask; an
    // empty box is to give an empty list.
    if (MaskBox->toPlainText().isEmpty()) FSettings.MaskList.clear();
    FSettings.MSKFlg = MaskCheck->isChecked();
    FSettings.ChkBx8 = ChkBx8->isChecked();
    FSettings.ChkBx9 = ChkBx9->isChecked();
    FSettings.RGroup4 = FDelimiterInUse;
    // Taken from the button, because isVisible() is also false whenever the page itself is not on
    // show.
    FSettings.TreeViewSW = TreeButton->isChecked();
    // A hidden tree, or one dragged nearly shut, keeps the width stored before, so that it opens
    // at a usable size next time.
    if (FolderTree->isVisible() && FolderTree->width() >= 10) FSettings.TreeViewWidth = FolderTree->width();
    FSettings.vStyleNum = FViewStyle;
}
