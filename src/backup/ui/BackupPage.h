#pragma once
// The page "DB File処理" of backup mode and the two file lists it shows in
// the upper panel: a folder browser over the disk, the selection commands,
// the file mask, the naming controls, the destination folder and the copy
// run. The substance (rules, copy) is in the backup library; this is the
// widgets and what they remember between runs.
#include "backup/BackupRun.h"
#include "backup/TagHistory.h"

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class Dialogs;
struct TSettingsFields;
class QAbstractItemView;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QThread;
class QStackedWidget;
class QToolButton;
class QTreeView;
class TMaskedFileModel;

// The window's commands the page's buttons show (they live in the window's
// command table) and the status bar the page writes to.
struct TBackupWiring {
    QAction* FileSetA = nullptr;
    QAction* FileSetS = nullptr;
    QAction* ListOnOff = nullptr;
    std::function<void(int panel, const QString& text)> setStatus;  // panel 0 (first) or 2 (third)
    // The "接続check" button; null leaves it disabled.
    std::function<void(const QString& host, const QString& path)> checkConnection;
};

class TBackupPage : public QWidget {
    Q_OBJECT
public:
    TBackupPage(TSettingsFields& settings, Dialogs& dialogs, const TBackupWiring& wiring, QWidget* parent = nullptr);
    ~TBackupPage() override;

    // The widget with the "before" and "after" lists, for the upper panel.
    QWidget* fileLists() const { return FFileLists; }
    // The store, copied inside Firebird's backup lock when it is chosen.
    void setLiveDatabase(ILiveDatabase* live) { FLive = live; }

    // Start-up: the remembered settings into the controls.
    void ApplySettings();
    // The browser opens its root (the home folder, or the desktop) the
    // first time backup mode is switched on.
    void Start();
    // Shutdown: what the controls hold back into the settings fields.
    void CollectSettings();

    // The commands.
    void FileSetA();
    void FileSetS(bool byDoubleClick = false);
    void ListOnOff();
    // "バックアップ実行": the copy runs on a thread of its own; the lists and
    // the status bar follow it file by file. The overwrite questions are
    // asked before it starts.
    void RunCopy();
    // "中止": the run stops after the file it is copying; what is copied stays.
    void StopCopy();
    bool copying() const { return FWorker != nullptr; }
    void Finish();    // "完了"
    void DeleteSelected();  // "Del" and "切り取り(&T)"
    void ClearBefore();     // "Clear" and "すべてを削除(&A)"

    // The browser.
    QString rootFolder() const { return FRoot; }
    void setRootFolder(const QString& folder);
    QString currentFolder() const { return FCurrent; }
    void setCurrentFolder(const QString& folder);
    void setViewStyle(int style);
    int viewStyle() const { return FViewStyle; }
    // Names the file list shows now (folders included), in order.
    QStringList shownNames() const;
    bool fileListHasItems() const;
    // Selects the shown entry of that name in the file list.
    bool selectShown(const QString& name);

    QStringList beforeNames() const;
    QStringList afterNames() const;
    TBackupNaming naming() const;

    // Widgets, named as the window's developer knows them.
    QListWidget* BeforeList = nullptr;
    QListWidget* AfterList = nullptr;
    QPushButton* DelButton = nullptr;
    QPushButton* ClearButton = nullptr;
    QAction* CutAction = nullptr;
    QAction* DeleteAllAction = nullptr;
    QComboBox* PathBox = nullptr;
    QTreeView* FolderTree = nullptr;
    QListView* FileIcons = nullptr;    // view styles 0 to 2
    QTreeView* FileDetails = nullptr;  // view style 3
    QToolButton* BrowseButton = nullptr;
    QToolButton* HomeButton = nullptr;
    QToolButton* TreeButton = nullptr;
    QToolButton* UpButton = nullptr;
    QToolButton* ViewButtons[4] = {};
    QToolButton* ListOnOffButton = nullptr;
    QCheckBox* MaskCheck = nullptr;
    QPlainTextEdit* MaskBox = nullptr;
    QLineEdit* DestBox = nullptr;
    QToolButton* DestButton = nullptr;
    QComboBox* TagBox = nullptr;
    QCheckBox* ChkBx8 = nullptr;
    QCheckBox* ChkBx9 = nullptr;
    QDateEdit* DatePicker = nullptr;
    QButtonGroup* RGroup4 = nullptr;
    QPushButton* FileSetAButton = nullptr;
    QPushButton* FileSetSButton = nullptr;
    QPushButton* BackupButton = nullptr;
    QPushButton* StopButton = nullptr;
    QPushButton* FinishButton = nullptr;
    QLineEdit* HostBox = nullptr;
    QLineEdit* DBFileBox = nullptr;
    QToolButton* DBFileButton = nullptr;
    QPushButton* CheckButton = nullptr;
    TTagHistory Tags;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLists();
    void BuildBrowser(QWidget* host);
    void BuildControls(QWidget* host);
    void Status(int panel, const QString& text);
    QModelIndex currentFolderIndex() const;
    QString selectedFilePath() const;
    void ReadFolder();
    void FillFileList(bool fill);
    void CopyProgress(int index, const TBackupResult& r);
    void CopyFinished();
    void SetCopying(bool on);
    void UpdateSelectionCommands();
    void UpdateUpButton();
    void FillPathBox();
    void ApplyColumnWidths();
    void TakeColumnWidths();
    void ApplyNamingEnables();
    void ShowTags(const QString& text);
    void ToggleTree();
    void GoUp();
    void MakeHome();
    void Browse();
    void ChooseDestination();
    void ChooseDatabaseFile();
    void DelimiterChosen(int id);
    void PlaceMaskBox();
    void SetBeforeNames(const QStringList& names);

    TSettingsFields& FSettings;
    Dialogs& FDialogs;
    TBackupWiring FWiring;
    ILiveDatabase* FLive = nullptr;
    QWidget* FFileLists = nullptr;
    QScrollArea* FLeftPanel = nullptr;
    QWidget* FMaskSpacer = nullptr;
    QSplitter* FBrowserSplitter = nullptr;
    QStackedWidget* FFileViews = nullptr;
    QFileSystemModel* FTreeModel = nullptr;
    QFileSystemModel* FFileModel = nullptr;
    TMaskedFileModel* FFiles = nullptr;
    QString FRoot, FCurrent;
    int FViewStyle = 0;
    int FDelimiterInUse = 0;
    bool FStarted = false;  // the root has been set once
    // The run in progress: its plan (the worker's until it ends), the lists
    // as they were when it started, and the stop request.
    struct TCopyRun {
        QList<TBackupResult> plan;
        QStringList before, after;
        int offset = 0;
        std::atomic_bool stop{false};
    };
    std::unique_ptr<TCopyRun> FRun;
    QThread* FWorker = nullptr;
};
