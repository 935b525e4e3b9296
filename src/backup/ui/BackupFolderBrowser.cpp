#include "backup/ui/BackupFolderBrowser.h"

#include "backup/ui/MaskedFileModel.h"
#include "core/Dialogs.h"
#include "core/SettingsFields.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
const char* const kViewHints[4] = {"アイコン表示", "小アイコン表示", "一覧表示", "詳細表示"};

QString DesktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}
} // namespace

TBackupFolderBrowser::TBackupFolderBrowser(TSettingsFields& settings, Dialogs& dialogs, QAction* listOnOff,
                                           QWidget* parent)
    : QWidget(parent), FSettings(settings), FDialogs(dialogs), FListOnOff(listOnOff)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->setObjectName("BrowserBar");
    auto button = [&](const char* name, const QString& hint, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(bar);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(icon));
        bar->addWidget(b);
        return b;
    };
    FBrowseButton = button("BrowseButton", QStringLiteral("フォルダーの参照"), QStyle::SP_DirOpenIcon);
    FHomeButton = button("HomeButton", QStringLiteral("ホームフォルダーに設定します"), QStyle::SP_DirHomeIcon);
    FTreeButton = button("TreeButton", QStringLiteral("フォルダー・ツリー表示"), QStyle::SP_DirLinkIcon);
    FTreeButton->setCheckable(true);
    FUpButton = button("UpButton", QStringLiteral("上の階層へ"), QStyle::SP_FileDialogToParent);
    bar->addSeparator();
    const QStyle::StandardPixmap viewIcons[4] = {QStyle::SP_FileDialogContentsView, QStyle::SP_FileDialogInfoView,
                                                 QStyle::SP_FileDialogListView, QStyle::SP_FileDialogDetailedView};
    for (int i = 0; i < 4; ++i) {
        FViewButtons[i] = button(QStringLiteral("ViewButton%1").arg(i).toLatin1().constData(),
                                 QString::fromUtf8(kViewHints[i]), viewIcons[i]);
        FViewButtons[i]->setCheckable(true);
        FViewButtons[i]->setAutoExclusive(true);
        connect(FViewButtons[i], &QToolButton::clicked, this, [this, i] { setViewStyle(i); });
    }
    bar->addSeparator();
    FListOnOffButton = new QToolButton(bar);
    FListOnOffButton->setObjectName("ListOnOffButton");
    if (FListOnOff) FListOnOffButton->setDefaultAction(FListOnOff);
    bar->addWidget(FListOnOffButton);
    layout->addWidget(bar);

    FPathBox = new QComboBox(this);
    FPathBox->setObjectName("PathBox");
    FPathBox->installEventFilter(this);
    layout->addWidget(FPathBox);

    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setObjectName("BrowserSplitter");
    FSplitter->setHandleWidth(4);
    FTreeModel = new QFileSystemModel(this);
    FTreeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    FTreeModel->setOption(QFileSystemModel::DontWatchForChanges);
    FFolderTree = new QTreeView(FSplitter);
    FFolderTree->setObjectName("FolderTree");
    FFolderTree->setModel(FTreeModel);
    for (int c = 1; c < FTreeModel->columnCount(); ++c) FFolderTree->hideColumn(c);
    FFolderTree->setHeaderHidden(true);
    FFolderTree->viewport()->installEventFilter(this);

    // The file list does not follow the disk by itself (its refresh is off):
    // the folder is read when it is opened, by ListOnOff and after a copy.
    FFiles = new TMaskedFileModel(this);
    FFiles->setDynamicSortFilter(true);
    FFiles->sort(0, Qt::AscendingOrder);
    ReadFolder();
    FFileViews = new QStackedWidget(FSplitter);
    FFileIcons = new QListView(FFileViews);
    FFileIcons->setObjectName("FileIcons");
    FFileDetails = new QTreeView(FFileViews);
    FFileDetails->setObjectName("FileDetails");
    FFileDetails->setRootIsDecorated(false);
    FFileDetails->setItemsExpandable(false);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(FFileIcons), static_cast<QAbstractItemView*>(FFileDetails)}) {
        view->setModel(FFiles);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->installEventFilter(this);
        FFileViews->addWidget(view);
        connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
            const QString path = FFileModel->filePath(FFiles->mapToSource(index));
            if (QFileInfo(path).isDir()) setCurrentFolder(path);
            else emit fileDoubleClicked();
        });
        connect(view, &QAbstractItemView::clicked, this, [this] { UpdateUpButton(); });
    }
    FFileDetails->setSelectionModel(FFileIcons->selectionModel());
    connect(FFileIcons->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TBackupFolderBrowser::FilesChanged);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(FFiles, signal, this, &TBackupFolderBrowser::FilesChanged);
    connect(FFiles, &QAbstractItemModel::modelReset, this, &TBackupFolderBrowser::FilesChanged);
    connect(FFiles, &QAbstractItemModel::layoutChanged, this, &TBackupFolderBrowser::FilesChanged);
    FSplitter->addWidget(FFolderTree);
    FSplitter->addWidget(FFileViews);
    FSplitter->setStretchFactor(1, 1);
    layout->addWidget(FSplitter, 1);

    connect(FFolderTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                if (index.isValid()) setCurrentFolder(FTreeModel->filePath(index));
            });
    connect(FPathBox, &QComboBox::activated, this, [this](int i) { setCurrentFolder(FPathBox->itemData(i).toString()); });
    connect(FBrowseButton, &QToolButton::clicked, this, &TBackupFolderBrowser::Browse);
    connect(FHomeButton, &QToolButton::clicked, this, &TBackupFolderBrowser::MakeHome);
    connect(FTreeButton, &QToolButton::clicked, this, &TBackupFolderBrowser::ToggleTree);
    connect(FUpButton, &QToolButton::clicked, this, &TBackupFolderBrowser::GoUp);
    ShowListState(false);
}

QModelIndex TBackupFolderBrowser::currentFolderIndex() const
{
    return FFiles->mapFromSource(FFileModel->index(FCurrent));
}

void TBackupFolderBrowser::setRootFolder(const QString& folder)
{
    const QString root = QFileInfo(folder.trimmed()).isDir() ? QDir::cleanPath(QFileInfo(folder.trimmed()).absoluteFilePath())
                                                             : DesktopFolder();
    FRoot = root;
    FTreeModel->setRootPath(root);
    FFolderTree->setRootIndex(FTreeModel->index(root));
    FStarted = true;
    setCurrentFolder(root);
}

void TBackupFolderBrowser::setCurrentFolder(const QString& folder)
{
    if (!QFileInfo(folder).isDir()) return;
    if (FStarted && !FCurrent.isEmpty()) TakeColumnWidths();
    FCurrent = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QModelIndex treeIndex = FTreeModel->index(FCurrent);
    if (treeIndex.isValid() && FFolderTree->currentIndex() != treeIndex && FCurrent != FRoot) {
        FFolderTree->setCurrentIndex(treeIndex);
        FFolderTree->scrollTo(treeIndex);
    }
    FillPathBox();
    FillFileList(true);
    UpdateUpButton();
}

void TBackupFolderBrowser::FillPathBox()
{
    // The chain from the root down to the current folder; a folder outside
    // the root shows its own chain up to the file system's top.
    QStringList chain;
    for (QString f = FCurrent;; f = QFileInfo(f).path()) {
        chain.prepend(f);
        if (f == FRoot || QDir(f).isRoot()) break;
    }
    QSignalBlocker block(FPathBox);
    FPathBox->clear();
    for (const QString& f : chain) FPathBox->addItem(style()->standardIcon(QStyle::SP_DirIcon), f, f);
    FPathBox->setCurrentIndex(FPathBox->count() - 1);
}

void TBackupFolderBrowser::ReadFolder()
{
    // A model of its own keeps what it read once; a new one reads the
    // folder as it is now.
    QFileSystemModel* old = FFileModel;
    FFileModel = new QFileSystemModel(this);
    FFileModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    FFileModel->setOption(QFileSystemModel::DontWatchForChanges);
    FFileModel->setReadOnly(true);
    // Sorted by name, folders first, as the model sorts itself.
    FFileModel->sort(0, Qt::AscendingOrder);
    if (!FCurrent.isEmpty()) FFileModel->setRootPath(FCurrent);
    FFiles->setSourceModel(FFileModel);
    delete old;
}

void TBackupFolderBrowser::setMask(bool masked, const QStringList& lines)
{
    FMasked = masked;
    FMask = lines;
}

void TBackupFolderBrowser::FillFileList(bool fill)
{
    if (fill) ReadFolder();
    FFiles->fill(FCurrent, fill, FMasked, FMask);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(FFileIcons), static_cast<QAbstractItemView*>(FFileDetails)})
        view->setRootIndex(currentFolderIndex());
    ApplyColumnWidths();
    FilesChanged();
}

void TBackupFolderBrowser::listOnOff() { FillFileList(!fileListHasItems()); }
void TBackupFolderBrowser::readAgain() { FillFileList(true); }

void TBackupFolderBrowser::closeList()
{
    FFiles->fill(FCurrent, false, false, {});
    ShowListState(false);
}

QStringList TBackupFolderBrowser::shownNames() const
{
    QStringList names;
    const QModelIndex root = currentFolderIndex();
    for (int r = 0; r < FFiles->rowCount(root); ++r) names << FFiles->index(r, 0, root).data().toString();
    return names;
}

QStringList TBackupFolderBrowser::shownFilePaths() const
{
    QStringList paths;
    const QModelIndex root = currentFolderIndex();
    for (int r = 0; r < FFiles->rowCount(root); ++r) {
        const QModelIndex index = FFiles->mapToSource(FFiles->index(r, 0, root));
        if (!FFileModel->isDir(index)) paths << FFileModel->filePath(index);
    }
    return paths;
}

bool TBackupFolderBrowser::fileListHasItems() const { return FFiles->shown() && FFiles->rowCount(currentFolderIndex()) > 0; }

bool TBackupFolderBrowser::selectShown(const QString& name)
{
    const QModelIndex root = currentFolderIndex();
    for (int r = 0; r < FFiles->rowCount(root); ++r) {
        const QModelIndex index = FFiles->index(r, 0, root);
        if (index.data().toString() != name) continue;
        FFileIcons->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        return true;
    }
    return false;
}

QString TBackupFolderBrowser::selectedFilePath() const
{
    // The icon views select the name only, the details view whole rows.
    const QModelIndexList selected = FFileIcons->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return {};
    return FFileModel->filePath(FFiles->mapToSource(selected.first()));
}

void TBackupFolderBrowser::FilesChanged()
{
    ShowListState(fileListHasItems());
    emit filesChanged();
}

void TBackupFolderBrowser::ShowListState(bool open)
{
    if (!FListOnOff) return;
    FListOnOff->setToolTip(open ? QStringLiteral("フォルダーを閉じます") : QStringLiteral("フォルダーを開きます"));
    FListOnOff->setIcon(style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
}

void TBackupFolderBrowser::UpdateUpButton()
{
    FUpButton->setEnabled(!FCurrent.isEmpty() && FCurrent != FRoot);
}

void TBackupFolderBrowser::GoUp()
{
    if (FPathBox->currentIndex() < 0) return;
    if (FCurrent == FRoot) {
        UpdateUpButton();
        return;
    }
    setCurrentFolder(QFileInfo(FCurrent).path());
}

void TBackupFolderBrowser::MakeHome()
{
    if (FPathBox->currentIndex() < 0) return;
    setRootFolder(FCurrent);
    FSettings.Home_HolderPath = FRoot;
}

void TBackupFolderBrowser::Browse()
{
    const QString folder = FDialogs.chooseFolder(QStringLiteral("【フォルダーを選択します】"), FRoot);
    if (!folder.isEmpty()) setRootFolder(folder);
}

void TBackupFolderBrowser::ToggleTree()
{
    if (FFolderTree->isHidden()) {
        if (!FSettings.Home_ShowFlg) setRootFolder(DesktopFolder());
        QList<int> sizes = FSplitter->sizes();
        if (FFolderTree->width() < 10 && sizes.size() == 2) FSplitter->setSizes({100, qMax(1, sizes[1] - 100)});
        FFolderTree->show();
        FTreeButton->setChecked(true);
    } else {
        FFolderTree->hide();
        FTreeButton->setChecked(false);
    }
}

void TBackupFolderBrowser::setViewStyle(int style)
{
    FViewStyle = qBound(0, style, 3);
    TakeColumnWidths();
    FViewButtons[FViewStyle]->setChecked(true);
    if (FViewStyle == 3) {
        FFileViews->setCurrentWidget(FFileDetails);
    } else {
        FFileViews->setCurrentWidget(FFileIcons);
        FFileIcons->setViewMode(FViewStyle == 2 ? QListView::ListMode : QListView::IconMode);
        FFileIcons->setFlow(FViewStyle == 2 ? QListView::TopToBottom : QListView::LeftToRight);
        FFileIcons->setWrapping(true);
        FFileIcons->setResizeMode(QListView::Adjust);
        const int icon = FViewStyle == 0 ? 48 : 16;
        FFileIcons->setIconSize(QSize(icon, icon));
        FFileIcons->setGridSize(FViewStyle == 0 ? QSize(96, 80) : FViewStyle == 1 ? QSize(160, 22) : QSize());
        FFileIcons->setWordWrap(FViewStyle == 0);
    }
    ApplyColumnWidths();
}

void TBackupFolderBrowser::ApplyColumnWidths()
{
    if (FViewStyle != 3) return;
    const int columns = FFileDetails->header()->count();
    if (columns <= 2 || columns > FSettings.sColumnNum) return;
    for (int c = 0; c < columns && c < FSettings.sColumnWidth.size(); ++c)
        FFileDetails->setColumnWidth(c, FSettings.sColumnWidth[c]);
}

void TBackupFolderBrowser::TakeColumnWidths()
{
    if (!FStarted || FViewStyle != 3) return;
    const int columns = FFileDetails->header()->count();
    if (columns <= 2 || columns > FSettings.sColumnNum) return;
    for (int c = 0; c < columns && c < FSettings.sColumnWidth.size(); ++c)
        FSettings.sColumnWidth[c] = FFileDetails->columnWidth(c);
}

void TBackupFolderBrowser::applySettings(int width)
{
    FFolderTree->setVisible(FSettings.TreeViewSW);
    FTreeButton->setChecked(FSettings.TreeViewSW);
    FSplitter->setSizes({FSettings.TreeViewWidth, qMax(100, width - FSettings.TreeViewWidth)});
    setViewStyle(FSettings.vStyleNum);
}

void TBackupFolderBrowser::collectSettings()
{
    TakeColumnWidths();
    FSettings.TreeViewSW = FTreeButton->isChecked();
    if (FFolderTree->isVisible() && FFolderTree->width() >= 10) FSettings.TreeViewWidth = FFolderTree->width();
    FSettings.vStyleNum = FViewStyle;
}

bool TBackupFolderBrowser::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == FFileIcons || watched == FFileDetails) {
        if (type == QEvent::FocusIn) ApplyColumnWidths();
        else if (type == QEvent::FocusOut) TakeColumnWidths();
    }
    if (watched == FPathBox && type == QEvent::MouseButtonDblClick) {
        if (fileListHasItems()) FTreeModel->setRootPath(FRoot);
        listOnOff();
        return true;
    }
    if (watched == FFolderTree->viewport() && type == QEvent::MouseButtonDblClick) FTreeModel->setRootPath(FRoot);
    return QWidget::eventFilter(watched, event);
}
