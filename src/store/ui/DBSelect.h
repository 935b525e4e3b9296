#pragma once
// TDBSelectFrm: the search dialog. Dates, subject and sender patterns with
// their histories, and the body pane with the keyword list; OK hands the
// criteria to the store, which restricts the list.
#include "store/HistoryList.h"
#include "store/SearchCommand.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

inline const QString kSubjectHistoryFile = QStringLiteral("$Subject_KeyStr.Txt");
inline const QString kSenderHistoryFile = QStringLiteral("$Sender_KeyStr.Txt");
inline const QString kKeywordListFile = QStringLiteral("$MsgBody_KeyStr.Txt");

struct TSearchDialogSetup {
    QString workingFolder;
    int ansiCodePage = 1252;   // older history files are in this code page
    int joinIndex = 0;         // DSelRGIdx
    TSearchValues values;      // what the dialog opens with
    QDate today;
    // OK: false when the store refused the range (the dates go back to the default).
    std::function<bool(const TSearchCriteria&)> onOk;
};

class TDBSelectFrm : public QDialog {
    Q_OBJECT
public:
    explicit TDBSelectFrm(const TSearchDialogSetup& setup, QWidget* parent = nullptr);

    // What the dialog shows now (written back to the parameters when it closes).
    TSearchValues values() const;
    // The keyword joining choice (DSelRGIdx).
    int joinIndex() const;
    TSearchCriteria criteria() const;

    // Sizes at 96 dots per inch scaled to the screen's, truncated.
    int scaled(int size) const { return size * FDpi / 96; }

    QDateEdit* FromDatePicker = nullptr;
    QDateEdit* ToDatePicker = nullptr;
    QComboBox* SubjectBox = nullptr;
    QComboBox* SenderBox = nullptr;
    QWidget* BodyPane = nullptr;
    QPushButton* ClearButton = nullptr;
    QPlainTextEdit* KeywordMemo = nullptr;
    QGroupBox* JoinGroup = nullptr;
    QRadioButton* JoinOr = nullptr;
    QRadioButton* JoinAnd = nullptr;
    QToolButton* PaneButton = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* CloseButton = nullptr;

    THistoryList SubjectHistory;
    THistoryList SenderHistory;
    int Width_org = 0;

    // Runs the OK rules (also what the OK button does).
    void OkClick();
    void CancelClick();
    void PaneButtonClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

public:
    void done(int result) override;

private:
    QWidget* buildLeftColumn();
    QWidget* buildBodyPane();
    void wireHistoryBox(QComboBox* box, THistoryList* history);
    void showHistory(QComboBox* box, const THistoryList& history, const QString& text);
    void applyWidthRules();

    TSearchDialogSetup FSetup;
    TSearchValues FOld;
    int FDpi = 96;
    bool FSaved = false;
};
