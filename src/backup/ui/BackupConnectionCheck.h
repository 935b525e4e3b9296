#pragma once
// "Host名：", "DBファイル：" and "接続check": a database named by host and
// file, tried by the window's store.
#include <QWidget>
#include <functional>

class Dialogs;
struct TSettingsFields;
class QLineEdit;
class QPushButton;
class QToolButton;

class TBackupConnectionCheck : public QWidget {
    Q_OBJECT
public:
    using TCheck = std::function<void(const QString& host, const QString& path)>;
    // An empty check leaves the button disabled.
    TBackupConnectionCheck(const TSettingsFields& settings, Dialogs& dialogs, TCheck check, QWidget* parent = nullptr);

    void applySettings();

private:
    void ChooseDatabaseFile();

    const TSettingsFields& FSettings;
    Dialogs& FDialogs;
    TCheck FCheck;
    QLineEdit* FHostBox = nullptr;
    QLineEdit* FDBFileBox = nullptr;
    QToolButton* FDBFileButton = nullptr;
    QPushButton* FCheckButton = nullptr;
};
