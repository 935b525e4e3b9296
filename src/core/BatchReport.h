#pragma once
// What a batch run could not do, gathered for one report at its end instead
// of a box per message. While collecting, the boxes that the reading and
// registering code would show are kept with the name of the file being
// handled; questions and file dialogs still reach the user.
#include "core/Dialogs.h"

#include <QList>

class TBatchReport : public Dialogs {
public:
    struct TEntry {
        QString name;    // the file
        QString reason;  // what was said about it
        bool operator==(const TEntry&) const = default;
    };

    explicit TBatchReport(Dialogs& shown) : FShown(shown) {}

    // Boxes are kept while on, shown at once while off.
    void setCollecting(bool on) { FCollecting = on; }
    bool collecting() const { return FCollecting; }
    // The file whose boxes are kept from now on.
    void setCurrent(const QString& name) { FCurrent = name; }
    // Notes a refusal directly; the same text for the same file is kept once.
    void add(const QString& name, const QString& reason);
    const QList<TEntry>& entries() const { return FEntries; }

    // The summary line, then every file with its reason (the first
    // kListed of them; the count of the rest after).
    QString text(const QString& summary) const;
    static constexpr int kListed = 50;

    void information(const QString& text) override;
    void error(const QString& text) override;
    Answer question(const QString& text, Answer preselected) override { return FShown.question(text, preselected); }
    QStringList openFiles(const QString& caption, const QString& folder, const QStringList& filters,
                          int* filterIndex) override
    {
        return FShown.openFiles(caption, folder, filters, filterIndex);
    }
    QString saveFile(const QString& caption, const QString& path, const QStringList& filters, int* filterIndex) override
    {
        return FShown.saveFile(caption, path, filters, filterIndex);
    }
    QString chooseFolder(const QString& caption, const QString& folder) override
    {
        return FShown.chooseFolder(caption, folder);
    }

private:
    Dialogs& FShown;
    bool FCollecting = false;
    QString FCurrent;
    QList<TEntry> FEntries;
};
