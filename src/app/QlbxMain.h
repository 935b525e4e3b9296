#pragma once
// The main window: owns the settings fields, the view state and the actions,
// and wires them to the subsystems. The substance of each command lives in
// its subsystem.
#include "CurrentMessage.h"
#include "Dialogs.h"
#include "SettingsFields.h"
#include "StartupRules.h"
#include "WorkingFolders.h"

#include <QMainWindow>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTextBrowser;
class TWindowMessageView;

inline const QString kAppTitle = QStringLiteral("Quillbox管理");

class TFrmQlbx : public QMainWindow {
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

    // Sets the title and publishes it in "$FormTitle.txt" for a second start.
    void PublishWindowTitle(const QString& title);

    // Fields the other parts of the program use.
    QString MyAppDataPath;
    QString IniFilePath;
    QString CompiledHelpFile;
    bool common_ConfigFlg = true;
    bool emb_Flg = false;
    bool Semafore_Flg = false;
    quint16 StyleNum = 0;
    qint16 pmode = 0;
    int srtcnum = 0;
    bool EditorEnterOn = false;
    bool TerminateState = false;
    TSettingsFields FSettings;
    TFolderCandidates FFolders;

    QString mailDatFolder() const { return PathJoin(MyAppDataPath, "mail_dat"); }
    QString webViewFolder() const { return PathJoin(MyAppDataPath, ExecutableBaseName() + ".WebView2"); }
    Dialogs& dialogs() { return *FDialogs; }
    void setStatusText(const QString& text);

    // Commands by their action names ("DBUpdate", "MessageSave", ...).
    QAction* command(const QString& name) const;
    void setCommandEnabled(const QString& name, bool enabled);

    // The one message shown, and reading a file into it.
    TCurrentMessage FMessage;
    void ClearMessageView();
    void ShowMessageFile(const QString& path);

    // Display elements.
    QLineEdit* Edit[8] = {};
    QPlainTextEdit* Editor = nullptr;
    QLabel* Label9 = nullptr;
    QTextBrowser* HtmlView = nullptr;
    QListWidget* ListView1 = nullptr;
    QListWidget* ListView2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QTableWidget* ValueListEditor1 = nullptr;
    QStackedWidget* Panel1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QLabel* StatusPanel[3] = {};

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildWidgets();
    void BuildCommands();
    void ApplySettingsToWindow();
    void CollectSettingsFromWindow();
    void ApplyTheme(int number);
    void ApplyDpiSizes();
    void FillParameterEditor();
    void FormCloseQuery();
    void FormClose();

    TStartupArgument FArgument;
    std::unique_ptr<Dialogs> FOwnDialogs;
    Dialogs* FDialogs;
    TSemaforeLock FSemafore;
    std::unique_ptr<TWindowMessageView> FView;
    bool FRestartRequested = false;
    bool FClosed = false;
    bool FPanelSized = false;
};
