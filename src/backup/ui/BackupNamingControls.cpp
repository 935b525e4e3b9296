#include "backup/ui/BackupNamingControls.h"

#include "core/Dialogs.h"
#include "core/SettingsFields.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
const char* const kDelimiterCaptions[4] = {"アンダーバー", "ハイフン", "スペース", "無し"};
}

TBackupNamingControls::TBackupNamingControls(TSettingsFields& settings, Dialogs& dialogs,
                                             std::function<bool()> namesListed, QWidget* parent)
    : QWidget(parent), FSettings(settings), FDialogs(dialogs), FNamesListed(std::move(namesListed))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    FTagBox = new QComboBox(this);
    FTagBox->setObjectName("TagBox");
    FTagBox->setEditable(true);
    FTagBox->setInsertPolicy(QComboBox::NoInsert);
    FTagBox->lineEdit()->installEventFilter(this);
    form->addRow(QStringLiteral("識別文字："), FTagBox);
    layout->addLayout(form);
    FChkBx8 = new QCheckBox(QStringLiteral("ヘッダーに識別表示をつける"), this);
    FChkBx8->setObjectName("ChkBx8");
    FChkBx9 = new QCheckBox(QStringLiteral("フッターに日付をつける"), this);
    FChkBx9->setObjectName("ChkBx9");
    FDatePicker = new QDateEdit(QDate::currentDate(), this);
    FDatePicker->setObjectName("DatePicker");
    FDatePicker->setDisplayFormat(QStringLiteral("yyyyMMdd"));
    FDatePicker->setCalendarPopup(true);
    layout->addWidget(FChkBx8);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(FChkBx9);
    dateRow->addWidget(FDatePicker);
    layout->addLayout(dateRow);
    auto* delimiters = new QGroupBox(QStringLiteral("区切り文字："), this);
    auto* delimiterLayout = new QHBoxLayout(delimiters);
    FRGroup4 = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(kDelimiterCaptions[i]), delimiters);
        b->setObjectName(QStringLiteral("RGroup4_%1").arg(i));
        FRGroup4->addButton(b, i);
        delimiterLayout->addWidget(b);
    }
    layout->addWidget(delimiters);

    connect(FChkBx8, &QCheckBox::toggled, this, [this] { ApplyEnables(); });
    connect(FChkBx9, &QCheckBox::toggled, this, [this](bool on) {
        if (on) FDatePicker->setDate(QDate::currentDate());
        ApplyEnables();
    });
    connect(FRGroup4, &QButtonGroup::idClicked, this, &TBackupNamingControls::DelimiterChosen);
    connect(FTagBox, &QComboBox::activated, this, [this](int index) { FTags.choose(index); });
    connect(FTagBox, &QComboBox::editTextChanged, this, [this](const QString& text) {
        const QString warning = TagWarning(text);
        if (!warning.isEmpty()) FDialogs.information(warning);
    });
}

TBackupNaming TBackupNamingControls::naming() const
{
    return {FTagBox->currentText(), DelimiterText(FDelimiterInUse), FChkBx8->isChecked(), FChkBx9->isChecked(),
            FDatePicker->date()};
}

void TBackupNamingControls::ApplyEnables()
{
    const TNamingEnables on = NamingEnables(FChkBx8->isChecked(), FChkBx9->isChecked());
    FTagBox->setEnabled(on.tagBox);
    for (QAbstractButton* b : FRGroup4->buttons()) b->setEnabled(on.delimiter);
    FDatePicker->setEnabled(on.datePicker);
}

void TBackupNamingControls::setLocked(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{FTagBox, FChkBx8, FChkBx9, FDatePicker}) w->setEnabled(!on);
    for (QAbstractButton* b : FRGroup4->buttons()) b->setEnabled(!on);
    if (!on) ApplyEnables();
}

void TBackupNamingControls::DelimiterChosen(int id)
{
    // The names in the "after" list were made with the delimiter in use.
    if (FNamesListed && FNamesListed()) {
        FRGroup4->button(FDelimiterInUse)->setChecked(true);
        return;
    }
    FDelimiterInUse = id;
}

void TBackupNamingControls::ShowTags(const QString& text)
{
    QSignalBlocker block(FTagBox);
    FTagBox->clear();
    FTagBox->addItems(FTags.entries());
    FTagBox->setCurrentIndex(-1);
    FTagBox->setEditText(text);
}

void TBackupNamingControls::applySettings()
{
    FTags = TTagHistory(FSettings.RnkNames);
    ShowTags(QString());
    {
        QSignalBlocker b8(FChkBx8), b9(FChkBx9);
        FChkBx8->setChecked(FSettings.ChkBx8);
        FChkBx9->setChecked(FSettings.ChkBx9);
    }
    if (FSettings.ChkBx9) FDatePicker->setDate(QDate::currentDate());
    FDelimiterInUse = qBound(0, FSettings.RGroup4, 3);
    FRGroup4->button(FDelimiterInUse)->setChecked(true);
    ApplyEnables();
}

void TBackupNamingControls::collectSettings()
{
    FSettings.RnkNames = FTags.entries();
    FSettings.ChkBx8 = FChkBx8->isChecked();
    FSettings.ChkBx9 = FChkBx9->isChecked();
    FSettings.RGroup4 = FDelimiterInUse;
}

bool TBackupNamingControls::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FTagBox->lineEdit()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                ShowTags(FTags.enter(FTagBox->currentText()));
                return true;
            }
        } else if (type == QEvent::MouseButtonDblClick) {
            ShowTags(FTags.enter(FTagBox->currentText()));
            return true;
        } else if (type == QEvent::FocusOut) {
            ShowTags(FTags.leave(FTagBox->currentText()));
        }
    }
    return QWidget::eventFilter(watched, event);
}
