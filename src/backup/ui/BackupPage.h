#pragma once
// The page "DB File処理" of backup mode and the two file lists it shows in
// the upper panel. The page joins its parts (each owns its widgets): the
// naming controls, the run controls, the connection check and the mask on
// the left, the folder browser on the right, the file lists above; the
// commands that take from more than one part are here. The substance
// (rules, copy, the run's thread) is in the backup library.
#include "backup/BackupNaming.h"

#include <QWidget>
#include <functional>
#include <memory>

class Dialogs;
class ILiveDatabase;
struct TSettingsFields;
class QAction;
class QScrollArea;
class TBackupConnectionCheck;
class TBackupFileLists;
class TBackupFolderBrowser;
class TBackupJob;
class TBackupMaskControls;
class TBackupNamingControls;
class TBackupRunControls;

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
    QWidget* fileLists() const;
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
    bool copying() const { return FJob != nullptr; }
    void Finish();          // "完了"
    void DeleteSelected();  // "Del" and "切り取り(&T)"
    void ClearBefore();     // "Clear" and "すべてを削除(&A)"

    // The browser.
    QString rootFolder() const;
    void setRootFolder(const QString& folder);
    QString currentFolder() const;
    void setCurrentFolder(const QString& folder);
    void setViewStyle(int style);
    int viewStyle() const;
    // Names the file list shows now (folders included), in order.
    QStringList shownNames() const;
    bool fileListHasItems() const;
    // Selects the shown entry of that name in the file list.
    bool selectShown(const QString& name);

    QStringList beforeNames() const;
    QStringList afterNames() const;
    TBackupNaming naming() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Status(int panel, const QString& text);
    void ShowRunLists();
    void CopyFinished();
    void SetCopying(bool on);
    void UpdateSelectionCommands();
    void PlaceMaskBox();
    void ShowMask();

    TSettingsFields& FSettings;
    Dialogs& FDialogs;
    TBackupWiring FWiring;
    ILiveDatabase* FLive = nullptr;
    TBackupFileLists* FLists = nullptr;  // in the window's upper panel, not on the page
    QScrollArea* FLeftPanel = nullptr;
    TBackupNamingControls* FNaming = nullptr;
    TBackupRunControls* FRun = nullptr;
    TBackupConnectionCheck* FCheck = nullptr;
    TBackupMaskControls* FMask = nullptr;
    TBackupFolderBrowser* FBrowser = nullptr;
    // The run in progress.
    TBackupJob* FJob = nullptr;
};
