#include "QlbxMain.h"

#include "Delay.h"
#include "ListFile.h"
#include "MailReader.h"
#include "WindowMessageView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>

namespace {
const char* kEditLabels[8] = {"メッセージ ID:", "受信日時:", "アカウント キー:", "送信名(差出人):",
                              "送信アドレス(差出人):", "受信名(アカウント):", "受信アドレス(宛先):",
                              "題目(メール件名):"};

// Mail HTML is untrusted: it may name files on this machine or remote
// addresses, and neither is fetched.
class TSafeTextBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl&) override { return {}; }
};
} // namespace

TFrmQlbx::TFrmQlbx(const TStartupArgument& arg, const TFolderCandidates& folders, Dialogs* dialogs)
    : FFolders(folders), FArgument(arg)
{
    if (dialogs) {
        FDialogs = dialogs;
    } else {
        FOwnDialogs = std::make_unique<TQtDialogs>(this);
        FDialogs = FOwnDialogs.get();
    }
    setObjectName("FrmQlbx");
    setWindowTitle(kAppTitle);
    BuildWidgets();
    BuildCommands();
    FView = std::make_unique<TWindowMessageView>(*this);
}

TFrmQlbx::~TFrmQlbx() = default;

void TFrmQlbx::BuildWidgets()
{
    auto* fileMenu = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    QAction* exitAction = fileMenu->addAction(QStringLiteral("終了(&X)"));
    exitAction->setObjectName("FileExit");
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName("Splitter1");

    Panel1 = new QStackedWidget(Splitter1);
    Panel1->setObjectName("Panel1");
    Label9 = new QLabel(Panel1);
    Label9->setObjectName("Label9");
    Label9->setAlignment(Qt::AlignCenter);
    Label9->setWordWrap(true);
    Label9->setAutoFillBackground(true);
    Label9->setStyleSheet("QLabel { font-size: 16pt; background: palette(tool-tip-base); color: palette(tool-tip-text); }");
    Editor = new QPlainTextEdit(Panel1);
    Editor->setObjectName("Editor");
    Editor->setReadOnly(true);
    Editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    Panel1->addWidget(Label9);
    Panel1->addWidget(Editor);
    // The drop hint shows while the text view is empty.
    connect(Editor, &QPlainTextEdit::textChanged, this,
            [this] { Panel1->setCurrentWidget(Editor->document()->isEmpty() ? static_cast<QWidget*>(Label9) : Editor); });

    PageControl1 = new QTabWidget(Splitter1);
    PageControl1->setObjectName("PageControl1");

    HtmlView = new TSafeTextBrowser;
    HtmlView->setObjectName("EdgeBrowser1");
    HtmlView->setOpenLinks(false);
    PageControl1->addTab(HtmlView, QStringLiteral("HTML"));

    ListView1 = new QListWidget;
    ListView1->setObjectName("ListView1");
    ListView1->setViewMode(QListView::IconMode);
    PageControl1->addTab(ListView1, QStringLiteral("添付ファイルⅠ"));
    ListView2 = new QListWidget;
    ListView2->setObjectName("ListView2");
    ListView2->setViewMode(QListView::IconMode);
    PageControl1->addTab(ListView2, QStringLiteral("添付ファイルⅡ"));

    auto* info = new QWidget;
    auto* form = new QFormLayout(info);
    for (int i = 0; i < 8; ++i) {
        Edit[i] = new QLineEdit(info);
        Edit[i]->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        form->addRow(QString::fromUtf8(kEditLabels[i]), Edit[i]);
    }
    PageControl1->addTab(info, QStringLiteral("書誌情報"));

    ValueListEditor1 = new QTableWidget(0, 2);
    ValueListEditor1->setObjectName("ValueListEditor1");
    ValueListEditor1->setHorizontalHeaderLabels({QStringLiteral("キー"), QStringLiteral("値")});
    ValueListEditor1->horizontalHeader()->setStretchLastSection(true);
    ValueListEditor1->verticalHeader()->hide();
    connect(ValueListEditor1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == 1) FSettings.Params.setValueAt(item->row(), item->text());
    });
    PageControl1->addTab(ValueListEditor1, QStringLiteral("パラメータ設定"));

    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName("Memo1");
    PageControl1->addTab(Memo1, QStringLiteral("Data"));
    PageControl1->addTab(new QWidget, QStringLiteral("DB File処理"));
    PageControl1->addTab(new QWidget, QStringLiteral("Mail 送信"));
    for (int page : {PageHtml, PageAttach1, PageAttach2, PageBackup, PageMail})
        PageControl1->setTabVisible(page, false);

    setCentralWidget(Splitter1);

    for (int i = 0; i < 3; ++i) {
        StatusPanel[i] = new QLabel(this);
        StatusPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        statusBar()->addWidget(StatusPanel[i], i == 2 ? 1 : 0);
    }
}

void TFrmQlbx::BuildCommands()
{
    // The commands the reader and the display switch on and off; their menus
    // and buttons come with the full command table.
    const std::pair<const char*, const char*> commands[] = {
        {"DBUpdate", "DB更新"},          {"MessageSave", "メールを保存する"},
        {"OpenWith", "関連付けで開く"},  {"OpenWithA1", "関連付けで開く"},
        {"Zoom_IncMgn", "表示倍率＋"},   {"Zoom_DecMgn", "表示倍率－"},
    };
    for (const auto& [name, caption] : commands) {
        auto* action = new QAction(QString::fromUtf8(caption), this);
        action->setObjectName(name);
        action->setEnabled(false);
        addAction(action);
    }
}

QAction* TFrmQlbx::command(const QString& name) const
{
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

void TFrmQlbx::setCommandEnabled(const QString& name, bool enabled)
{
    if (QAction* a = command(name)) a->setEnabled(enabled);
}

void TFrmQlbx::ClearMessageView() { ::ClearMessageView(FMessage, *FView); }

void TFrmQlbx::ShowMessageFile(const QString& path)
{
    FMessage.awk_MessageFile = path;
    TMailReader reader(FMessage, FSettings.Params, *FView, *FDialogs, MyAppDataPath);
    reader.ReadMailFile(path);
    FillParameterEditor();  // the read may have given ZOOM and ZoomFixed their defaults
}

void TFrmQlbx::setStatusText(const QString& text) { StatusPanel[2]->setText(text); }

void TFrmQlbx::FormCreate()
{
    pmode = 0;
    srtcnum = 0;
    EditorEnterOn = false;
    // Linux has no compatibility layers to warn about.

    bool themeApplied = false;
    if (FArgument.themeGiven) {
        ApplyTheme(FArgument.theme);
        themeApplied = true;
    }

    PageControl1->setTabVisible(PageData, false);
    Label9->setText(QStringLiteral("ここにメッセージ(ファイル)をドロップしてください"));
    ClearMessageView();

    common_ConfigFlg = true;
    CompiledHelpFile = ProgramFolder() + "Quillboxhlp.html";

    MyAppDataPath = LocateWorkingFolder(FFolders);
    IniFilePath = SettingsFilePath(MyAppDataPath);

    const TIniFile ini(IniFilePath);
    QRect desktop;
    if (QScreen* screen = QGuiApplication::primaryScreen()) desktop = screen->availableGeometry();
    RestoreSettings(ini, desktop, FSettings);
    ApplyFirstStartDatabase(MyAppDataPath, FSettings);

    if (!themeApplied) ApplyTheme(FSettings.StoredTheme);

    RestoreListFiles(MyAppDataPath, ini, FSettings);
    ApplySettingsToWindow();
    ApplyDpiSizes();

    emb_Flg = FSettings.Ldb_Host1.isEmpty();
    if (emb_Flg && QFileInfo::exists(FSettings.Ldb_Path1))
        Semafore_Flg = FSemafore.acquire(FSettings.Ldb_Path1);

    QDir().mkpath(mailDatFolder());
    PublishWindowTitle(kAppTitle);
}

void TFrmQlbx::ApplyTheme(int number)
{
    // The styles themselves arrive with the theme commands; the number is kept.
    StyleNum = static_cast<quint16>(number);
    FSettings.StyleNum = number;
}

void TFrmQlbx::ApplySettingsToWindow()
{
    setGeometry(FSettings.WindowBounds);
    PageControl1->setTabVisible(PageInfo, FSettings.Tab1Visible);
    PageControl1->setTabVisible(PageParams, FSettings.Tab3Visible);
    FillParameterEditor();
    QFont font(FSettings.FontName, FSettings.FontSize);
    Editor->setFont(font);
}

void TFrmQlbx::FillParameterEditor()
{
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
    FSettings.WindowBounds = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    const QList<int> sizes = Splitter1->sizes();
    if (!sizes.isEmpty() && sizes.first() > 0) FSettings.Panel1Height = qMax(10, sizes.first());
    FSettings.Tab1Visible = PageControl1->isTabVisible(PageInfo);
    FSettings.Tab3Visible = PageControl1->isTabVisible(PageParams);
    FSettings.FontName = Editor->font().family();
    FSettings.FontSize = Editor->font().pointSize();
    FSettings.StyleNum = StyleNum;
}

void TFrmQlbx::ApplyDpiSizes()
{
    const int dpi = logicalDpiX();
    const TDpiSizes sizes = DpiSizes(dpi);
    StatusPanel[0]->setFixedWidth(sizes.statusPanel0);
    StatusPanel[1]->setFixedWidth(sizes.statusPanel1);
    Splitter1->setHandleWidth(sizes.splitterHeight);
}

void TFrmQlbx::PublishWindowTitle(const QString& title)
{
    setWindowTitle(title);
    SaveListFile(PathJoin(MyAppDataPath, kFormTitleFile), {title});
}

void TFrmQlbx::ActivateFromSecondStart(const QStringList& titles)
{
    if (!titles.contains(windowTitle()) && !titles.contains(kAppTitle)) return;
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void TFrmQlbx::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!FPanelSized) {
        // The splitter shares out its height only once it is laid out, so the
        // upper panel gets its stored height on the first show.
        FPanelSized = true;
        Splitter1->setSizes({FSettings.Panel1Height, qMax(1, Splitter1->height() - FSettings.Panel1Height)});
    }
    Editor->setFocus();
}

void TFrmQlbx::closeEvent(QCloseEvent* event)
{
    // The close request is never refused.
    if (!FClosed) {
        FClosed = true;
        FormCloseQuery();
        FormClose();
    }
    event->accept();
}

void TFrmQlbx::FormCloseQuery()
{
    if (QFileInfo(webViewFolder()).isDir()) {
        Delay(100);
        RemoveFolderTree(webViewFolder(), *FDialogs);
    }
    if (QFileInfo(mailDatFolder()).isDir()) RemoveFolderTree(mailDatFolder(), *FDialogs);
}

void TFrmQlbx::FormClose()
{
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
    close();
    QApplication::quit();
}
