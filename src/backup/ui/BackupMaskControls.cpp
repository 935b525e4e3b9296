#include "backup/ui/BackupMaskControls.h"

#include "backup/BackupSelection.h"
#include "core/Dialogs.h"
#include "core/SettingsFields.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TBackupMaskControls::TBackupMaskControls(TSettingsFields& settings, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), FSettings(settings), FDialogs(dialogs)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FMaskCheck = new QCheckBox(QStringLiteral("File Mask 有効"), this);
    FMaskCheck->setObjectName("MaskCheck");
    FMaskBox = new QPlainTextEdit(this);
    FMaskBox->setObjectName("MaskBox");
    // The box takes the height the controls leave and asks for none, so
    // showing or hiding it changes no size the panel's size depends on.
    FMaskBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(FMaskCheck);
    layout->addWidget(FMaskBox, 1);
    FSpacer = new QWidget(this);
    FSpacer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(FSpacer, 1);

    connect(FMaskCheck, &QCheckBox::toggled, this, &TBackupMaskControls::maskChanged);
    connect(FMaskBox, &QPlainTextEdit::textChanged, this, [this] {
        if (MaskNeedsInput(FMaskBox->toPlainText())) {
            FDialogs.information(kMaskInputText);
            FMaskBox->clear();  // says maskChanged itself
            return;
        }
        emit maskChanged();
    });
}

bool TBackupMaskControls::masked() const { return FMaskCheck->isChecked(); }
QStringList TBackupMaskControls::lines() const { return FMaskBox->toPlainText().split(u'\n'); }

void TBackupMaskControls::setBoxShown(bool shown)
{
    FMaskBox->setVisible(shown);
    FSpacer->setVisible(!shown);
}

void TBackupMaskControls::applySettings()
{
    {
        QSignalBlocker block(FMaskBox);
        FMaskBox->setPlainText(FSettings.MaskList.join(u'\n'));
    }
    FMaskCheck->setChecked(FSettings.MSKFlg);
}

void TBackupMaskControls::collectSettings()
{
    FSettings.MaskList = lines();
    if (FMaskBox->toPlainText().isEmpty()) FSettings.MaskList.clear();
    FSettings.MSKFlg = FMaskCheck->isChecked();
}
