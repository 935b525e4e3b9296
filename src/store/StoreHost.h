#pragma once
// What the store touches in the main window. The window implements it with
// its widgets and actions; quillbox-cli and the tests use plain records.
#include <QString>
#include <QStringList>

class IStoreHost {
public:
    virtual ~IStoreHost() = default;
    virtual QString windowTitle() const = 0;
    virtual void setWindowTitle(const QString& title) = 0;
    // Writes the current title as the only line of "$FormTitle.txt"; a
    // failure is ignored.
    virtual void publishWindowTitle() = 0;
    virtual void setCommandEnabled(const QString& name, bool enabled) = 0;
    virtual bool commandEnabled(const QString& name) const = 0;
};

// A host without a window: keeps the title and the enabled commands, and
// publishes nothing (a command-line run must not rename a running window).
class TPlainStoreHost : public IStoreHost {
public:
    QString title;
    QStringList enabled;
    int publishCount = 0;

    QString windowTitle() const override { return title; }
    void setWindowTitle(const QString& t) override { title = t; }
    void publishWindowTitle() override { ++publishCount; }
    void setCommandEnabled(const QString& name, bool on) override
    {
        enabled.removeAll(name);
        if (on) enabled << name;
    }
    bool commandEnabled(const QString& name) const override { return enabled.contains(name); }
};
