/*
 * Builds two widget trees, one for addresses and attachments and one for the message header with
 * its two ways of sending, and leaves their pointers public for the window to connect. Widgets get
 * a Qt parent or are taken over by a tab widget, so nothing here deletes them. After construction,
 * two things happen here: width changes hide or bring back buttons, and files dropped on the
 * attachment half leave as the filesDropped signal. Width limits are written for 96 dpi and
 * multiplied by the logical dpi before they are compared.
 */
#include "sender/ui/SenderPanels.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// The object name is what findChild and style sheets match, so it has to stay equal to the
// member's name. The button has its parent from the start, so layout may still be free-standing
// when it is passed in, as attButtons and bodyButtons are.
QPushButton* Button(const char* name, const QString& caption, QWidget* parent, QLayout* layout)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    layout->addWidget(b);
    return b;
}
} // namespace

// Assembles the splitter from its left half to its right, then switches on drops and installs the
// event filters last, when the pointers that the filter reads are set.
TAddressPanel::TAddressPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName("Panel17");
    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split);

    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(2, 2, 2, 2);
    // The strip must stay a direct child of left: eventFilter and HideNarrowButtons find the
    // address half through AddressButtons->parentWidget(), and an extra container in between would
    // make them measure the wrong widget.
    AddressButtons = new QWidget(left);
    auto* buttons = new QHBoxLayout(AddressButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    Edit12 = new QLineEdit(AddressButtons);
    Edit12->setObjectName("Edit12");
    Edit12->setToolTip(QStringLiteral("\"表示名\" <アドレス>  (末尾に >J で ISO-2022-JP、>U で UTF-8)"));
    // The stretch of 1 gives the address field the spare width, including what hidden buttons
    // leave free.
    buttons->addWidget(Edit12, 1);
    Button18 = Button("Button18", QStringLiteral("追加"), AddressButtons, buttons);
    // Starts disabled, as Button4 does, and this class does not enable either of them; the owner
    // has to, once there is something to act on.
    Button18->setEnabled(false);
    Button4 = Button("Button4", QStringLiteral("Del"), AddressButtons, buttons);
    Button4->setEnabled(false);
    Button6 = Button("Button6", QStringLiteral("Up"), AddressButtons, buttons);
    Button8 = Button("Button8", QStringLiteral("Down"), AddressButtons, buttons);
    Button17 = Button("Button17", QStringLiteral("全解除"), AddressButtons, buttons);
    Button14 = Button("Button14", QStringLiteral("読込"), AddressButtons, buttons);
    Button15 = Button("Button15", QStringLiteral("保存"), AddressButtons, buttons);
    Button3 = Button("Button3", QStringLiteral("クリア"), AddressButtons, buttons);
    Button27 = Button("Button27", QStringLiteral("規定のアプリで編集"), AddressButtons, buttons);
    for (QPushButton* b : {Button4, Button6, Button8}) b->setMaximumWidth(48);
    leftLayout->addWidget(AddressButtons);
    CheckListBox1 = new QListWidget(left);
    CheckListBox1->setObjectName("CheckListBox1");
    leftLayout->addWidget(CheckListBox1, 1);

    AttachmentPanel = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(AttachmentPanel);
    rightLayout->setContentsMargins(2, 2, 2, 2);
    auto* attButtons = new QHBoxLayout;
    Button21 = Button("Button21", QStringLiteral("添付読込"), AttachmentPanel, attButtons);
    Button25 = Button("Button25", QStringLiteral("Del"), AttachmentPanel, attButtons);
    attButtons->addStretch(1);
    rightLayout->addLayout(attButtons);
    ListView3 = new QTreeWidget(AttachmentPanel);
    ListView3->setObjectName("ListView3");
    ListView3->setHeaderLabels({QStringLiteral("添付ファイル"), QStringLiteral("種類")});
    ListView3->setRootIsDecorated(false);
    ListView3->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rightLayout->addWidget(ListView3, 1);
    // Indexes follow the order in which the halves were created with split as parent: 0 is the
    // address half, 1 the attachment half. Creating them the other way round would swap both the
    // sides and these shares of 3 to 2.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    // Files dropped anywhere on the attachment panel are attached.
    AttachmentPanel->setAcceptDrops(true);
    // An item view receives its drag events through its viewport, so the panel's own flag and
    // filter would not see a drag over the list. The viewport therefore gets both as well.
    ListView3->setAcceptDrops(true);
    ListView3->viewport()->setAcceptDrops(true);
    for (QObject* o : {static_cast<QObject*>(AttachmentPanel), static_cast<QObject*>(ListView3->viewport())})
        o->installEventFilter(this);
    left->installEventFilter(this);  // the splitter sizes the halves after the panel
}

// Returning true ends the event here, which keeps the tree's own drag handling from refusing
// files. A resize is only observed and still reaches the watched widget through the base call.
bool TAddressPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && (watched == AttachmentPanel || watched == AddressButtons->parentWidget()))
        HideNarrowButtons();
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // Enter and move events both derive from QDropEvent, so one cast serves the two. Moves
        // need accepting too, or the cursor would turn to "refused" after entry.
        auto* e = static_cast<QDropEvent*>(event);
        // A drag without URLs, or one whose source offers nothing but a move, falls through to the
        // default handling.
        if (e->mimeData()->hasUrls() && (e->possibleActions() & (Qt::CopyAction | Qt::LinkAction))) {
            e->acceptProposedAction();
            return true;
        }
    }
    if (event->type() == QEvent::Drop) {
        auto* e = static_cast<QDropEvent*>(event);
        QStringList paths;
        // Entries that are not local files are left out: a drop of one file and one web link emits
        // a list with just the file. If nothing remains, the drop is still consumed but no signal
        // is sent.
        for (const QUrl& u : e->mimeData()->urls())
            if (u.isLocalFile()) paths << u.toLocalFile();
        e->acceptProposedAction();
        if (!paths.isEmpty()) emit filesDropped(paths);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Covers changes of the whole panel. Dragging the splitter handle resizes the halves without
// resizing the panel, which is why eventFilter calls HideNarrowButtons too.
void TAddressPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    HideNarrowButtons();
}

// Sets visibility from the current widths alone, with no memory of earlier calls, so buttons
// return at the same width at which they went and repeated calls do no harm. Button17, Button18
// and Button27 are not in the table and stay visible.
void TAddressPanel::HideNarrowButtons()
{
    // Buttons give way one by one as their panel narrows.
    const double scale = logicalDpiX() / 96.0;
    const int w = AddressButtons->parentWidget()->width();
    // Widest limit first, which is the order of disappearing. At 96 dpi and a width of 450,
    // Button4, Button6 and Button8 are hidden while the other three remain; at 144 dpi the limit
    // of 560 becomes 840.
    const std::pair<QPushButton*, int> address[] = {{Button4, 560}, {Button6, 530}, {Button8, 460},
                                                    {Button14, 400}, {Button15, 350}, {Button3, 300}};
    for (const auto& [b, limit] : address) b->setVisible(w >= int(limit * scale));
    const int aw = AttachmentPanel->width();
    // The attachment half has its own limits: at 96 dpi and a width of 150, Button21 is gone and
    // Button25 is still there.
    Button21->setVisible(aw >= int(190 * scale));
    Button25->setVisible(aw >= int(140 * scale));
}

// Lays out three bands from top to bottom: fields with the sending tabs, then the row of body
// buttons. The order of creation is also the default tab order of the keyboard.
TSenderHeader::TSenderHeader(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* fields = new QFormLayout;
    // addRow with a text makes the label itself and sets the field as its buddy, so no label
    // pointer is kept.
    auto edit = [&](const char* name, const QString& label) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        fields->addRow(label, e);
        return e;
    };
    Edit15 = edit("Edit15", QStringLiteral("送信者名 :"));
    Edit13 = edit("Edit13", QStringLiteral("送信元アドレス："));
    Edit14 = edit("Edit14", QStringLiteral("件名："));
    // The fields and the way of sending side by side where the page is wide
    // enough (resizeEvent): the height they leave is the template's.
    FTop = new QBoxLayout(QBoxLayout::LeftToRight);
    // The fields take 2 parts and the tabs, added further down, 3 parts of the spare room. The
    // factors belong to the items, so they survive the change of direction in resizeEvent.
    FTop->addLayout(fields, 2);
    layout->addLayout(FTop);

    MethodTabs = new QTabWidget(this);
    MethodTabs->setObjectName("MethodTabs");
    auto* mailer = new QWidget;
    mailer->setObjectName("MailerPage");
    auto* mailerLayout = new QVBoxLayout(mailer);
    RadioGroup1 = new QGroupBox(QStringLiteral("送信メーラー"), mailer);
    RadioGroup1->setObjectName("RadioGroup1");
    RadioGroup1->setToolTip(QStringLiteral("環境で動作している送信メーラーを選択してください。"));
    auto* choices = new QHBoxLayout(RadioGroup1);
    // The two radio buttons exclude each other because they share RadioGroup1 as parent. Neither
    // is checked here, so until a choice is made or restored both read as unchecked.
    MailerOutlook = new QRadioButton(QStringLiteral("Outlook365(Classic)"), RadioGroup1);
    MailerThunderbird = new QRadioButton(QStringLiteral("Thunderbird"), RadioGroup1);
    choices->addWidget(MailerOutlook);
    choices->addWidget(MailerThunderbird);
    choices->addStretch(1);
    mailerLayout->addWidget(RadioGroup1);
    auto* accountRow = new QHBoxLayout;
    Label16 = new QLabel(QStringLiteral("Exchanger Account Name:"), mailer);
    Edit16 = new QLineEdit(mailer);
    Edit16->setObjectName("Edit16");
    Label16->setBuddy(Edit16);
    accountRow->addWidget(Label16);
    accountRow->addWidget(Edit16, 1);
    mailerLayout->addLayout(accountRow);
    auto* mailerSend = new QHBoxLayout;
    mailerSend->addStretch(1);
    Button9 = new QPushButton(QStringLiteral("メーラーから送信 "), mailer);
    Button9->setObjectName("Button9");
    mailerSend->addWidget(Button9);
    ResumeMailer = new QPushButton(mailer);
    ResumeMailer->setObjectName("ResumeMailer");
    // An explicit hide is needed, since a child widget would otherwise appear along with its page.
    // The button has no caption yet either; set one before showing it.
    ResumeMailer->hide();
    mailerSend->addWidget(ResumeMailer);
    mailerLayout->addLayout(mailerSend);
    MethodTabs->addTab(mailer, QStringLiteral("メーラー送信"));
    // Two fields to a row and the encoding on the send button's row: the
    // page's height is the template's, which is what the user writes in.
    auto* direct = new QWidget;
    auto* grid = new QGridLayout(direct);
    // Places the label but not the field, which the caller puts in the next column. That leaves
    // room for Edit20, which shares its cell with two buttons through pwRow.
    auto directEdit = [&](const char* name, const QString& label, int row, int column) {
        auto* e = new QLineEdit(direct);
        e->setObjectName(name);
        auto* l = new QLabel(label, direct);
        l->setBuddy(e);
        grid->addWidget(l, row, column);
        return e;
    };
    Edit17 = directEdit("Edit17", QStringLiteral("SMTP Host :"), 0, 0);
    grid->addWidget(Edit17, 0, 1);
    Edit18 = directEdit("Edit18", QStringLiteral("SMTP Port :"), 0, 2);
    grid->addWidget(Edit18, 0, 3);
    Edit19 = directEdit("Edit19", QStringLiteral("User Account :"), 1, 0);
    grid->addWidget(Edit19, 1, 1);
    Edit20 = directEdit("Edit20", QStringLiteral("Password："), 1, 2);
    Edit20->setEchoMode(QLineEdit::Password);
    auto* pwRow = new QHBoxLayout;
    pwRow->addWidget(Edit20, 1);
    BitBtn1 = new QToolButton(direct);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setText(QStringLiteral("表示"));
    // The checked state is all that is set up here; switching Edit20 between hidden and plain echo
    // is for whoever connects toggled.
    BitBtn1->setCheckable(true);
    pwRow->addWidget(BitBtn1);
    Button10 = new QPushButton(QStringLiteral("保存"), direct);
    Button10->setObjectName("Button10");
    pwRow->addWidget(Button10);
    grid->addLayout(pwRow, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // The radio buttons need a parent of their own: Qt makes siblings exclusive by parent, so this
    // plain widget is what forms the group.
    auto* encoding = new QWidget(direct);
    encoding->setObjectName("RadioGroup2");
    auto* encLayout = new QHBoxLayout(encoding);
    encLayout->setContentsMargins(0, 0, 0, 0);
    encLayout->addWidget(new QLabel(QStringLiteral("Encoding :"), encoding));
    Utf8Off = new QRadioButton(QStringLiteral("iso 2022 jp"), encoding);
    Utf8On = new QRadioButton(QStringLiteral("utf 8"), encoding);
    // One of the pair is checked from the start, so code reading either button finds a definite
    // encoding.
    Utf8Off->setChecked(true);
    encLayout->addWidget(Utf8Off);
    encLayout->addWidget(Utf8On);
    encLayout->addStretch(1);
    auto* sendRow = new QHBoxLayout;
    sendRow->addWidget(encoding, 1);
    Button11 = new QPushButton(QStringLiteral("SMTP 送信"), direct);
    Button11->setObjectName("Button11");
    sendRow->addWidget(Button11);
    ResumeSmtp = new QPushButton(direct);
    ResumeSmtp->setObjectName("ResumeSmtp");
    ResumeSmtp->hide();
    sendRow->addWidget(ResumeSmtp);
    grid->addLayout(sendRow, 2, 0, 1, 4);
    MethodTabs->addTab(direct, QStringLiteral("ダイレクト送信"));
    MethodTabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The tabs are as high as the page in front, not as the highest page:
    // the height the other page would hold back goes to the template.
    auto fitToCurrent = [this](int current) {
        // The stack behind the tabs asks for the largest height among its pages, and a page whose
        // vertical policy is Ignored counts as zero. Every page is set again on each call, so the
        // one just left shrinks and the new one counts. Widths stay Preferred, so both pages still
        // count there.
        for (int i = 0; i < MethodTabs->count(); ++i)
            MethodTabs->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                                 i == current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        MethodTabs->updateGeometry();
    };
    // Connected after both tabs exist. Adding the first tab already changed the current index,
    // before this connection, hence the direct call that follows.
    connect(MethodTabs, &QTabWidget::currentChanged, this, fitToCurrent);
    fitToCurrent(MethodTabs->currentIndex());
    FTop->addWidget(MethodTabs, 3);

    auto* bodyButtons = new QHBoxLayout;
    bodyButtons->addWidget(new QLabel(QStringLiteral("本文:"), this));
    bodyButtons->addStretch(1);
    Button22 = Button("Button22", QStringLiteral("読込"), this, bodyButtons);
    Button23 = Button("Button23", QStringLiteral("保存"), this, bodyButtons);
    Button24 = Button("Button24", QStringLiteral("クリア"), this, bodyButtons);
    Button26 = Button("Button26", QStringLiteral("規定のアプリで編集"), this, bodyButtons);
    layout->addLayout(bodyButtons);
    // With Maximum the header does not grow beyond its size hint, so extra height goes to what
    // lies below it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void TSenderHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The body buttons give way as the page narrows; between 140 and 180
    // they stay as they were.
    const double scale = logicalDpiX() / 96.0;
    const int w = width();
    // Width alone decides the direction, so the new height that follows a switch cannot flip it
    // back. At 96 dpi the fields and tabs stand side by side from 760 up.
    FTop->setDirection(w >= int(760 * scale) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Each step sets the buttons both ways, because the width may be growing as well as shrinking.
    // At 96 dpi, 240 shows Button23 and Button24, and 200 just Button24. At 150 the result depends
    // on the way there: coming from 200 Button24 stays, coming from 120 all three remain hidden.
    // Button26 is left alone.
    if (w >= int(260 * scale)) {
        for (QPushButton* b : {Button22, Button23, Button24}) b->setVisible(true);
    } else if (w >= int(220 * scale)) {
        Button22->setVisible(false);
        Button23->setVisible(true);
        Button24->setVisible(true);
    } else if (w >= int(180 * scale)) {
        Button22->setVisible(false);
        Button23->setVisible(false);
        Button24->setVisible(true);
    } else if (w < int(140 * scale)) {
        for (QPushButton* b : {Button22, Button23, Button24}) b->setVisible(false);
    }
}
