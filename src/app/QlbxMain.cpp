/*
 * Sets up the main window, carries it through its life and takes it down again. The constructor
 * only creates widgets, commands and helper objects. FormCreate then finds the working folder,
 * reads the settings, applies them and opens the store, so nothing that needs a path or a setting
 * can run before it. Settings travel in a circle: from the ini file into FSettings, from there
 * into the widgets, and back the same way at close. Closing first finishes running work, then
 * closes the store and saves; a restart goes through the same close.
 */
#include "app/QlbxMain.h"

#include "message/outlook/OutlookReader.h"  // the session the window keeps
#include "app/DesktopFont.h"
#include "app/ProgramDataFile.h"

#include "core/Delay.h"
#include "app/QtDialogs.h"
#include "app/HtmlView.h"
#include "core/ListFile.h"
#include "message/MailReader.h"
#include "message/MessageParts.h"
#include "message/ReaderHooks.h"
#include "store/DmLdb.h"
#include "store/RegistrationRun.h"
#include "message/icons/FileAssociationDetails.h"
#include "app/MessageViewer.h"
#include "app/WindowLook.h"
#include "app/SenderPage.h"
#include "app/StoredListHost.h"
#include "app/BackupHost.h"
#include "backup/ui/BackupPage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

TFrmQlbx::TFrmQlbx(const TStartupArgument& arg, const TFolderCandidates& folders, Dialogs* dialogs)
    : FFolders(folders), FArgument(arg)
{
    // Dialogs passed in stay the caller's and must outlive the window. FOwnDialogs is filled only
    // when none were passed, and FDialogs is the pointer to use in both cases.
    if (dialogs) {
        FDialogs = dialogs;
    } else {
        FOwnDialogs = std::make_unique<TQtDialogs>(this);
        FDialogs = FOwnDialogs.get();
    }
    setObjectName("FrmQlbx");
    setWindowTitle(kAppTitle);
    // The order matters: the look wires its font bar to the viewer and the sender page made in
    // BuildWidgets, and the backup page needs the commands.
    BuildWidgets();
    BuildCommands();
    BuildMenus();
    BuildLook();
    BuildPopups();
    BuildBackupPage();
    FHooks = MakeViewerHooks(*this);
}

TFrmQlbx::~TFrmQlbx() = default;

void TFrmQlbx::BuildWidgets()
{
    // These two come first because the panels and tabs below are taken from the viewer and the
    // sender page.
    BuildViewer();
    BuildSenderPage();
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setChildrenCollapsible(false);

    Panel1 = new QStackedWidget(Splitter1);
    Panel1->setObjectName("Panel1");
    Label9 = new QLabel(Panel1);
    Label9->setObjectName("Label9");
    Label9->setAlignment(Qt::AlignCenter);
    Label9->setWordWrap(true);
    Label9->setAutoFillBackground(true);
    Label9->setStyleSheet("QLabel { font-size: 16pt; background: palette(tool-tip-base); color: palette(tool-tip-text); }");
    // The backup page fills its hosts once the commands exist (BuildBackupPage).
    FBackupHost = new TBackupHost(this);
    // The address panel joins them once the sender page starts (FormCreate).
    for (QWidget* w : {static_cast<QWidget*>(Label9), FViewer->textPanel(), FBackupHost->filesPanel()})
        Panel1->addWidget(w);
    Panel1->setAcceptDrops(true);
    // The filter lets the window see the panel's drag and drop events before the panel does.
    Panel1->installEventFilter(this);
    connect(FViewer, &TMessageViewer::textChanged, this, [this] {
        StatusPanel[1]->clear();
        UpdateTextViewVisibility();
    });
    connect(FViewer, &TMessageViewer::caretMoved, this, [this] { ShowCaret(); });
    connect(FViewer, &TMessageViewer::textFocusChanged, this, [this](bool in) { EditorEnterOn = in; });

    PageControl1 = new QTabWidget(Splitter1);
    PageControl1->setObjectName("PageControl1");
    FViewer->setPageControl(PageControl1);
    // The Page constants double as tab indexes in setTabVisible and setCurrentIndex, so the order
    // of these addTab calls must match their values. A tab added in the middle would shift every
    // later page.
    PageControl1->addTab(FViewer->page(PageHtml), QStringLiteral("HTML"));
    PageControl1->addTab(FViewer->page(PageAttach1), QStringLiteral("添付ファイルⅠ"));
    PageControl1->addTab(FViewer->page(PageAttach2), QStringLiteral("添付ファイルⅡ"));
    PageControl1->addTab(FViewer->page(PageInfo), QStringLiteral("書誌情報"));

    ValueListEditor1 = new QTableWidget(0, 2);
    ValueListEditor1->setObjectName("ValueListEditor1");
    ValueListEditor1->setHorizontalHeaderLabels({QStringLiteral("キー"), QStringLiteral("値")});
    ValueListEditor1->horizontalHeader()->setStretchLastSection(true);
    ValueListEditor1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ValueListEditor1->verticalHeader()->hide();
    ValueListEditor1->installEventFilter(this);
    connect(ValueListEditor1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // The row number is the only link to the parameter, so the table must be refilled whenever
        // Params gains, loses or reorders entries.
        if (item->column() == 1) FSettings.Params.setValueAt(item->row(), item->text());
    });
    PageControl1->addTab(ValueListEditor1, QStringLiteral("パラメータ設定"));

    PageControl1->addTab(FViewer->page(TMessageViewer::kDataPage), QStringLiteral("Data"));
    PageControl1->addTab(FBackupHost->pageHost(), QStringLiteral("DB File処理"));
    PageControl1->addTab(FSenderPage->mailPage(), QStringLiteral("Mail 送信"));
    // Hiding a tab keeps its index, so the Page constants stay valid whichever pages are visible.
    for (int page : {PageHtml, PageAttach1, PageAttach2, PageBackup, PageMail})
        PageControl1->setTabVisible(page, false);

    setCentralWidget(Splitter1);

    for (int i = 0; i < 3; ++i) {
        StatusPanel[i] = new QLabel(this);
        StatusPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // Only the third label stretches; it holds the status text, while ApplyDpiSizes gives the
        // other two fixed widths.
        statusBar()->addWidget(StatusPanel[i], i == 2 ? 1 : 0);
    }
}

void TFrmQlbx::setStatusText(const QString& text) { StatusPanel[2]->setText(text); }
QString TFrmQlbx::statusText() const { return StatusPanel[2]->text(); }

void TFrmQlbx::BuildViewer()
{
    // Each hook reads the window's state when it is called, not now: the folder paths, for one,
    // are not known until FormCreate.
    TMessageViewer::THooks hooks;
    hooks.storedMessageShown = [this] { return (pmode & kStoredMessageBit) != 0; };
    hooks.prescribedPause = [this](std::uint32_t ms) { PrescribedPause(ms); };
    // Waits inside the viewer go into the same total as those made by PrescribedPause.
    hooks.waited = [this](qint64 ns) { PrescribedWaitNs += ns; };
    hooks.htmlShowing = [this] {
        if (FStayOnTop) UpdateStayOnTop(false);
    };
    hooks.webViewFolder = [this] { return webViewFolder(); };
    hooks.dpi = [this] { return logicalDpiX(); };
    FViewer = new TMessageViewer(FMessage, *this, std::move(hooks), this);
    connect(FViewer, &TMessageViewer::entryIDoubleClicked, this, [this](bool decrypt) {
        if (decrypt) DecryptGpgA1Execute();
        else OpenWithA1Execute();
    });
}

// The leading :: is needed: without it the name would find this member, which takes no arguments,
// and not the free function.
void TFrmQlbx::ClearMessageView() { ::ClearMessageView(FMessage, *FViewer); }

void TFrmQlbx::ShowMessageFile(const QString& path)
{
    // MessageSaveExecute prefers this path as its source while the file exists, so it must always
    // name the message now shown.
    FMessage.awk_MessageFile = path;
    TMailReader reader(FMessage, FSettings.Params, *FViewer, *FDialogs, MyAppDataPath, FHooks.get());
    reader.setInterfaceWait([this](std::uint32_t ms) { PrescribedPause(ms); });
    reader.ReadMailFile(path);
    // The reader lives only for this call, so its zoom flag is copied out before it goes.
    ZoomFixedFlg = reader.zoomFixedFlg();
    FillParameterEditor();  // the read may have given ZOOM and ZoomFixed their defaults
}

void TFrmQlbx::PrescribedPause(std::uint32_t ms)
{
    QElapsedTimer waited;
    waited.start();
    Delay(ms);
    // The time really spent is added, not the time asked for: a pause of 100 ms that takes 130 ms
    // adds 130,000,000 ns.
    PrescribedWaitNs += waited.nsecsElapsed();
}

void TFrmQlbx::FormCreate()
{
    pmode = 0;
    srtcnum = 0;
    EditorEnterOn = false;
    // Linux has no compatibility layers to warn about.

    bool themeApplied = false;
    // A theme given at the start wins: themeApplied keeps the stored theme from replacing it once
    // the settings are read.
    if (FArgument.themeGiven) {
        ApplyTheme(FArgument.theme);
        themeApplied = true;
    }

    PageControl1->setTabVisible(PageData, false);
    // The hint, and one line on the two ways in, for whoever starts with an
    // empty window.
    Label9->setText(QStringLiteral("ここにメッセージ(ファイル)をドロップしてください<br><span style=\"font-size: 11pt\">"
                                   ".eml / .msg のメールファイルをここへドロップするか、"
                                   "「ファイル」→「メールを開く」で開きます</span>"));
    ClearMessageView();

    // FormClose saves the settings only while this is true; RunSettingsSwitch may change it.
    common_ConfigFlg = true;
    CompiledHelpFile = HelpFileLocation();

    MyAppDataPath = LocateWorkingFolder(FFolders);
    // A first start makes the personal folder; the store goes into it.
    if (!EnsureWorkingFolder(MyAppDataPath))
        FDialogs->error(QStringLiteral("作業フォルダーを作成できません: ") + MyAppDataPath);
    IniFilePath = SettingsFilePath(MyAppDataPath);
    FViewer->setHtmlProfileFolder(webViewFolder());

    const TIniFile ini(IniFilePath);
    // Stays an empty rectangle when there is no primary screen.
    QRect desktop;
    if (QScreen* screen = QGuiApplication::primaryScreen()) desktop = screen->availableGeometry();
    RestoreSettings(ini, desktop, FSettings);
    // Until the user's own choice of pages is saved, the start shows the
    // pages a reader needs (a first start showed no page at all): the header
    // page, and the HTML and attachment pages a message fills.
    const bool pagesChosen = ini.hasKey(QStringLiteral("Condition"), QStringLiteral("TAB1_Visible"));
    // Must come before ApplySettingsToWindow, which takes both the tab and its menu check mark
    // from this value.
    if (!pagesChosen) FSettings.Tab1Visible = true;
    ApplyGpgDefaults();
    ApplyFirstStartDatabase(MyAppDataPath, FSettings);

    if (!themeApplied) ApplyTheme(FSettings.StoredTheme);

    RestoreListFiles(MyAppDataPath, ini, FSettings);
    ApplySettingsToWindow();
    if (!pagesChosen) {
        PageControl1->setTabVisible(PageHtml, true);
        PageControl1->setTabVisible(PageAttach1, true);
        PageControl1->setCurrentIndex(PageInfo);
    }
    FBackupHost->page().ApplySettings();
    ApplyDpiSizes();

    // With no host the store is the file at Ldb_Path1. The semaphore belongs to that file and is
    // taken before CreateStore, but only if the file already exists.
    emb_Flg = FSettings.Ldb_Host1.isEmpty();
    if (emb_Flg && QFileInfo::exists(FSettings.Ldb_Path1))
        Semafore_Flg = FSemafore.acquire(FSettings.Ldb_Path1);

    // The close removes this folder with its message copies, so each start makes it anew.
    QDir().mkpath(mailDatFolder());
    PublishWindowTitle(kAppTitle);
    CreateStore();
    WireBackupToStore();
    FSenderPage->start(Panel1, Splitter1, PageControl1, command("MLSender"));
    Panel1->addWidget(FSenderPage->addressPanel());
}

// The upper panel's height is left out here: it can be set only once the window is shown, in
// showEvent.
void TFrmQlbx::ApplySettingsToWindow()
{
    setGeometry(FSettings.WindowBounds);
    PageControl1->setTabVisible(PageInfo, FSettings.Tab1Visible);
    PageControl1->setTabVisible(PageParams, FSettings.Tab3Visible);
    command("DispTAB1")->setChecked(FSettings.Tab1Visible);
    command("DispTAB3")->setChecked(FSettings.Tab3Visible);
    FillParameterEditor();
    ApplyViewerFontSettings();
}

void TFrmQlbx::FillParameterEditor()
{
    // Without the block, filling the table would fire itemChanged and write the values back into
    // Params while they are being read.
    QSignalBlocker block(ValueListEditor1);
    ValueListEditor1->setRowCount(FSettings.Params.count());
    for (int row = 0; row < FSettings.Params.count(); ++row) {
        auto* key = new QTableWidgetItem(FSettings.Params.keyAt(row));
        key->setFlags(key->flags() & ~Qt::ItemIsEditable);
        ValueListEditor1->setItem(row, 0, key);
        ValueListEditor1->setItem(row, 1, new QTableWidgetItem(FSettings.Params.valueAt(row)));
    }
}

void TFrmQlbx::CollectSettingsFromWindow()
{
    // A maximized or minimized window saves the geometry it would return to, not the one it has
    // now.
    FSettings.WindowBounds = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    const QList<int> sizes = Splitter1->sizes();
    // Before the first show the splitter's sizes mean nothing, so the stored height is kept. It is
    // also kept when the panel's size is 0; a size of 4 is saved as 10.
    if (FPanelSized && !sizes.isEmpty() && sizes.first() > 0) FSettings.Panel1Height = qMax(10, sizes.first());
    FSettings.Tab1Visible = PageControl1->isTabVisible(PageInfo);
    FSettings.Tab3Visible = PageControl1->isTabVisible(PageParams);
    // An empty name means the desktop's Japanese font. It stays empty while the viewer still uses
    // that font, so a later change of the desktop font is followed.
    if (!FSettings.FontName.isEmpty() || FViewer->textFont().family() != DesktopJapaneseFontFamily())
        FSettings.FontName = FViewer->textFont().family();
    FSettings.FontSize = FViewer->textFont().pointSize();
    FLook->collectSettings(FSettings);
    FBackupHost->page().CollectSettings();
    FStoredList->collectSettings();
    FSenderPage->collectSettings();
}

void TFrmQlbx::ApplyDpiSizes()
{
    const TDpiSizes sizes = DpiSizes(logicalDpiX());
    StatusPanel[0]->setFixedWidth(sizes.statusPanel0);
    StatusPanel[1]->setFixedWidth(sizes.statusPanel1);
    Splitter1->setHandleWidth(sizes.splitterHeight);
    FLook->setButtonIconSize(ToolBarIconSize());
}

QSize TFrmQlbx::ToolBarIconSize() const
{
    const TDpiSizes::Pictures pictures = DpiSizes(logicalDpiX()).toolBar;
    const int icon = pictures == TDpiSizes::Pictures::Large ? 32 : pictures == TDpiSizes::Pictures::Medium ? 24 : 16;
    return QSize(icon, icon);
}

void TFrmQlbx::PublishWindowTitle(const QString& title)
{
    setWindowTitle(title);
    // The file goes into the working folder, so MyAppDataPath must be set before the first call.
    SaveListFile(PathJoin(MyAppDataPath, kFormTitleFile), {title});
}

void TFrmQlbx::ActivateFromSecondStart(const QStringList& titles)
{
    if (!titles.contains(windowTitle()) && !titles.contains(kAppTitle)) return;
    // Only a minimized window is restored; showNormal would shrink a maximized one.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void TFrmQlbx::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!FPanelSized) {
        // The bars may need more room than the saved size gave: what they
        // need is kept on the screen too.
        if (const QScreen* s = screen()) {
            const QRect frame = frameGeometry();
            const QRect on = ClampToDesktop(frame, s->availableGeometry());
            if (on != frame) {
                const QRect inner = geometry();
                // setGeometry takes the area inside the frame, so the frame's margins come off
                // first. With the frame at x 100 and the inner area at 110, the left margin is 10;
                // a frame moved to x 0 puts the inner area at 10.
                setGeometry(on.marginsRemoved(QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                                                       frame.right() - inner.right(), frame.bottom() - inner.bottom())));
            }
        }
        // The splitter shares out its height only once it is laid out, so the
        // upper panel gets its stored height on the first show.
        FPanelSized = true;
        // With a splitter 600 high and a stored height of 200 this asks for 200 and 400. If the
        // stored height exceeds the splitter's, the lower part still asks for 1.
        Splitter1->setSizes({FSettings.Panel1Height, qMax(1, Splitter1->height() - FSettings.Panel1Height)});
    }
    if (massMailModeOn()) FSenderPage->focusBody();
    else FViewer->focusText();
}

void TFrmQlbx::closeEvent(QCloseEvent* event)
{
    // The close request is never refused.
    if (!FClosed) {
        // Set before the work starts, so a second close request, during it or after, does not run
        // the shutdown again.
        FClosed = true;
        FormCloseQuery();
        FormClose();
    }
    event->accept();
}

void TFrmQlbx::FormCloseQuery()
{
    // A gpg that never ends must neither hold up the close nor outlive it.
    StopGpg();
    // A batch intake still running when the window closes keeps what it registered.
    // The run is over with the window: the intake loop sees that it is
    // closed and stops before the next message.
    if (FIntakeRun) {
        // The commit needs the open store, which FormClose closes next. After the reset, the
        // registration object in the intake loop finds no run and has nothing left to commit.
        FIntakeRun->finish();
        FIntakeRun.reset();
    }
    if (QFileInfo(webViewFolder()).isDir()) {
        setCommandEnabled("Zoom_IncMgn", false);
        setCommandEnabled("Zoom_DecMgn", false);
        // The web view lets go of its profile, and gets a short pause, before the folder under it
        // is deleted.
        FViewer->releaseHtmlProfile();
        Delay(100);
        RemoveFolderTree(webViewFolder(), *FDialogs);
    }
    // The item may have been opened from its copy in the mail folder, so it is released before
    // that folder is removed.
    ReleaseOutlookItem();
    if (QFileInfo(mailDatFolder()).isDir()) RemoveFolderTree(mailDatFolder(), *FDialogs);
}

void TFrmQlbx::FormClose()
{
    // The store is let go here, not when the window object goes: a restart
    // starts the new program before that, and the new one opens this file.
    if (Dm_Ldb) {
        // An exception from closing the store is dropped here, so that the settings below are
        // still saved.
        try {
            Dm_Ldb->close();
        } catch (...) {
        }
    }
    if (!common_ConfigFlg) return;
    if (emb_Flg) FSemafore.release(true);
    CollectSettingsFromWindow();
    QDir().mkpath(MyAppDataPath);
    TIniFile ini(IniFilePath);  // keys this run does not know stay as they were
    SaveSettings(FSettings, ini);
    ini.save(IniFilePath);
    SaveListFiles(MyAppDataPath, FSettings);
}

void TFrmQlbx::Restart()
{
    FRestartRequested = true;
    // Runs the whole shutdown, so the settings are saved and the store is closed before the event
    // loop is told to end.
    close();
    QApplication::quit();
}
