#pragma once
// The right side of the page "DB File処理": a folder browser over the disk
// with its tool bar (browse, home, tree, up, the four view styles and the
// "ListOnOff" command's button), the path box, the folder tree and the
// file list, which shows the current folder's entries through the mask.
#include <QWidget>

class Dialogs;
struct TSettingsFields;
class QAction;
class QComboBox;
class QFileSystemModel;
class QListView;
class QModelIndex;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QTreeView;
class TMaskedFileModel;

class TBackupFolderBrowser : public QWidget {
    Q_OBJECT
public:
    // listOnOff (may be null) is the window's command the bar's button shows.
    TBackupFolderBrowser(TSettingsFields& settings, Dialogs& dialogs, QAction* listOnOff, QWidget* parent = nullptr);

    QString rootFolder() const { return FRoot; }
    void setRootFolder(const QString& folder);
    QString currentFolder() const { return FCurrent; }
    void setCurrentFolder(const QString& folder);
    // The root has been set once (backup mode was used).
    bool started() const { return FStarted; }
    void setViewStyle(int style);
    int viewStyle() const { return FViewStyle; }

    // Names the file list shows now (folders included), in order.
    QStringList shownNames() const;
    // The files (not folders) it shows, as paths, in order.
    QStringList shownFilePaths() const;
    bool fileListHasItems() const;
    // Selects the shown entry of that name in the file list.
    bool selectShown(const QString& name);
    // The selected entry's path, empty when none.
    QString selectedFilePath() const;

    // The mask the file list applies from its next reading on.
    void setMask(bool masked, const QStringList& lines);
    // "ListOnOff": the list closes, or opens with the folder read again.
    void listOnOff();
    // The folder as it is now on the disk (after a copy).
    void readAgain();
    // "完了": the list closes.
    void closeList();

    // width is the page's: the tree gets its remembered share of it.
    void applySettings(int width);
    void collectSettings();

signals:
    // What the list shows or has selected changed.
    void filesChanged();
    // A file (not a folder) was double-clicked in the list.
    void fileDoubleClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QModelIndex currentFolderIndex() const;
    void ReadFolder();
    void FillFileList(bool fill);
    void FilesChanged();
    void ShowListState(bool open);
    void UpdateUpButton();
    void FillPathBox();
    void ApplyColumnWidths();
    void TakeColumnWidths();
    void ToggleTree();
    void GoUp();
    void MakeHome();
    void Browse();

    TSettingsFields& FSettings;
    Dialogs& FDialogs;
    QAction* FListOnOff = nullptr;
    QToolButton* FBrowseButton = nullptr;
    QToolButton* FHomeButton = nullptr;
    QToolButton* FTreeButton = nullptr;
    QToolButton* FUpButton = nullptr;
    QToolButton* FViewButtons[4] = {};
    QToolButton* FListOnOffButton = nullptr;
    QComboBox* FPathBox = nullptr;
    QSplitter* FSplitter = nullptr;
    QTreeView* FFolderTree = nullptr;
    QStackedWidget* FFileViews = nullptr;
    QListView* FFileIcons = nullptr;    // view styles 0 to 2
    QTreeView* FFileDetails = nullptr;  // view style 3
    QFileSystemModel* FTreeModel = nullptr;
    QFileSystemModel* FFileModel = nullptr;
    TMaskedFileModel* FFiles = nullptr;
    QString FRoot, FCurrent;
    int FViewStyle = 0;
    bool FStarted = false;
    bool FMasked = false;
    QStringList FMask;
};
