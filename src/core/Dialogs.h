#pragma once
// Every message box, question and file or folder dialog of the program goes
// through this interface, so that commands can be driven from tests and from
// the command-line program without a window.
#include <QString>
#include <QStringList>
#include <functional>

class Dialogs {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~Dialogs() = default;

    // An OK box with an information or error icon.
    virtual void information(const QString& text) = 0;
    virtual void error(const QString& text) = 0;
    // A Yes/No question; closing the box any other way answers Cancel.
    virtual Answer question(const QString& text, Answer preselected) = 0;
    // File and folder choosers; an empty result means the user cancelled.
    // filterIndex is in/out: the filter shown first, then the one chosen.
    virtual QStringList openFiles(const QString& caption, const QString& folder,
                                  const QStringList& filters, int* filterIndex) = 0;
    virtual QString saveFile(const QString& caption, const QString& path,
                             const QStringList& filters, int* filterIndex) = 0;
    virtual QString chooseFolder(const QString& caption, const QString& folder) = 0;
    // The password of a login the database server refused: user and where
    // (host and file) are shown, *save says whether to keep it in the
    // desktop's keyring. False when the user cancels, or where nobody can be
    // asked.
    virtual bool askPassword(const QString& user, const QString& where, QString* password, bool* save)
    {
        (void)user, (void)where, (void)password, (void)save;
        return false;
    }
    // Waits until finished() is true while events keep running (work on
    // another thread that the caller must not block on). The window shows
    // text in a box with a button that stops the wait: false then, and the
    // work is left to end on its own.
    virtual bool waitFor(const QString& text, const std::function<bool()>& finished);
};

// Writes every box to stderr and answers questions with their preselected
// button; used by quillbox-cli, which has no window to show a box in.
class TConsoleDialogs : public Dialogs {
public:
    void information(const QString& text) override;
    void error(const QString& text) override;
    Answer question(const QString& text, Answer preselected) override;
    QStringList openFiles(const QString&, const QString&, const QStringList&, int*) override { return {}; }
    QString saveFile(const QString&, const QString&, const QStringList&, int*) override { return {}; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
};
