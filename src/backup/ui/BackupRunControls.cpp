/*
 * Lays out the destination box and the run buttons, and ties the box to the setting
 * Backup_HolderPath. Typing and the folder chooser write the setting, while applySettings reads it
 * back into the box. Clicks on the run, stop and finish buttons leave as signals, and the two
 * selection buttons trigger the window's actions directly. No copying starts here: the receiver of
 * the signals does the work and switches the buttons through setCopying and the enable methods.
 */
#include "backup/ui/BackupRunControls.h"

#include "core/Dialogs.h"
#include "core/SettingsFields.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TBackupRunControls::TBackupRunControls(TSettingsFields& settings, Dialogs& dialogs, QAction* fileSetA,
                                       QAction* fileSetS, QWidget* parent)
    : QWidget(parent), FSettings(settings), FDialogs(dialogs)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* destRow = new QHBoxLayout;
    destRow->addWidget(new QLabel(QStringLiteral("Backup先："), this));
    FDestBox = new QLineEdit(this);
    FDestBox->setObjectName("DestBox");
    FDestButton = new QToolButton(this);
    FDestButton->setObjectName("DestButton");
    FDestButton->setText(QStringLiteral("・・・"));
    destRow->addWidget(FDestBox, 1);
    destRow->addWidget(FDestButton);
    layout->addLayout(destRow);

    auto* commandRow = new QHBoxLayout;
    FFileSetAButton = new QPushButton(QStringLiteral("一括選択"), this);
    FFileSetSButton = new QPushButton(QStringLiteral("個別選択"), this);
    FBackupButton = new QPushButton(QStringLiteral("バックアップ実行"), this);
    FBackupButton->setObjectName("BackupButton");
    FStopButton = new QPushButton(QStringLiteral("中止"), this);
    FStopButton->setObjectName("StopButton");
    FStopButton->setToolTip(QStringLiteral("コピー中のファイルの後で止めます"));
    FStopButton->setEnabled(false);
    FFinishButton = new QPushButton(QStringLiteral("完了"), this);
    FFinishButton->setObjectName("FinishButton");
    FBackupButton->setEnabled(false);
    FFinishButton->setEnabled(false);
    // A click triggers the action, and the action's changed signal copies its enabled state to the
    // button. The signal reports later changes only, so the state is also copied once here. With
    // the button as context, the connection ends when the button is destroyed.
    for (const auto& pair : {std::pair{FFileSetAButton, fileSetA}, std::pair{FFileSetSButton, fileSetS}}) {
        QPushButton* button = pair.first;  // plain variables: a lambda may capture them
        QAction* action = pair.second;
        commandRow->addWidget(button);
        if (!action) continue;
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        button->setEnabled(action->isEnabled());
        connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    }
    layout->addLayout(commandRow);
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(FBackupButton);
    runRow->addWidget(FStopButton);
    runRow->addWidget(FFinishButton);
    layout->addLayout(runRow);

    // textEdited fires for typing but not for setText, so filling the box from code leaves the
    // setting alone. An emptied box is not stored: deleting "/a" character by character leaves the
    // setting at "/".
    connect(FDestBox, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!text.isEmpty() && text != FSettings.Backup_HolderPath) FSettings.Backup_HolderPath = text;
    });
    connect(FDestButton, &QToolButton::clicked, this, &TBackupRunControls::ChooseDestination);
    connect(FBackupButton, &QPushButton::clicked, this, &TBackupRunControls::runClicked);
    connect(FStopButton, &QPushButton::clicked, this, &TBackupRunControls::stopClicked);
    connect(FFinishButton, &QPushButton::clicked, this, &TBackupRunControls::finishClicked);
}

QString TBackupRunControls::destinationText() const { return FDestBox->text(); }
void TBackupRunControls::enableRun(bool on) { FBackupButton->setEnabled(on); }
void TBackupRunControls::enableStop(bool on) { FStopButton->setEnabled(on); }
void TBackupRunControls::enableFinish(bool on) { FFinishButton->setEnabled(on); }

// Switching off enables the run and finish buttons whatever their state was before, so a caller
// that wants one disabled must call enableRun or enableFinish afterwards.
void TBackupRunControls::setCopying(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{FBackupButton, FFinishButton, FDestBox, FDestButton})
        w->setEnabled(!on);
    FStopButton->setEnabled(on);
}

void TBackupRunControls::ChooseDestination()
{
    const QString folder = FDialogs.chooseFolder(QStringLiteral("【バックアップＤＢファイルを保存するフォルダーを選択します】"),
                                                 FSettings.Backup_HolderPath);
    if (folder.isEmpty()) return;
    // Stored here because the setText below emits no textEdited.
    FSettings.Backup_HolderPath = folder;
    FDestBox->setText(folder);
}

void TBackupRunControls::applySettings()
{
    const QString dest = FSettings.Backup_HolderPath;
    // A remembered folder that does not exist now shows as an empty box, while the setting keeps
    // its path.
    FDestBox->setText(!dest.isEmpty() && QFileInfo(dest).isDir() ? dest : QString());
}
