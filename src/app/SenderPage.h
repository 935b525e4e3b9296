#pragma once
// Mass-mail mode's area: the address panel (Panel17: address list and
// attachments) for the upper panel, and the page "Mail 送信" with the sender
// header and the template editor (MailBodyEditor). It owns these widgets
// and the sending state, and wires them to the sender library.
#include <QObject>
#include <QTextCursor>
#include <functional>
#include <memory>

class IAreaHost;
class QAction;
class QMenu;
class QSplitter;
class QTabWidget;
class QTextEdit;
class TAddressPanel;
class TSenderHeader;
struct TSenderState;
struct TSettingsFields;

class TSenderPage : public QObject {
    Q_OBJECT
public:
    // What the page needs of the window beyond IAreaHost.
    struct THooks {
        std::function<bool()> massMailMode;
        std::function<bool()> windowClosed;
        std::function<QString()> workingFolder;
        std::function<QString()> iniFilePath;
    };
    // window: where a close during a run is asked about; settings: the
    // window's fields, which the page's fields keep up to date.
    TSenderPage(QWidget& window, IAreaHost& host, TSettingsFields& settings, THooks hooks);
    ~TSenderPage() override;

    // The widgets to place: the address panel on the upper panel (made by
    // start), the page on the page control.
    QWidget* addressPanel() const;
    QWidget* mailPage() const { return FMailPage; }

    // Makes the address panel on upperPanel, fills the fields, list and
    // template from the settings and wires them (at the end of the window's
    // set-up). splitter: the window's upper and
    // lower panels, which share their height anew in mass-mail mode (toggle
    // is the mode's command); pages: the page control the page sits on.
    void start(QWidget* upperPanel, QSplitter* splitter, QTabWidget* pages, QAction* toggle);
    // The list, checks and template back into the settings at shutdown.
    void collectSettings();

    void runSmtpSend();    // "SMTP 送信"
    void runMailerSend();  // "メーラーから送信 "
    void refreshAttachmentList();
    // "規定のアプリで編集" of the template and of the address list.
    void openTemplateWithProgram();
    void openAddressListWithProgram();

    // The template editor, for the window's editing, print and caret commands.
    void insertPlaceholder(const QString& text);
    void undo();
    void cut();
    void copy();
    void paste();
    QString bodyText() const;
    QFont bodyFont() const;
    bool bodyEmpty() const;
    QTextCursor bodyCursor() const;
    void focusBody();
    void setBodyPopup(QMenu* menu, const QList<QAction*>& shortcuts);
    // The font bar sets the template's character attributes itself.
    QTextEdit* bodyEditorForFontBar() const { return FBody; }

    // For tests: the template editor as it is.
    QTextEdit* bodyEditor() const { return FBody; }

signals:
    void bodyChanged();
    void caretMoved();
    void bodyFocusChanged(bool in);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void renderAddressRows(int select);
    QString startFolder() const;
    QString editorCommand() const;
    bool closing() const;

    QWidget& FWindow;
    IAreaHost& FHost;
    TSettingsFields& FSettings;
    THooks FHooks;
    TAddressPanel* FAddressPanel = nullptr;
    TSenderHeader* FSenderHeader = nullptr;
    QWidget* FMailPage = nullptr;
    QTextEdit* FBody = nullptr;
    std::shared_ptr<TSenderState> FSender;
};
