#pragma once
// How the copies are named: the tag box with its history, "ヘッダーに識別
// 表示をつける", "フッターに日付をつける" with the date, and the delimiter.
#include "backup/BackupNaming.h"
#include "backup/TagHistory.h"

#include <QWidget>
#include <functional>

class Dialogs;
struct TSettingsFields;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;

class TBackupNamingControls : public QWidget {
    Q_OBJECT
public:
    // namesListed tells whether names made with the delimiter in use are
    // listed; the delimiter then stays as it is.
    TBackupNamingControls(TSettingsFields& settings, Dialogs& dialogs, std::function<bool()> namesListed,
                          QWidget* parent = nullptr);

    TBackupNaming naming() const;
    // While a run is copying, the naming stays as the run took it.
    void setLocked(bool on);

    void applySettings();
    void collectSettings();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyEnables();
    void DelimiterChosen(int id);
    void ShowTags(const QString& text);

    TSettingsFields& FSettings;
    Dialogs& FDialogs;
    std::function<bool()> FNamesListed;
    QComboBox* FTagBox = nullptr;
    QCheckBox* FChkBx8 = nullptr;
    QCheckBox* FChkBx9 = nullptr;
    QDateEdit* FDatePicker = nullptr;
    QButtonGroup* FRGroup4 = nullptr;
    TTagHistory FTags;
    int FDelimiterInUse = 0;
};
