#pragma once
// The widgets of mass-mail mode, named as the window's commands know them.
// TAddressPanel fills the upper panel (address list and attachments);
// TSenderHeader sits above the template on the page "Mail 送信". They hold
// no logic: the window wires them to the sender library.
#include <QWidget>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;

class TAddressPanel : public QWidget {
    Q_OBJECT
public:
    explicit TAddressPanel(QWidget* parent = nullptr);

    QLineEdit* Edit12;
    QPushButton *Button18, *Button4, *Button6, *Button8, *Button17, *Button14, *Button15, *Button3, *Button27;
    QListWidget* CheckListBox1;
    QPushButton *Button21, *Button25;
    QTreeWidget* ListView3;
    QWidget* AddressButtons;
    QWidget* AttachmentPanel;

signals:
    void filesDropped(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void HideNarrowButtons();
};

class TSenderHeader : public QWidget {
    Q_OBJECT
public:
    explicit TSenderHeader(QWidget* parent = nullptr);

    QLineEdit *Edit15, *Edit13, *Edit14;
    QTabWidget* MethodTabs;  // "メーラー送信", "ダイレクト送信"
    QGroupBox* RadioGroup1;  // "送信メーラー"
    QRadioButton *MailerOutlook, *MailerThunderbird;
    QLabel* Label16;         // "Exchanger Account Name:"
    QLineEdit* Edit16;
    QPushButton* Button9;    // "メーラーから送信 "
    QLineEdit *Edit17, *Edit18, *Edit19, *Edit20;
    QToolButton* BitBtn1;
    QRadioButton *Utf8Off, *Utf8On;  // RadioGroup2
    QPushButton *Button10, *Button11;
    // "N 行目から再開": shown while the run log holds an unfinished run of the list.
    QPushButton *ResumeMailer, *ResumeSmtp;
    QPushButton *Button22, *Button23, *Button24, *Button26;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class QBoxLayout* FTop = nullptr;  // the fields beside the tabs, or above them
};
