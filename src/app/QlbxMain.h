#pragma once
// The main window: owns the settings fields, the current message, the view
// state, the actions and the window's frame (splitter, upper panel, page
// control, status bar), and wires them to the subsystems. Each area of the
// window (viewer, look, sender page, stored list, backup host) is a class of
// its own with its widgets, which the window places and hands commands to.
// The substance of each command lives in its subsystem; a handler here is a
// few lines.
#include "app/AreaHost.h"
#include "core/AppTitle.h"
#include "message/CurrentMessage.h"
#include "core/Dialogs.h"
#include "core/SettingsFields.h"
#include "core/StartupRules.h"
#include "core/ViewRules.h"
#include "core/WorkingFolders.h"

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>

enum class TRegisterResult;  // Registration.h

class QLabel;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class TMessageViewer;


std::unique_ptr<class IReaderHooks> MakeViewerHooks(class TFrmQlbx& window);


class TFrmQlbx : public QMainWindow, public IAreaHost {
    Q_OBJECT
public:
    // Page indexes of the page control.
    enum Page { PageHtml = 0, PageAttach1, PageAttach2, PageInfo, PageParams, PageData, PageBackup, PageMail };

    TFrmQlbx(const TStartupArgument& arg, const TFolderCandidates& folders, Dialogs* dialogs = nullptr);
    ~TFrmQlbx() override;

    // Set-up after construction; the order matters (settings before theme,
    // theme before the view font, and so on).
    void FormCreate();

    // Close this instance and start the program anew (settings are written first).
    void Restart();
    bool restartRequested() const { return FRestartRequested; }
    bool closed() const { return FClosed; }

    // Brings the window forward when a second start asks for one of our titles.
    void ActivateFromSecondStart(const QStringList& titles);
    // Files from the command line or handed over by a second start, read as
    // "メールを開く" reads the files chosen in its dialog.
    void OpenMessageFiles(const QStringList& files);

    // Looks, font bar, version dialog and help (QlbxLook.cpp).
    // Theme command N: asks, then restarts into the new look.
    void ChooseTheme(int number);
    // The look: theme, tool bars and the font bar's boxes.
    class TWindowLook& look() const { return *FLook; }
    // Opens an address in the desktop's program (tests watch it instead).
    std::function<bool(const class QUrl&)> OpenUrl;

    // Sets the title and publishes it in "$FormTitle.txt" for a second start.
    void PublishWindowTitle(const QString& title);

    // Fields the other parts of the program use.
    QString MyAppDataPath;
    QString IniFilePath;
    QString CompiledHelpFile;
    bool common_ConfigFlg = true;
    bool emb_Flg = false;
    bool Semafore_Flg = false;
    qint16 pmode = 0;
    int srtcnum = 0;
    bool EditorEnterOn = false;
    bool ZoomFixedFlg = true;
    TSettingsFields FSettings;
    TFolderCandidates FFolders;

    QString mailDatFolder() const { return PathJoin(MyAppDataPath, "mail_dat"); }
    QString webViewFolder() const { return PathJoin(MyAppDataPath, ExecutableBaseName() + ".WebView2"); }
    Dialogs& dialogs() override { return *FDialogs; }
    // Routes every box of the window's commands to dialogs (a batch run's
    // report) and gives back the previous route.
    Dialogs* RouteDialogs(Dialogs* dialogs)
    {
        Dialogs* previous = FDialogs;
        FDialogs = dialogs;
        return previous;
    }
    void setStatusText(const QString& text) override;
    QString statusText() const;

    // Commands by their action names ("DBUpdate", "MessageSave", ...).
    QAction* command(const QString& name) const override;
    void setCommandEnabled(const QString& name, bool enabled) override;
    QStringList commandNames() const;

    // The one message shown, and reading a file into it.
    TCurrentMessage FMessage;
    void ClearMessageView();
    void ShowMessageFile(const QString& path);
    // The message viewer: header boxes, text view, HTML page, attachment lists.
    TMessageViewer& viewer() const { return *FViewer; }
    // Pauses the interface for ms as the display and intake rules ask,
    // keeping count of the time (benchmarks leave it out of their figures).
    void PrescribedPause(std::uint32_t ms);
    qint64 PrescribedWaitNs = 0;
    // The default code page of 8-bit text in TNEF streams.
    int AnsiCodePage() const;
    // Index of the page in front of the page control.
    int activePage() const;

    // Intake: what the last run of DBUpdate did (nothing when it was disabled).
    std::optional<TRegisterResult> LastRegisterResult;
    // Runs DBUpdate as a command: nothing happens while it is disabled.
    void RunDBUpdate();
    // Batch intake registers into one transaction, committed now and then
    // and at the end of the run; DBUpdate writes into it while it exists.
    std::unique_ptr<class TRegistrationRun> FIntakeRun;
    // Reads dropped messages (already copied into mail_dat) one after another.
    void ReadDroppedItems(const QList<struct TDroppedItem>& items);
    // The drag and drop events of the upper panel; true when handled.
    bool HandlePanelDrop(QEvent* event);
    // Outlook items (QlbxOutlook.cpp): reads a ".msg" item into the current
    // message; the automation references kept from one read to the next
    // (FOutlookSession), released at shutdown; saving the selected entry of
    // list I of an item.
    void ShowOutlookItem(const QString& path);
    void ReleaseOutlookItem();
    bool SaveOutlookAttachment(const QString& target);
    bool SaveOutlookAttachment(const QString& target, QString* error);  // says nothing itself

    // Work modes.
    bool backupModeOn() const;
    bool massMailModeOn() const;
    bool listOpen() const { return (pmode & kListOpenBit) != 0; }
    // The shared list-closing step; does nothing when the list is not open.
    void CloseStoredList();

    // The stored list's window and pop-up (app/StoredListHost.h).
    class TStoredListHost& storedList() const { return *FStoredList; }
    // Gives the list pop-up its shortcuts unless AutoView is "1".
    void ApplyListShortcuts();

    // Display elements.
    QLabel* Label9 = nullptr;  // the drop hint in the upper panel
    QTabWidget* PageControl1 = nullptr;
    QTableWidget* ValueListEditor1 = nullptr;
    QStackedWidget* Panel1 = nullptr;
    // Backup mode's page and lists (app/BackupHost.h; its commands in QlbxBackup.cpp).
    class TBackupHost& backupHost() const { return *FBackupHost; }
    QSplitter* Splitter1 = nullptr;
    QLabel* StatusPanel[3] = {};

    // Prints the text view, or the body editor in mass-mail mode, to printer.
    void PrintEditorTo(class QPagedPaintDevice* printer);

public slots:
    void MessageOpenExecute();
    void ArchiveOpenExecute();
    void ExportMboxExecute();
    void MessageSaveExecute();
    void FontBarShowExecute();
    void ButtonBarShowExecute();
    void FileExit1Execute();
    void DBUpdateExecute();
    void DBConnectExecute();
    void DBSelectExecute();
    void DispMsgDatExecute();
    void ExprtMsgFileExecute();
    void DelMsgDatExecute();
    void DBBackupExecute();
    void MLSenderExecute();
    void DBFileSetExecute();
    void DispTAB1Execute();
    void DispTAB3Execute();
    void Theme0Execute();
    void Theme1Execute();
    void Theme2Execute();
    void Theme3Execute();
    void Theme4Execute();
    void HcontentsExecute();
    void HkeywordExecute();
    void AboutExecute();
    void Zoom_DecMgnExecute();
    void Zoom_IncMgnExecute();
    void EditorPrintExecute();
    void SetListFontSizeExecute();  // the smaller entry; the larger one is SetListFontSizeLExecute
    void SetListFontSizeLExecute();
    void SavetoDiskExecute();
    void OpenWithExecute();
    void DecryptGpgExecute();
    void SaveToDiskDGpgExecute();
    void InsertC1Execute();
    void InsertC2Execute();
    void InsertC3Execute();
    void EditUndo1Execute();
    void EditCut1Execute();
    void EditCopy1Execute();
    void EditPaste1Execute();
    void FileSetAExecute();
    void FileSetSExecute();
    void ListOnOffExecute();
    void SaveToDiskA1Execute();
    void SaveToDiskA2Execute();
    void OpenWithA1Execute();
    void OpenWithA2Execute();
    void SaveToDiskD1GpgExecute();
    void SaveToDiskD2GpgExecute();
    void DecryptGpgA1Execute();
    void DecryptTnefA1Execute();
    void OpenWithRTFExecute();
    void OpenWithTXTExecute();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWidgets();
    void BuildCommands();
    void BuildMenus();
    void BuildPopups();
    void ApplySettingsToWindow();
    void CollectSettingsFromWindow();
    void ApplyTheme(int number);
    void BuildLook();
    void ApplyViewerFontSettings();
    void RunSettingsSwitch();
    void ReadMessageFiles(const QStringList& files);
    void ApplyDpiSizes();
    QSize ToolBarIconSize() const;
    void FillParameterEditor();
    void FormCloseQuery();
    void FormClose();
    // Work-mode helpers.
    void ClearModePanels();
    void SetBackupMode(bool on);
    void SetMassMailMode(bool on);
    void UpdateTextViewVisibility();
    void ZoomBy(bool larger);
    void StepListFontSize(bool larger);
    void ShowCaret();
    void UpdateStayOnTop(bool active);
    // Backup mode.
    void BuildBackupPage();
    void WireBackupToStore();
    // Backup mode gives the window back the size it had before it.
    void KeepSizeAcrossBackupMode(bool entering);
    class TBackupHost* FBackupHost = nullptr;
    QSize FSizeBeforeBackup;
    // Intake.
    void SetDropLook(bool dragging);
    // Attachment lists.
    void BuildViewer();
    bool OpenAttachmentFile(const QString& path);
public:
    // Unpacks the TNEF attachments into list II; false when a stream failed
    // (the failure has been shown).
    bool RunDecryptTnefA1();
private:

    TStartupArgument FArgument;
    std::unique_ptr<Dialogs> FOwnDialogs;
    Dialogs* FDialogs;
    TSemaforeLock FSemafore;
    std::unique_ptr<struct TOutlookSession> FOutlookSession;
    bool FBuildingBodyIndex = false;  // the body index's first build is under way
    TMessageViewer* FViewer = nullptr;
    class TStoredListHost* FStoredList = nullptr;
    class TWindowLook* FLook = nullptr;
    std::unique_ptr<class IReaderHooks> FHooks;
    bool FRestartRequested = false;
    bool FClosed = false;
    bool FPanelSized = false;
    bool FStayOnTop = false;
    bool FDroppingEnabled = true;

public:
    // True while the database settings dialog is open (keeps the window normal).
    bool DBSetDialogOpen = false;
    bool messageDropsAccepted() const { return FDroppingEnabled; }
    bool stayOnTop() const { return FStayOnTop; }

    // The mail store (QlbxStore.cpp): the database module, made at start-up
    // right after the window, and the stored-message list window.
    class TDm_Ldb* Dm_Ldb = nullptr;
    void CreateStore();
    // Runs the open stored-message list's query again.
    void RefreshStoredList();

    // Search and database settings (QlbxSearch.cpp): what the store's
    // commands touch in this window.
    class IStoreWindow& StoreWindow();

    // Mass-mail mode's area: the address panel, the page "Mail 送信" and
    // the template editor (app/SenderPage.h; its commands in QlbxSender.cpp).
    class TSenderPage& senderPage() const { return *FSenderPage; }

private:
    void BuildSenderPage();
    class TSenderPage* FSenderPage = nullptr;

    friend class TStoreWindow;
    class TStoreWindow* FStoreWindow = nullptr;

    // OpenPGP decryption through gpg (QlbxGpg.cpp).
public:
    // The reader's hook for an armoured body; the read always goes on.
    bool RunDecryptArmouredBody(const QStringList& lines, bool withParts);
    // The part of the last decrypted output behind a list II caption, or null.
    GMimeObject* DecryptedOutputPart(const QString& caption) const;
    // GPGPath on a first start: the gpg found on PATH.
    void ApplyGpgDefaults();
    // Stops a gpg still running (the window is closing).
    void StopGpg();
private:
    friend class TWindowGpg;
    class TWindowGpg& Gpg();
    std::shared_ptr<class TWindowGpg> FGpg;
};
