/*
 * Builds and runs a modal form that edits a database target, made up of a host and a file path,
 * and can add a service port entry to the services file. The constructor fills the form from the
 * command object, the path history file and the services file. The event filter then moves typed
 * or picked paths into the history and uses the OK button's default state as a flag for what Enter
 * does. OK and Cancel pass the target through the command, and closing goes through done(), which
 * writes the history back.
 */
#include "store/ui/DBSet.h"

#include "core/Dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kRegisteredText = QStringLiteral("gds_db(3050) 登録されています");
const QString kRegisteredNowText = QStringLiteral("gds_db(3050) 登録済み");
const QString kRegisterPromptText = QStringLiteral("登録ボタンをクリックしてください");

// Accepts both the main and the keypad Enter key. The type test has to come first, because the
// cast is valid only for key events.
bool IsEnter(QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
} // namespace

// The command and the dialogs object are held by reference, so both must outlive this form.
TDBSetFrm::TDBSetFrm(const TDBSetDialogSetup& setup, TDBSetCommand& command, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), FSetup(setup), FCommand(command), FDialogs(dialogs)
{
    // A screen that reports no resolution counts as 96, so scaled() never yields zero widths. At
    // 120 dots per inch scaled(460) gives 460 * 120 / 96 = 575.
    FDpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    FPicked = FSetup.lastPicked ? *FSetup.lastPicked : 0;
    setWindowTitle(QStringLiteral("DB設定"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* v = new QVBoxLayout(this);
    auto* port = new QHBoxLayout;
    port->addWidget(new QLabel(QStringLiteral("サービス・ポート："), this));
    PortStatus = new QLabel(this);
    port->addWidget(PortStatus, 1);
    RegisterButton = new QPushButton(QStringLiteral("登録"), this);
    RegisterButton->setAutoDefault(false);
    connect(RegisterButton, &QPushButton::clicked, this, &TDBSetFrm::RegisterClick);
    port->addWidget(RegisterButton);
    v->addLayout(port);
    PortNote = new QLabel(QStringLiteral("組込版DBのときは、サービスポートの登録は必要ありません"), this);
    v->addWidget(PortNote);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("ホスト名："), this), 0, 0);
    HostEdit = new QLineEdit(this);
    grid->addWidget(HostEdit, 0, 1, 1, 2);
    HostNote = new QLabel(QStringLiteral("組込版DBのときは、ホスト名はブランクにする(Localhost は不可)"), this);
    grid->addWidget(HostNote, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Quillbox LDB："), this), 2, 0);
    DBPathBox = new QComboBox(this);
    DBPathBox->setEditable(true);
    // Enter must not make the box add the typed text as an item itself, since its items are a copy
    // of DBPathHistory.
    DBPathBox->setInsertPolicy(QComboBox::NoInsert);
    DBPathBox->setMaxVisibleItems(THistoryList::kMaxEntries);
    DBPathBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    grid->addWidget(DBPathBox, 2, 1);
    BrowseButton = new QToolButton(this);
    BrowseButton->setText(QStringLiteral("…"));
    connect(BrowseButton, &QToolButton::clicked, this, &TDBSetFrm::BrowseClick);
    grid->addWidget(BrowseButton, 2, 2);
    grid->setColumnStretch(1, 1);
    v->addLayout(grid);

    // The notes stand out: red on the platform's own look, the theme's
    // highlight colour otherwise.
    for (QLabel* note : {PortNote, HostNote}) {
        QPalette p = note->palette();
        p.setColor(QPalette::WindowText, FSetup.styleNum == 0 ? QColor(Qt::red) : palette().color(QPalette::Highlight));
        note->setPalette(p);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* b : {OkButton, CancelButton, CloseButton}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &TDBSetFrm::OkClick);
    connect(CancelButton, &QPushButton::clicked, this, &TDBSetFrm::CancelClick);
    // Result 2 differs from Accepted (1) and Rejected (0), so the caller can tell Close apart. The
    // command is not called on this way out.
    connect(CloseButton, &QPushButton::clicked, this, [this] { done(2); });
    v->addLayout(buttons);

    for (QObject* o : {static_cast<QObject*>(HostEdit), static_cast<QObject*>(DBPathBox),
                       static_cast<QObject*>(DBPathBox->lineEdit())})
        o->installEventFilter(this);
    // A pick only notes its index and withdraws the default from OK. The history is told of it
    // later, on Enter or a double-click in the editor.
    connect(DBPathBox, &QComboBox::activated, this, [this](int index) {
        FPicked = index;
        OkButton->setDefault(false);
    });

    // Opening: the saved target, the history, and the services file.
    HostEdit->setText(FCommand.savedHost());
    DBPathHistory.entries = LoadHistoryFile(QDir(FSetup.workingFolder).filePath(kDBFileHistory), 1252);
    const QString first = DBPathHistory.entries.value(0);
    showHistory(first == FCommand.savedPath() ? first : FCommand.savedPath());
    switch (ReadServicesState(FSetup.servicesPath)) {
    case TServicesState::Registered:
        PortStatus->setText(kRegisteredText);
        RegisterButton->hide();
        break;
    case TServicesState::NotRegistered:
        PortStatus->setText(kRegisterPromptText);
        break;
    case TServicesState::Missing:
        break;
    }

    // Sizing comes last because the status text and a hidden register button affect the size hint.
    setMinimumWidth(scaled(460));
    setFixedHeight(sizeHint().height());
    resize(qMax(scaled(460), sizeHint().width()), height());
}

// Refills the list from DBPathHistory and shows the given text. The text is set last, because
// clearing, adding items and resetting the index each change the edit field. Signals are blocked
// so that the refill does not look like a user's change.
void TDBSetFrm::showHistory(const QString& text)
{
    const QSignalBlocker block(DBPathBox);
    DBPathBox->clear();
    DBPathBox->addItems(DBPathHistory.entries);
    DBPathBox->setCurrentIndex(-1);
    DBPathBox->setEditText(text);
}

// Enter works in two steps: the first commits the path and makes OK the default, the second runs
// OkClick(). Handled Enter presses return true, so the dialog does not act on them again.
bool TDBSetFrm::eventFilter(QObject* watched, QEvent* event)
{
    const bool inBox = watched == DBPathBox || watched == DBPathBox->lineEdit();
    if (watched != HostEdit && !inBox) return QDialog::eventFilter(watched, event);
    if (IsEnter(event)) {
        if (OkButton->isDefault()) {
            OkClick();
            return true;
        }
        if (inBox) {
            DBPathHistory.picked(FPicked);
            showHistory(DBPathHistory.enter(DBPathBox->currentText(), false));
        }
        OkButton->setDefault(true);
        return true;
    }
    // Another key, a click or a new focus means editing has resumed, so the next Enter commits
    // again instead of closing.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::FocusIn:
    case QEvent::MouseButtonPress:
        OkButton->setDefault(false);
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == DBPathBox->lineEdit()) {
            DBPathHistory.picked(FPicked);
            showHistory(DBPathHistory.enter(DBPathBox->currentText(), false));
        }
        break;
    case QEvent::FocusOut:
        // Opening the drop-down list also takes the focus away; refilling the box then would
        // replace the items while the user is choosing. An empty field is not handed to the
        // history.
        if (watched == DBPathBox->lineEdit() && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
            !DBPathBox->currentText().isEmpty())
            showHistory(DBPathHistory.leave(DBPathBox->currentText()));
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TDBSetFrm::RegisterClick()
{
    switch (RegisterServicePort(FSetup.servicesPath)) {
    case TRegisterPortResult::NoFile:
        break;
    case TRegisterPortResult::AlreadyRegistered:
        PortStatus->setText(kRegisteredNowText);
        break;
    case TRegisterPortResult::Registered:
        PortStatus->setText(kRegisteredNowText);
        RegisterButton->hide();
        break;
    case TRegisterPortResult::NotWritable:
        FDialogs.information(QStringLiteral("この操作はプログラムを管理モードで起動後実行してください"));
        break;
    }
}

void TDBSetFrm::BrowseClick()
{
    int filter = 0;
    const QStringList chosen = FDialogs.openFiles(
        QStringLiteral("DBファイル"), QFileInfo(DBPathBox->currentText()).absolutePath(),
        {QStringLiteral("Firebird DBファイル (*.fdb)"), QStringLiteral("InterBase DBファイル (*.gdb)"),
         QStringLiteral("全てのファイル (*.*)")},
        &filter);
    // An empty result leaves the typed path as it was.
    if (!chosen.isEmpty()) DBPathBox->setEditText(chosen.first());
}

// The command gets pointers and may change both strings, so the fields are rewritten from them
// before closing.
void TDBSetFrm::OkClick()
{
    QString host = HostEdit->text();
    QString path = DBPathBox->currentText();
    if (!FCommand.ok(&host, &path)) {
        // No store made where none was: the path is there to be corrected.
        DBPathBox->lineEdit()->setFocus();
        DBPathBox->lineEdit()->selectAll();
        return;
    }
    // The database left behind stays one pick away.
    if (path != FCommand.savedPath()) {
        DBPathHistory.switched(path, FCommand.savedPath());
        showHistory(path);
    }
    HostEdit->setText(host);
    DBPathBox->setEditText(path);
    accept();
}

void TDBSetFrm::CancelClick()
{
    QString host, path;
    FCommand.cancel(&host, &path);
    HostEdit->setText(host);
    DBPathBox->setEditText(path);
    reject();
}

void TDBSetFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centres on the parent's top-level window; without a parent the placement is left alone.
    if (QWidget* p = parentWidget()) move(p->window()->geometry().center() - rect().center());
}

// Accept, reject and Close all arrive here, so the history is saved even after Cancel. FSaved
// limits this to the first call, and a failed save is reported but does not keep the form open.
void TDBSetFrm::done(int result)
{
    if (!FSaved) {
        FSaved = true;
        if (FSetup.lastPicked) *FSetup.lastPicked = FPicked;
        if (!SaveHistoryFile(QDir(FSetup.workingFolder).filePath(kDBFileHistory), DBPathHistory.entries))
            FDialogs.error(QStringLiteral("Target DB miss"));
    }
    QDialog::done(result);
}
