#pragma once
// The run's part of the page: the destination folder ("Backup先："), the
// buttons of the window's selection commands ("一括選択", "個別選択") and
// "バックアップ実行", "中止", "完了".
#include <QWidget>

class Dialogs;
struct TSettingsFields;
class QAction;
class QLineEdit;
class QPushButton;
class QToolButton;

class TBackupRunControls : public QWidget {
    Q_OBJECT
public:
    // fileSetA and fileSetS (may be null) are the window's commands the
    // selection buttons trigger and follow.
    TBackupRunControls(TSettingsFields& settings, Dialogs& dialogs, QAction* fileSetA, QAction* fileSetS,
                       QWidget* parent = nullptr);

    // The destination box's text; the folder itself is the setting's.
    QString destinationText() const;
    void enableRun(bool on);
    void enableStop(bool on);
    void enableFinish(bool on);
    // While a run is copying only "中止" answers.
    void setCopying(bool on);

    void applySettings();

signals:
    void runClicked();
    void stopClicked();
    void finishClicked();

private:
    void ChooseDestination();

    TSettingsFields& FSettings;
    Dialogs& FDialogs;
    QLineEdit* FDestBox = nullptr;
    QToolButton* FDestButton = nullptr;
    QPushButton* FFileSetAButton = nullptr;
    QPushButton* FFileSetSButton = nullptr;
    QPushButton* FBackupButton = nullptr;
    QPushButton* FStopButton = nullptr;
    QPushButton* FFinishButton = nullptr;
};
