#pragma once
// A Dialogs for tests: records everything shown and answers from a script.
#include "core/Dialogs.h"

#include <QList>

class TScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString kind;  // "information", "error", "question", "openFiles", "saveFile", "chooseFolder"
        QString text;
    };

    QList<Shown> shown;
    QList<Answer> answers;          // consumed by question(); empty: the preselected button
    QList<QStringList> fileAnswers; // consumed by openFiles()
    QStringList pathAnswers;        // consumed by saveFile() and chooseFolder()

    void information(const QString& text) override { shown.append({"information", text}); }
    void error(const QString& text) override { shown.append({"error", text}); }
    Answer question(const QString& text, Answer preselected) override
    {
        shown.append({"question", text});
        return answers.isEmpty() ? preselected : answers.takeFirst();
    }
    QStringList openFiles(const QString& caption, const QString&, const QStringList&, int*) override
    {
        shown.append({"openFiles", caption});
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

    QStringList texts() const
    {
        QStringList out;
        for (const auto& s : shown) out << s.text;
        return out;
    }
};
