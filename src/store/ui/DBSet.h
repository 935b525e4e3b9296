#pragma once
// TDBSetFrm: the database settings dialog. The service port in the
// services file, the host and the database file with its history; OK and
// Cancel hand the target to TDBSetCommand.
#include "store/DBSetCommand.h"
#include "store/HistoryList.h"

#include <QDialog>

class Dialogs;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

struct TDBSetDialogSetup {
    QString workingFolder;
    QString servicesPath = kServicesFile;
    int styleNum = 0;     // the theme: the notes are red with theme 0
    int* lastPicked = nullptr;  // the history entry last picked, kept for the run
};

class TDBSetFrm : public QDialog {
    Q_OBJECT
public:
    TDBSetFrm(const TDBSetDialogSetup& setup, TDBSetCommand& command, Dialogs& dialogs, QWidget* parent = nullptr);

    int scaled(int size) const { return size * FDpi / 96; }

    QLabel* PortStatus = nullptr;
    QPushButton* RegisterButton = nullptr;
    QLabel* PortNote = nullptr;
    QLineEdit* HostEdit = nullptr;
    QLabel* HostNote = nullptr;
    QComboBox* DBPathBox = nullptr;
    QToolButton* BrowseButton = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* CloseButton = nullptr;
    THistoryList DBPathHistory;

    void OkClick();
    void CancelClick();
    void RegisterClick();
    void BrowseClick();
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showHistory(const QString& text);

    TDBSetDialogSetup FSetup;
    TDBSetCommand& FCommand;
    Dialogs& FDialogs;
    int FDpi = 96;
    int FPicked = 0;
    bool FSaved = false;
};
