// Mass-mail mode: the address panel, the page "Mail 送信" and their
// commands, wired to the sender library.
#include "app/SenderPage.h"

#include "app/AreaHost.h"
#include "core/Dialogs.h"
#include "core/IniFile.h"
#include "core/SettingsFields.h"
#include "core/WorkingFolders.h"
#include "core/Delay.h"
#include "core/ListFile.h"
#include "message/outlook/OutlookAutomation.h"
#include "sender/AddressListFile.h"
#include "sender/AddressRows.h"
#include "sender/KeyStrokes.h"
#include "sender/MailerRun.h"
#include "sender/OpenWithProgram.h"
#include "sender/SendRun.h"
#include "sender/SendingRoad.h"
#include "sender/SmtpPassword.h"
#include "sender/TemplateFile.h"
#include "sender/ui/RtfTextDocument.h"
#include "sender/ui/SenderPanels.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

struct TSenderState {
    TAddressRows rows;
    QVector<TAttachmentFile> attachments;  // (file name, path) in the order added
    bool closing = false;
    bool passwordLoaded = false;  // the credential store has been asked
    int viewerPanelHeight = -1;   // the upper panel's height before mass-mail mode
    // A run in progress: closing the window asks whether to stop it; a stop
    // ends it after the message in flight, and the window closes then.
    bool sending = false;
    bool stopRequested = false;
    bool closeAfterRun = false;
    bool resumeRequested = false;  // the next run is "N 行目から再開"
    // A "$MailBody.rtf" that could not be read is kept as it is on disk
    // until the user writes a template of their own.
    bool templateUnread = false;
    bool templateEdited = false;
};

namespace {
const QStringList kListFilters{QStringLiteral("Txtファイル(*.txt)")};
const QStringList kBodyFilters{QStringLiteral("リッチテキストファイル (*.rtf)"), QStringLiteral("テキストファイル (*.txt)"),
                               QStringLiteral("全てのファイル(*.*)")};
const QStringList kAttachFilters{QStringLiteral("pdfファイル (*.pdf)"), QStringLiteral("Excelファイル (*.xlsx)"),
                                 QStringLiteral("Wordファイル (*.docx)"), QStringLiteral("テキストファイル(*.txt)"),
                                 QStringLiteral("全てのファイル(*.*)")};

// Two rows of the same file name both send the file added last.
QVector<TAttachmentFile> JobAttachments(const QVector<TAttachmentFile>& added)
{
    QVector<TAttachmentFile> out;
    for (const TAttachmentFile& a : added) {
        QString path = a.path;
        for (const TAttachmentFile& b : added)
            if (b.name == a.name) path = b.path;
        out.append({a.name, path});
    }
    return out;
}

// What both ways of sending take from the window.
TSendJob WindowJob(const TSenderState& state, const TSettingsFields& f, const QString& templateText)
{
    TSendJob job;
    job.rows = state.rows.rows;
    job.templateText = templateText;
    job.subject = f.My_MailSubjectStr;
    job.fromLine = f.My_MailAddressStr;
    job.fromName = f.Msg_FromNameStr;
    job.attachments = JobAttachments(state.attachments);
    return job;
}

TSendEvents WindowEvents(IAreaHost& host, std::function<bool()> windowClosed, const std::shared_ptr<TSenderState>& state,
                         const QString& logPath)
{
    TSendEvents events;
    events.status = [&host](const QString& s) { host.setStatusText(s); };
    events.wait = [](int ms) { Delay(std::uint32_t(ms)); };
    events.log = [logPath](const TLogLine& line) { AppendSendLog(logPath, line); };
    events.stopping = [state, windowClosed] { return state->stopRequested || state->closing || windowClosed(); };
    return events;
}

QString SendLogPath(const QString& workingFolder) { return PathJoin(workingFolder, kSendLogFile); }

// The run log against the list as it stands: both pages offer "N 行目から
// 再開" while it holds an unfinished run of this list.
TResumePlan RefreshResume(const QString& logPath, const TSenderState& state, TSenderHeader* header)
{
    const TResumePlan plan = ReadResumePlan(logPath, state.rows.lines());
    for (QPushButton* b : {header->ResumeSmtp, header->ResumeMailer}) {
        b->setVisible(plan.available());
        b->setText(ResumeCaption(plan));
        b->setToolTip(QStringLiteral("前回の送信は途中で止まりました（%1 通送信済み）。送信済みの行は送らずに続きを送ります").arg(plan.sent));
    }
    return plan;
}

// Before a run: a resume takes its rows from the log; a run from the first
// row while the log holds an unfinished one asks first. False: no run.
bool PrepareRun(const QString& logPath, Dialogs& dialogs, TSenderState& state, TSenderHeader* header, TSendJob& job)
{
    const TResumePlan plan = RefreshResume(logPath, state, header);
    if (!std::exchange(state.resumeRequested, false)) return ConfirmFreshStart(plan, dialogs);
    if (!plan.available()) return false;
    job.startAt = plan.startRow;
    job.doneRows = plan.doneRows;
    job.sentBefore = plan.sent;
    job.copyDone = plan.copyDone;
    if (!plan.unknownRows.isEmpty()) {
        QStringList rows;
        for (int r : plan.unknownRows) rows << QString::number(r);
        dialogs.information(QStringLiteral("結果が不明な行（%1 行目）は送り直しません。届いたか確かめてください").arg(rows.join(QStringLiteral(", "))));
    }
    return true;
}

// Every send and resume button is off while a run goes on: two runs at once
// would send the same rows twice.
void SetSendButtonsEnabled(TSenderHeader* header, bool on)
{
    for (QPushButton* b : {header->Button9, header->Button11, header->ResumeMailer, header->ResumeSmtp}) b->setEnabled(on);
}

// Closing the window while a run goes on asks whether to stop it: a window
// that closed at once used to send every remaining row without its waits.
class TCloseDuringRun : public QObject {
public:
    TCloseDuringRun(QWidget* w, IAreaHost& host, std::shared_ptr<TSenderState> state)
        : QObject(w), FWindow(w), FHost(host), FState(std::move(state))
    {
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != FWindow || e->type() != QEvent::Close || !FState->sending) return false;
        if (FState->stopRequested) {
            e->ignore();  // the window closes once the message in flight is done
            return true;
        }
        const bool stop = FHost.dialogs().question(QStringLiteral("メールを送信中です。\r\n送信を中止してウィンドウを閉じますか?\r\n"
                                                                  "（送信中のメッセージを送り終えてから止めます）"),
                                                   Dialogs::Answer::No)
                          == Dialogs::Answer::Yes;
        if (stop && !FState->sending) return false;  // the run ended while the question was open
        if (stop) {
            FState->stopRequested = true;
            FState->closeAfterRun = true;
        }
        e->ignore();
        return true;
    }

private:
    QWidget* FWindow;
    IAreaHost& FHost;
    std::shared_ptr<TSenderState> FState;
};

// After a run: the buttons and the resume offer, and a close that waited for it.
void EndRun(QWidget* w, const QString& logPath, TSenderState& state, TSenderHeader* header)
{
    state.sending = false;
    state.stopRequested = false;
    SetSendButtonsEnabled(header, true);
    RefreshResume(logPath, state, header);
    if (std::exchange(state.closeAfterRun, false)) QTimer::singleShot(0, w, [w] { w->close(); });
}

// The password belongs to direct sending alone: the credential store is
// asked, and a store that cannot be reached is told, once the page needs
// it, never at start-up (a viewer-only user was told at every start).
void LoadPasswordOnce(IAreaHost& host, const QString& workingFolder, int codePage, TSenderState& state, TSenderHeader* header)
{
    if (state.passwordLoaded) return;
    state.passwordLoaded = true;
    QString storeError, notice;
    const QString password = LoadSmtpPassword(TSmtpPasswordStore(), workingFolder, codePage, &storeError, &notice);
    if (header->Edit20->text().isEmpty()) header->Edit20->setText(password);
    if (!storeError.isEmpty())
        host.setStatusText(QStringLiteral("資格情報ストアに接続できません（パスワードはこの実行中だけ使います）: ") + storeError);
    else if (!notice.isEmpty())
        host.setStatusText(notice);
}

// While a list has the focus, the print command is off.
class TFocusWatcher : public QObject {
public:
    TFocusWatcher(QObject* parent, std::function<void(bool)> onFocus) : QObject(parent), FOnFocus(std::move(onFocus)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::FocusIn) FOnFocus(true);
        if (e->type() == QEvent::FocusOut) FOnFocus(false);
        return false;
    }

private:
    std::function<void(bool)> FOnFocus;
};
} // namespace

TSenderPage::TSenderPage(QWidget& window, IAreaHost& host, TSettingsFields& settings, THooks hooks)
    : QObject(&window), FWindow(window), FHost(host), FSettings(settings), FHooks(std::move(hooks))
{
    FMailPage = new QWidget;
    auto* mailLayout = new QVBoxLayout(FMailPage);
    FSenderHeader = new TSenderHeader(FMailPage);
    mailLayout->addWidget(FSenderHeader);
    FBody = new QTextEdit(FMailPage);
    FBody->setObjectName("MailBodyEditor");
    FBody->setAcceptRichText(false);
    FBody->installEventFilter(this);
    FBody->viewport()->installEventFilter(this);
    connect(FBody, &QTextEdit::textChanged, this, &TSenderPage::bodyChanged);
    connect(FBody, &QTextEdit::cursorPositionChanged, this, &TSenderPage::caretMoved);
    mailLayout->addWidget(FBody);
    mailLayout->setStretchFactor(FBody, 1);
}

TSenderPage::~TSenderPage() = default;

QWidget* TSenderPage::addressPanel() const { return FAddressPanel; }

bool TSenderPage::closing() const { return FSender->closing || FHooks.windowClosed(); }

void TSenderPage::insertPlaceholder(const QString& text) { FBody->insertPlainText(text); }
void TSenderPage::undo() { FBody->undo(); }
void TSenderPage::cut() { FBody->cut(); }
void TSenderPage::copy() { FBody->copy(); }
void TSenderPage::paste() { FBody->paste(); }
QString TSenderPage::bodyText() const { return FBody->toPlainText(); }
QFont TSenderPage::bodyFont() const { return FBody->font(); }
bool TSenderPage::bodyEmpty() const { return FBody->document()->isEmpty(); }
QTextCursor TSenderPage::bodyCursor() const { return FBody->textCursor(); }
void TSenderPage::focusBody() { FBody->setFocus(); }

void TSenderPage::setBodyPopup(QMenu* menu, const QList<QAction*>& shortcuts)
{
    FBody->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FBody, &QWidget::customContextMenuRequested, this, [this, menu](const QPoint& at) { menu->popup(FBody->mapToGlobal(at)); });
    FBody->addActions(shortcuts);
}

bool TSenderPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FBody && event->type() == QEvent::FocusIn) emit bodyFocusChanged(true);
    if (watched == FBody && event->type() == QEvent::FocusOut) emit bodyFocusChanged(false);
    if (event->type() == QEvent::Enter && (watched == FBody->viewport() || watched == FBody))
        FHost.setCommandEnabled("EditorPrint", !bodyEmpty());
    return QObject::eventFilter(watched, event);
}

void TSenderPage::start(QWidget* upperPanel, QSplitter* splitter, QTabWidget* pages, QAction* toggle)
{
    FSender = std::make_shared<TSenderState>();
    ApplyThunderbirdPathDefault(FSettings.Params);
    ApplyFirstSendingRoad(TIniFile(FHooks.iniFilePath()), FSettings);
    // The panel is made at this point, once the window has its size: its
    // buttons and lists take their first widths from it.
    FAddressPanel = new TAddressPanel(upperPanel);
    TAddressPanel* panel = FAddressPanel;
    TSenderHeader* header = FSenderHeader;
    FBody->setAcceptRichText(true);

    // Settings into the fields; the fields keep the settings up to date.
    TSettingsFields& f = FSettings;
    header->Edit15->setText(f.Msg_FromNameStr);
    header->Edit13->setText(f.My_MailAddressStr);
    header->Edit14->setText(f.My_MailSubjectStr);
    header->Edit17->setText(f.SMTP_HostStr);
    header->Edit18->setText(f.SMTP_PortStr);
    header->Edit19->setText(f.SMTP_UserStr);
    (f.Mail_Encode == 1 ? header->Utf8On : header->Utf8Off)->setChecked(true);
    header->MethodTabs->setCurrentIndex(f.Mail_Tabindx == 1 ? 1 : 0);
    auto keepNonBlank = [](QString* field) {
        return [field](const QString& t) {
            if (!t.trimmed().isEmpty()) *field = t;
        };
    };
    connect(header->Edit15, &QLineEdit::textChanged, this, keepNonBlank(&f.Msg_FromNameStr));
    connect(header->Edit13, &QLineEdit::textChanged, this, [&f](const QString& t) { f.My_MailAddressStr = t; });
    connect(header->Edit14, &QLineEdit::textChanged, this, [&f](const QString& t) { f.My_MailSubjectStr = t; });
    connect(header->Edit17, &QLineEdit::textChanged, this, keepNonBlank(&f.SMTP_HostStr));
    connect(header->Edit18, &QLineEdit::textChanged, this, keepNonBlank(&f.SMTP_PortStr));
    connect(header->Edit19, &QLineEdit::textChanged, this, keepNonBlank(&f.SMTP_UserStr));

    // The address list with its check marks.
    for (int i = 0; i < f.AddressList.size(); ++i)
        FSender->rows.rows.append({f.AddressList[i], i < f.AddressChecked.size() && f.AddressChecked[i]});
    renderAddressRows(-1);
    panel->Button17->setText(FSender->rows.anyUnchecked() ? QStringLiteral("全選択") : QStringLiteral("全解除"));
    QListWidget* list = panel->CheckListBox1;
    connect(list, &QListWidget::itemChanged, this, [this, list](QListWidgetItem* item) {
        const int row = list->row(item);
        if (row >= 0 && row < FSender->rows.rows.size()) FSender->rows.rows[row].checked = item->checkState() == Qt::Checked;
    });
    connect(list, &QListWidget::itemClicked, this, [this, panel, list](QListWidgetItem* item) {
        const int row = list->row(item);
        panel->Edit12->setText(item->text());
        panel->Button6->setEnabled(row != 0);
        panel->Button8->setEnabled(row != list->count() - 1);
    });
    connect(panel->Edit12, &QLineEdit::textChanged, this, [this, panel, list](const QString& t) {
        if (t.isEmpty()) {
            list->clearSelection();
            return;
        }
        bool known = false;
        for (const TSendRow& r : FSender->rows.rows) known = known || r.text == t.trimmed();
        if (!known) panel->Button18->setEnabled(true);
    });
    connect(panel->Button18, &QPushButton::clicked, this, [this, panel] {
        if (FSender->rows.add(panel->Edit12->text())) renderAddressRows(FSender->rows.rows.size() - 1);
    });
    connect(panel->Button4, &QPushButton::clicked, this, [this, list] {
        QString refusal;
        if (FSender->rows.remove(list->currentRow(), FSettings.My_MailAddressStr, &refusal)) renderAddressRows(-1);
        else if (!refusal.isEmpty()) FHost.dialogs().error(refusal);
    });
    auto move = [this, panel, list](bool up) {
        const int at = FSender->rows.move(list->currentRow(), up);
        renderAddressRows(at);
        panel->Button6->setEnabled(at > 0);
        panel->Button8->setEnabled(at >= 0 && at < list->count() - 1);
    };
    connect(panel->Button6, &QPushButton::clicked, this, [move] { move(true); });
    connect(panel->Button8, &QPushButton::clicked, this, [move] { move(false); });
    connect(panel->Button17, &QPushButton::clicked, this, [this, panel, list] {
        list->clearSelection();
        const bool checkAll = panel->Button17->text() == QStringLiteral("全選択");
        FSender->rows.setAllChecked(checkAll);
        panel->Button17->setText(checkAll ? QStringLiteral("全解除") : QStringLiteral("全選択"));
        renderAddressRows(-1);
    });
    connect(panel->Button14, &QPushButton::clicked, this, [this, panel] {
        int idx = 0;
        const QStringList files = FHost.dialogs().openFiles(QStringLiteral("読込"), startFolder(), kListFilters, &idx);
        if (files.isEmpty()) return;
        FSettings.LData_Path = QFileInfo(files.first()).absolutePath();
        QStringList lines;
        if (LoadAddressListFile(files.first(), &lines) == TListFileResult::NotUtf8) {
            FHost.dialogs().error(kNotUtf8Message);
            return;
        }
        FSender->rows.setLines(lines, true);
        renderAddressRows(-1);
        panel->Button17->setText(QStringLiteral("全選択"));
    });
    connect(panel->Button15, &QPushButton::clicked, this, [this] {
        int idx = 0;
        QString path = FHost.dialogs().saveFile(QStringLiteral("保存"), startFolder(), kListFilters, &idx);
        if (path.isEmpty()) return;
        if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".txt");
        if (!SaveAddressListFile(path, FSender->rows.lines())) FHost.dialogs().error(QStringLiteral("保存できませんでした: ") + path);
        FSettings.LData_Path = QFileInfo(path).absolutePath();
    });
    connect(panel->Button3, &QPushButton::clicked, this, [this] {
        if (FHost.dialogs().question(QStringLiteral("※（My MailAddress）を除く全てのリストを削除します。\r\n処理を行いますか？"),
                               Dialogs::Answer::No) != Dialogs::Answer::Yes)
            return;
        FSender->rows.clearKeeping(FSettings.My_MailAddressStr);
        renderAddressRows(-1);
    });
    connect(panel->Button27, &QPushButton::clicked, this, [this] { openAddressListWithProgram(); });

    // Attachments.
    connect(panel->Button21, &QPushButton::clicked, this, [this] {
        int idx = 4;
        const QStringList files = FHost.dialogs().openFiles(QStringLiteral("添付読込"), startFolder(), kAttachFilters, &idx);
        if (files.isEmpty()) return;
        FSender->attachments.append({QFileInfo(files.first()).fileName(), QFileInfo(files.first()).absoluteFilePath()});
        refreshAttachmentList();
    });
    connect(panel, &TAddressPanel::filesDropped, this, [this](const QStringList& paths) {
        if (!FHooks.massMailMode()) return;
        for (const QString& p : paths) FSender->attachments.append({QFileInfo(p).fileName(), QFileInfo(p).absoluteFilePath()});
        refreshAttachmentList();
    });
    connect(panel->Button25, &QPushButton::clicked, this, [this, panel] {
        for (QTreeWidgetItem* item : panel->ListView3->selectedItems()) {
            for (int i = 0; i < FSender->attachments.size(); ++i)
                if (FSender->attachments[i].name == item->text(0)) {
                    FSender->attachments.removeAt(i);
                    break;
                }
        }
        refreshAttachmentList();
    });
    for (QWidget* w : {static_cast<QWidget*>(list), static_cast<QWidget*>(panel->ListView3)})
        w->installEventFilter(new TFocusWatcher(w, [this, panel](bool in) {
            FHost.setCommandEnabled("EditorPrint", !in);
            if (in && QApplication::focusWidget() == panel->CheckListBox1) panel->Button4->setEnabled(true);
        }));

    // The template.
    TRtfDocument doc;
    QString damage;
    if (ReadRtf(f.MailBodyRtf, &doc, FSettings.AnsiCodePage, &damage)) {
        RtfToTextDocument(doc, FBody->document());
    } else if (damage.isEmpty()) {
        FBody->setPlainText(QString::fromUtf8(f.MailBodyRtf));
    } else {
        // A damaged template is left out, as an unreadable one is, and its
        // file is kept: the empty editor is not written over it.
        FSender->templateUnread = true;
        FHost.setStatusText(QStringLiteral("「%1」が壊れているため読み込めませんでした（ファイルはそのまま残します）: ").arg(kMailBodyFile) + damage);
    }
    connect(FBody->document(), &QTextDocument::contentsChanged, this, [this] { FSender->templateEdited = true; });
    connect(header->Button22, &QPushButton::clicked, this, [this] {
        int idx = 0;
        const QStringList files = FHost.dialogs().openFiles(QStringLiteral("読込"), startFolder(), kBodyFilters, &idx);
        if (files.isEmpty()) return;
        FSettings.LData_Path = QFileInfo(files.first()).absolutePath();
        TRtfDocument body;
        QString error;
        int codePage = 0;
        if (!LoadTemplateFile(files.first(), FSettings.AnsiCodePage, &body, &error, &codePage)) {
            FHost.setStatusText(QStringLiteral("読み込めませんでした: ") + error);
            return;
        }
        RtfToTextDocument(body, FBody->document());
        if (codePage) FHost.setStatusText(CodePageNotice(codePage));
    });
    connect(header->Button23, &QPushButton::clicked, this, [this] {
        int idx = 0;
        const QString path = FHost.dialogs().saveFile(QStringLiteral("保存"), startFolder(), kBodyFilters, &idx);
        if (path.isEmpty()) return;
        if (!SaveWholeFile(path, WriteRtf(TextDocumentToRtf(FBody->document()))))
            FHost.dialogs().error(QStringLiteral("保存できませんでした: ") + path);
        FSettings.LData_Path = QFileInfo(path).absolutePath();
    });
    connect(header->Button24, &QPushButton::clicked, this, [this] {
        if (FHost.dialogs().question(QStringLiteral("メッセージの内容を削除します。\r\n処理を行いますか？"), Dialogs::Answer::No)
            == Dialogs::Answer::Yes)
            FBody->clear();
    });
    connect(header->Button26, &QPushButton::clicked, this, [this] { openTemplateWithProgram(); });

    // Direct sending and the password.
    connect(header->BitBtn1, &QToolButton::toggled, this,
            [header](bool plain) { header->Edit20->setEchoMode(plain ? QLineEdit::Normal : QLineEdit::Password); });
    connect(header->Button10, &QPushButton::clicked, this, [this, header] {
        const QString password = header->Edit20->text().trimmed();
        if (password.isEmpty()) return;  // a stored password is never cleared this way
        header->Button10->setEnabled(false);
        QString error;
        if (TSmtpPasswordStore().write(password, &error)) FHost.setStatusText(QStringLiteral("パスワードを保存しました"));
        else FHost.setStatusText(QStringLiteral("資格情報ストアに保存できません（この実行中だけ使います）: ") + error);
        header->Button10->setEnabled(true);
    });
    connect(header->Button11, &QPushButton::clicked, this, [this] { runSmtpSend(); });
    connect(header->ResumeSmtp, &QPushButton::clicked, this, [this] {
        FSender->resumeRequested = true;
        runSmtpSend();
    });
    connect(header->ResumeMailer, &QPushButton::clicked, this, [this] {
        FSender->resumeRequested = true;
        runMailerSend();
    });
    FWindow.installEventFilter(new TCloseDuringRun(&FWindow, FHost, FSender));
    RefreshResume(SendLogPath(FHooks.workingFolder()), *FSender, header);

    // Sending through a desktop mailer.
    header->Edit16->setText(f.ExchangerAccountStr);
    (f.MailerIndx == 0 ? header->MailerOutlook : header->MailerThunderbird)->setChecked(true);
    header->Label16->setEnabled(f.MailerIndx == 0);
    header->Edit16->setEnabled(f.MailerIndx == 0);
    connect(header->MailerOutlook, &QRadioButton::toggled, this, [this, header](bool outlook) {
        FSettings.MailerIndx = outlook ? int(TMailer::Outlook) : int(TMailer::Thunderbird);
        header->Label16->setEnabled(outlook);
        header->Edit16->setEnabled(outlook);
    });
    connect(header->MailerOutlook, &QRadioButton::clicked, this, [this, header] {
        const TIniFile ini(FHooks.iniFilePath());
        const QString C = QStringLiteral("Connection");
        const QStringList domains{ini.readString(C, QStringLiteral("OutlookMailDomain1"), kOutlookMailDomains[0]),
                                  ini.readString(C, QStringLiteral("OutlookMailDomain2"), kOutlookMailDomains[1])};
        CheckOutlookChoice(FSettings.My_MailAddressStr, header->Edit16->text(), domains, FHost.dialogs());
    });
    connect(header->Edit16, &QLineEdit::textChanged, this, [this, header](const QString& t) {
        if (t.trimmed().isEmpty()) header->MailerThunderbird->setChecked(true);
        else FSettings.ExchangerAccountStr = t;
    });
    connect(header->Button9, &QPushButton::clicked, this, [this] { runMailerSend(); });
    auto directPageShown = [this, header, pages] {
        if (FHooks.massMailMode() && pages->currentWidget() == FMailPage && header->MethodTabs->currentIndex() == 1)
            LoadPasswordOnce(FHost, FHooks.workingFolder(), FSettings.AnsiCodePage, *FSender, header);
    };
    connect(pages, &QTabWidget::currentChanged, this, directPageShown);
    connect(header->MethodTabs, &QTabWidget::currentChanged, this, directPageShown);

    // In mass-mail mode the template shares the height with the address
    // list: the list gives up what it has beyond a third (the template had
    // three lines), and gets it back when the mode ends. The viewer's own
    // height is the one the settings keep.
    connect(toggle, &QAction::toggled, this, [this, splitter](bool on) {
        const QList<int> sizes = splitter->sizes();
        if (sizes.size() != 2 || sizes[0] + sizes[1] <= 0) return;
        const int total = sizes[0] + sizes[1];
        if (on) {
            FSender->viewerPanelHeight = sizes[0];
            const int upper = qMin(sizes[0], total / 3);
            splitter->setSizes({upper, total - upper});
        } else if (FSender->viewerPanelHeight > 0) {
            splitter->setSizes({FSender->viewerPanelHeight, qMax(1, total - FSender->viewerPanelHeight)});
            FSender->viewerPanelHeight = -1;
        }
    });
}

// An editor for "規定のアプリで編集" instead of the desktop's default program.
QString TSenderPage::editorCommand() const
{
    return TIniFile(FHooks.iniFilePath()).readString(QStringLiteral("Connection"), QStringLiteral("EditorCommand"), QString());
}

QString TSenderPage::startFolder() const
{
    return FSettings.LData_Path.isEmpty() ? FHooks.workingFolder() : FSettings.LData_Path;
}

void TSenderPage::renderAddressRows(int select)
{
    QListWidget* list = FAddressPanel->CheckListBox1;
    const QSignalBlocker block(list);
    list->clear();
    for (const TSendRow& r : FSender->rows.rows) {
        auto* item = new QListWidgetItem(r.text, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(r.checked ? Qt::Checked : Qt::Unchecked);
    }
    if (select >= 0 && select < list->count()) list->setCurrentRow(select);
    // Another list, or the same one edited: the log's offer follows it.
    if (FSenderHeader) RefreshResume(SendLogPath(FHooks.workingFolder()), *FSender, FSenderHeader);
}

void TSenderPage::refreshAttachmentList()
{
    QTreeWidget* view = FAddressPanel->ListView3;
    view->clear();
    const QMimeDatabase mimes;
    for (const TAttachmentFile& a : FSender->attachments) {
        const QMimeType type = mimes.mimeTypeForFile(a.path, QMimeDatabase::MatchExtension);
        auto* item = new QTreeWidgetItem(view, {a.name, type.name()});
        item->setIcon(0, QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName())));
    }
}

void TSenderPage::collectSettings()
{
    if (!FSender) return;
    FSettings.AddressList = FSender->rows.lines();
    FSettings.AddressChecked.clear();
    for (const TSendRow& r : FSender->rows.rows) FSettings.AddressChecked.append(r.checked);
    // An unread template's bytes go back as they were read.
    if (!FSender->templateUnread || FSender->templateEdited)
        FSettings.MailBodyRtf = WriteRtf(TextDocumentToRtf(FBody->document()));
    FSettings.Mail_Encode = FSenderHeader->Utf8On->isChecked() ? 1 : 0;
    FSettings.Mail_Tabindx = FSenderHeader->MethodTabs->currentIndex();
    if (FSender->viewerPanelHeight > 0) FSettings.Panel1Height = FSender->viewerPanelHeight;
    FSender->closing = true;
}

void TSenderPage::runSmtpSend()
{
    TSenderHeader* h = FSenderHeader;
    LoadPasswordOnce(FHost, FHooks.workingFolder(), FSettings.AnsiCodePage, *FSender, h);
    TSendJob job = WindowJob(*FSender, FSettings, FBody->toPlainText());
    if (!PrepareRun(SendLogPath(FHooks.workingFolder()), FHost.dialogs(), *FSender, h, job)) return;
    FSender->sending = true;
    SetSendButtonsEnabled(h, false);
    job.utf8Chosen = h->Utf8On->isChecked();
    const TIniFile ini(FHooks.iniFilePath());
    TSmtpSettings smtp;
    smtp.host = FSettings.SMTP_HostStr;
    smtp.port = FSettings.SMTP_PortStr;
    smtp.user = FSettings.SMTP_UserStr;
    smtp.password = h->Edit20->text();
    smtp.extraCaFile = ini.readString(QStringLiteral("Connection"), QStringLiteral("SMTP_CAFile"), QString());
    ReadSmtpTimeouts(ini, &smtp);
    // The session runs beside the window, which stays live (and can be asked to stop).
    TSmtpTransport transport(smtp, [](int ms) { Delay(std::uint32_t(ms)); });
    FAddressPanel->CheckListBox1->clearSelection();
    RunSmtpSendCommand(job, transport, FHost.dialogs(), WindowEvents(FHost, FHooks.windowClosed, FSender, SendLogPath(FHooks.workingFolder())));
    EndRun(&FWindow, SendLogPath(FHooks.workingFolder()), *FSender, h);
}

void TSenderPage::runMailerSend()
{
    TSenderHeader* h = FSenderHeader;
    TMailerJob job{WindowJob(*FSender, FSettings, FBody->toPlainText())};
    if (!PrepareRun(SendLogPath(FHooks.workingFolder()), FHost.dialogs(), *FSender, h, job)) return;
    FSender->sending = true;
    SetSendButtonsEnabled(h, false);
    job.mailer = h->MailerOutlook->isChecked() ? TMailer::Outlook : TMailer::Thunderbird;
    job.thunderbirdPath = ThunderbirdPath(FSettings.Params);
    job.exchangerAccount = FSettings.ExchangerAccountStr;
    FAddressPanel->CheckListBox1->clearSelection();
    const TSendEvents events = WindowEvents(FHost, FHooks.windowClosed, FSender, SendLogPath(FHooks.workingFolder()));
    // No Outlook can be reached from here: its road ends at its first call.
    TNoOutlook outlook;
    TXTestKeyStrokes keys;
    RunMailerSendCommand(TMailerContext{job, FHost.dialogs(), events, outlook, keys});
    EndRun(&FWindow, SendLogPath(FHooks.workingFolder()), *FSender, h);
}

void TSenderPage::openTemplateWithProgram()
{
    const QString path = PathJoin(FHooks.workingFolder(), kMailBodyFile);
    // A damaged file that was never read is opened as it is, to be mended there.
    if (!FSender->templateUnread || FSender->templateEdited)
        SaveWholeFile(path, WriteRtf(TextDocumentToRtf(FBody->document())));
    Delay(500);
    OpenWithDefaultProgram(path, editorCommand(), FHost.dialogs(), [this] { return closing(); });
    Delay(500);
    TRtfDocument doc;
    if (!closing() && LoadTemplateFile(path, FSettings.AnsiCodePage, &doc)) {
        RtfToTextDocument(doc, FBody->document());
        FSender->templateUnread = false;
    }
}

void TSenderPage::openAddressListWithProgram()
{
    const QString path = PathJoin(FHooks.workingFolder(), kMailAddressListFile);
    SaveAddressListFile(path, FSender->rows.lines());
    Delay(500);
    OpenWithDefaultProgram(path, editorCommand(), FHost.dialogs(), [this] { return closing(); });
    Delay(500);
    QStringList lines;
    if (closing() || LoadAddressListFile(path, &lines) != TListFileResult::Ok) return;
    FSender->rows.setLines(lines, false);
    renderAddressRows(-1);
    FAddressPanel->Button17->setText(QStringLiteral("全選択"));
}
