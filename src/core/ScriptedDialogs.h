#pragma once
// A Dialogs for tests: records everything shown and answers from a script.
#include "core/Dialogs.h"

#include <QList>

class TScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString kind;  // "information", "error", "question", "openFiles", "saveFile", "chooseFolder", "password"
        QString text;
    };

    QList<Shown> shown;
    QList<Answer> answers;          // consumed by question(); empty: the preselected button
    QList<QStringList> fileAnswers; // consumed by openFiles()
    QList<int> filterAnswers;       // the filter the user leaves openFiles() on; empty: unchanged
    QStringList openFilters;        // what the last openFiles() offered, and the filter it started on
    int openFilterIndex = -1;
    QStringList pathAnswers;        // consumed by saveFile() and chooseFolder()
    struct PasswordAnswer {
        QString password;
        bool save = false;
    };
    QList<PasswordAnswer> passwordAnswers;  // consumed by askPassword(); empty: cancelled
    QStringList waits;                      // what each waitFor() said (not among shown: no box for a quick answer)
    bool stopWaits = false;                 // waitFor() stops at once, as the box's 中止 does

    void information(const QString& text) override { shown.append({"information", text}); }
    void error(const QString& text) override { shown.append({"error", text}); }
    Answer question(const QString& text, Answer preselected) override
    {
        shown.append({"question", text});
        return answers.isEmpty() ? preselected : answers.takeFirst();
    }
    QStringList openFiles(const QString& caption, const QString&, const QStringList& filters, int* filterIndex) override
    {
        shown.append({"openFiles", caption});
        openFilters = filters;
        openFilterIndex = filterIndex ? *filterIndex : -1;
        if (filterIndex && !filterAnswers.isEmpty()) *filterIndex = filterAnswers.takeFirst();
        return fileAnswers.isEmpty() ? QStringList{} : fileAnswers.takeFirst();
    }
    QString saveFile(const QString& caption, const QString&, const QStringList&, int*) override
    {
        shown.append({"saveFile", caption});
        return pathAnswers.isEmpty() ? QString{} : pathAnswers.takeFirst();
    }
    QString chooseFolder(const QString& caption, const QString&) override
    {
        shown.append({"chooseFolder", caption});
        return pathAnswers.isEmpty() ? QString{} : pathAnswers.takeFirst();
    }

    bool askPassword(const QString& user, const QString& where, QString* password, bool* save) override
    {
        shown.append({"password", user + QLatin1Char('@') + where});
        if (passwordAnswers.isEmpty()) return false;
        const PasswordAnswer a = passwordAnswers.takeFirst();
        *password = a.password;
        *save = a.save;
        return true;
    }

    bool waitFor(const QString& text, const std::function<bool()>& finished) override
    {
        waits.append(text);
        return stopWaits ? false : Dialogs::waitFor(text, finished);
    }

    QStringList texts() const
    {
        QStringList out;
        for (const auto& s : shown) out << s.text;
        return out;
    }
};
