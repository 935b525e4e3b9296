/*
 * Runs the search dialog: dates, subject and sender on the left, body keywords in a pane that
 * opens to the right. The constructor builds both columns, loads the histories and keywords from
 * the working folder, fills in the given values and remembers them in FOld for Cancel. An event
 * filter on the two history boxes decides whether Enter stores the text or runs OK, using
 * OkButton's default state as its memory. OK passes the criteria to the onOk callback. The exits
 * meet in done(), which writes the lists back, and the window width alone decides whether the pane
 * is visible.
 */
#include "store/ui/DBSelect.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kPatternHint = QStringLiteral("ワイルドカード文字：「*」") + QChar(0x3000) + QLatin1Char('/') + QChar(0x3000) +
                             QStringLiteral("1文字：「?」が使えます");
// PaneButtonClick reads the arrow on the button to tell which way to go, so these two texts are
// state as well as captions.
const QString kPaneOpen = QStringLiteral("→");
const QString kPaneClose = QStringLiteral("←");
const QString kPaneOpenHint = QStringLiteral("本文検索 画面拡張");
const QString kPaneCloseHint = QStringLiteral("本文検索 画面閉じる");

QDateEdit* DatePicker(QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    return d;
}
} // namespace

TDBSelectFrm::TDBSelectFrm(const TSearchDialogSetup& setup, QWidget* parent) : QDialog(parent), FSetup(setup)
{
    FDpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    setWindowTitle(QStringLiteral("DB検索"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* row = new QHBoxLayout(this);
    const int margin = scaled(8);
    row->setContentsMargins(margin, margin, margin, margin);
    row->setSpacing(scaled(6));
    QWidget* left = buildLeftColumn();
    // The column plus both margins makes up the narrow width: with a margin of 8, 354 - 16 = 338.
    left->setFixedWidth(scaled(354) - 2 * margin);
    row->addWidget(left, 0, Qt::AlignTop);
    row->addWidget(buildBodyPane());
    row->addStretch(1);

    // The histories and the keyword list as the last run left them; the
    // boxes then take the values of the parameters.
    const QDir folder(FSetup.workingFolder);
    SubjectHistory.entries = LoadHistoryFile(folder.filePath(kSubjectHistoryFile), FSetup.ansiCodePage);
    SenderHistory.entries = LoadHistoryFile(folder.filePath(kSenderHistoryFile), FSetup.ansiCodePage);
    const QStringList keywords = LoadHistoryFile(folder.filePath(kKeywordListFile), FSetup.ansiCodePage, -1);
    KeywordMemo->setPlainText(keywords.join(QLatin1Char('\n')));
    (FSetup.joinIndex == 1 ? JoinAnd : JoinOr)->setChecked(true);

    FromDatePicker->setDate(FSetup.values.fromDate);
    ToDatePicker->setDate(FSetup.values.toDate);
    showHistory(SubjectBox, SubjectHistory, FSetup.values.subject);
    showHistory(SenderBox, SenderHistory, FSetup.values.sender);
    // Taken from the widgets after they are filled, so Cancel returns to what the dialog really
    // showed at the start.
    FOld = values();

    setMinimumWidth(scaled(354));
    // The height is the left column's; the keyword list takes what is there.
    setFixedHeight(left->sizeHint().height() + 2 * margin);
    // A keyword list left from an earlier run opens the body pane.
    const int width = KeywordListHasText(keywords) ? scaled(708) : scaled(354);
    // Width_org is the width without the pane in both cases: 708 / 2 with keywords, 354 without.
    // The arrow and the pane button measure against it.
    Width_org = KeywordListHasText(keywords) ? width / 2 : width;
    resize(width, height());
    // A hidden window gets its resize event only when it is shown, so the rules are applied
    // directly here.
    applyWidthRules();
}

QWidget* TDBSelectFrm::buildLeftColumn()
{
    auto* w = new QWidget(this);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);

    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("【検索パラメータ】"), w));
    head->addStretch(1);
    PaneButton = new QToolButton(w);
    PaneButton->setText(kPaneOpen);
    PaneButton->setToolTip(kPaneOpenHint);
    connect(PaneButton, &QToolButton::clicked, this, &TDBSelectFrm::PaneButtonClick);
    head->addWidget(PaneButton);
    v->addLayout(head);

    v->addWidget(new QLabel(QStringLiteral("■受信日時範囲"), w));
    auto* dates = new QHBoxLayout;
    FromDatePicker = DatePicker(w);
    ToDatePicker = DatePicker(w);
    dates->addWidget(FromDatePicker, 1);
    dates->addWidget(new QLabel(QStringLiteral("～"), w));
    dates->addWidget(ToDatePicker, 1);
    v->addLayout(dates);

    // The new box is stored in SubjectBox or SenderBox before it is wired, since eventFilter
    // recognises a box by comparing with those members.
    auto addBox = [&](const QString& caption, QComboBox** box, THistoryList* history) {
        v->addWidget(new QLabel(caption, w));
        *box = new QComboBox(w);
        (*box)->setEditable(true);
        (*box)->setInsertPolicy(QComboBox::NoInsert);
        (*box)->setMaxVisibleItems(THistoryList::kMaxEntries);
        v->addWidget(*box);
        auto* hint = new QLabel(kPatternHint, w);
        v->addWidget(hint);
        wireHistoryBox(*box, history);
    };
    addBox(QStringLiteral("■件名 "), &SubjectBox, &SubjectHistory);
    addBox(QStringLiteral("■送信者名"), &SenderBox, &SenderHistory);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkButton = new QPushButton(QStringLiteral("OK"), w);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), w);
    CloseButton = new QPushButton(QStringLiteral("Close"), w);
    for (QPushButton* b : {OkButton, CancelButton, CloseButton}) {
        b->setAutoDefault(false);  // Enter in a box is the history's, not a button's
        buttons->addWidget(b);
    }
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &TDBSelectFrm::OkClick);
    connect(CancelButton, &QPushButton::clicked, this, &TDBSelectFrm::CancelClick);
    // Result 2 lets the caller tell Close from OK (1) and Cancel (0). Unlike Cancel, it leaves the
    // fields as edited.
    connect(CloseButton, &QPushButton::clicked, this, [this] { done(2); });
    v->addLayout(buttons);
    return w;
}

QWidget* TDBSelectFrm::buildBodyPane()
{
    BodyPane = new QWidget(this);
    auto* v = new QVBoxLayout(BodyPane);
    v->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("■本文"), BodyPane));
    head->addStretch(1);
    ClearButton = new QPushButton(QStringLiteral("クリア"), BodyPane);
    ClearButton->setAutoDefault(false);
    connect(ClearButton, &QPushButton::clicked, this, [this] { KeywordMemo->clear(); });
    head->addWidget(ClearButton);
    v->addLayout(head);
    KeywordMemo = new QPlainTextEdit(BodyPane);
    // Each line is a keyword entry, so a long one must not look like two.
    KeywordMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    v->addWidget(KeywordMemo, 1);
    JoinGroup = new QGroupBox(QStringLiteral("キーワード接続関数"), BodyPane);
    auto* g = new QHBoxLayout(JoinGroup);
    // Radio buttons under one parent exclude each other, so checking one clears the other and
    // joinIndex() needs to look at JoinAnd only.
    JoinOr = new QRadioButton(QStringLiteral("or 接続"), JoinGroup);
    JoinAnd = new QRadioButton(QStringLiteral("and 接続"), JoinGroup);
    g->addWidget(JoinOr);
    g->addWidget(JoinAnd);
    v->addWidget(JoinGroup);
    return BodyPane;
}

void TDBSelectFrm::wireHistoryBox(QComboBox* box, THistoryList* history)
{
    box->installEventFilter(this);
    box->lineEdit()->installEventFilter(this);
    // activated comes from the user's choice only, not from refilling the list in code. Picking an
    // entry takes the default from OK, so the next Enter confirms the text first.
    connect(box, &QComboBox::activated, this, [this, history](int index) {
        history->picked(index);
        OkButton->setDefault(false);
    });
}

void TDBSelectFrm::showHistory(QComboBox* box, const THistoryList& history, const QString& text)
{
    // Refilling would otherwise send change signals for half-built states.
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(history.entries);
    // Adding items to an empty combo box selects the first one. Undoing that keeps the newest text
    // from being shown as a choice before the given text is set.
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

bool TDBSelectFrm::eventFilter(QObject* watched, QEvent* event)
{
    QComboBox* box = watched == SubjectBox || watched == SubjectBox->lineEdit() ? SubjectBox
                   : watched == SenderBox || watched == SenderBox->lineEdit()   ? SenderBox
                                                                                : nullptr;
    if (!box) return QDialog::eventFilter(watched, event);
    THistoryList& history = box == SubjectBox ? SubjectHistory : SenderHistory;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) {
            // Any other key, cursor keys included, means the text is not confirmed yet. The key
            // itself still reaches the box.
            OkButton->setDefault(false);
            break;
        }
        // The Enter after an entered text runs OK.
        if (OkButton->isDefault()) {
            OkClick();
            // The event is consumed here, or the dialog would act on the same Enter again.
            return true;
        }
        // enter() runs before showHistory() reads the entries, so the box is filled from the
        // updated history. Type a name and press Enter: it is stored and OK becomes the default; a
        // second Enter runs the search.
        showHistory(box, history, history.enter(box->currentText(), true));
        OkButton->setDefault(true);
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // A double click in the text stores it like Enter, but OK does not become the default and
        // the event goes on to the box.
        if (watched == box->lineEdit()) showHistory(box, history, history.enter(box->currentText(), true));
        break;
    case QEvent::FocusOut:
        // Opening a popup does not count as leaving the box, and an empty text is not passed to
        // the history.
        if (watched == box->lineEdit() && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
            !box->currentText().isEmpty())
            showHistory(box, history, history.leave(box->currentText()));
        break;
    case QEvent::FocusIn:
    case QEvent::MouseButtonPress:
        // Coming back to a box starts over: the next Enter stores the text and does not run OK.
        OkButton->setDefault(false);
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

TSearchValues TDBSelectFrm::values() const
{
    return {FromDatePicker->date(), ToDatePicker->date(), SubjectBox->currentText(), SenderBox->currentText()};
}

int TDBSelectFrm::joinIndex() const { return JoinAnd->isChecked() ? 1 : 0; }

TSearchCriteria TDBSelectFrm::criteria() const
{
    TSearchCriteria c;
    c.fromDate = FromDatePicker->date();
    c.toDate = ToDatePicker->date();
    c.subject = SubjectBox->currentText();
    c.sender = SenderBox->currentText();
    // The keywords are read even when the pane is hidden, so narrowing the window does not drop
    // them from the search.
    c.bodyLines = KeywordLines(KeywordMemo->toPlainText());
    c.bodyAll = joinIndex() == 1;
    return c;
}

void TDBSelectFrm::OkClick()
{
    const TSearchCriteria c = criteria();
    // Without a callback the search counts as applied, and the dates stay untouched.
    const bool applied = FSetup.onOk ? FSetup.onOk(c) : true;
    // A refused range comes back as the default one; the dialog closes either way.
    if (!applied && c.fromDate > c.toDate) {
        // Only a reversed range is replaced, for example from 2024/05/10 to 2024/05/01. After a
        // refusal with the dates in order, they stay as entered.
        const TSearchValues v = DefaultSearchRange(values(), FSetup.today);
        FromDatePicker->setDate(v.fromDate);
        ToDatePicker->setDate(v.toDate);
    }
    accept();
}

void TDBSelectFrm::CancelClick()
{
    // FOld holds only the dates, subject and sender. The keywords and the and/or choice stay as
    // edited.
    FromDatePicker->setDate(FOld.fromDate);
    ToDatePicker->setDate(FOld.toDate);
    SubjectBox->setEditText(FOld.subject);
    SenderBox->setEditText(FOld.sender);
    reject();
}

void TDBSelectFrm::PaneButtonClick()
{
    if (PaneButton->text() == kPaneOpen) {
        // With Width_org at 354 the window grows to 708.
        resize(2 * Width_org, height());
        applyWidthRules();
        PaneButton->setText(kPaneClose);
        PaneButton->setToolTip(kPaneCloseHint);
    } else {
        // Half of 354 would be 177, so the minimum width wins and the window returns to 354.
        resize(qMax(minimumWidth(), Width_org / 2), height());
        applyWidthRules();
        PaneButton->setText(kPaneOpen);
        PaneButton->setToolTip(kPaneOpenHint);
    }
}

void TDBSelectFrm::applyWidthRules()
{
    const int w = width();
    const bool pane = w >= scaled(480);
    BodyPane->setVisible(pane);
    // 408 covers the left column and the spacing: a window of 708 gives a pane of 300, and the
    // smallest one with a pane, 480, gives 72.
    if (pane) BodyPane->setFixedWidth(qMax(0, w - scaled(408)));
    // The arrow depends on Width_org, not on the pane, with one pixel of tolerance: from 354, a
    // width of 356 or more shows the closing arrow. A Width_org of 50 or less is not taken as a
    // real width, and the opening arrow stays.
    const bool wide = Width_org > 50 && w > Width_org + 1;
    PaneButton->setText(wide ? kPaneClose : kPaneOpen);
    PaneButton->setToolTip(wide ? kPaneCloseHint : kPaneOpenHint);
}

void TDBSelectFrm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    applyWidthRules();
}

void TDBSelectFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // window() makes a parent nested in another window centre the dialog on the whole top-level
    // window.
    if (QWidget* p = parentWidget()) move(p->window()->geometry().center() - rect().center());
}

void TDBSelectFrm::done(int result)
{
    // accept(), reject(), Escape and the title bar's close button also end up here. The flag
    // limits the writing to once per dialog object, even if it is shown again.
    if (!FSaved) {
        FSaved = true;
        // Whatever the way out, the histories and the keyword list are kept.
        const QDir folder(FSetup.workingFolder);
        SaveHistoryFile(folder.filePath(kSubjectHistoryFile), SubjectHistory.entries);
        SaveHistoryFile(folder.filePath(kSenderHistoryFile), SenderHistory.entries);
        SaveHistoryFile(folder.filePath(kKeywordListFile), KeywordLines(KeywordMemo->toPlainText()));
    }
    QDialog::done(result);
}
