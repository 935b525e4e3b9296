#pragma once
// One running Quillbox per user: a local socket named after the executable is
// the marker. A second start connects, asks the first to bring its window
// forward and ends; a socket that answers nobody was left by a crash and is
// replaced.
#include <QObject>
#include <QString>

class QLocalServer;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(QObject* parent = nullptr);
    ~TSingleInstance() override;

    // The marker's name: executable name + user id (QUILLBOX_INSTANCE_NAME
    // overrides it for tests that run several programs side by side).
    static QString MarkerName();

    // True when a running instance took the request. titles are the window
    // titles it should look for, in order.
    bool askRunningInstance(const QStringList& titles);
    // Registers the marker, replacing a stale one. False when that fails.
    bool registerMarker();
    // Removes the marker (before a restart, and at the end).
    void release();

signals:
    // A second start asked for a window with one of these titles.
    void activationRequested(const QStringList& titles);

private:
    void onNewConnection();
    QLocalServer* FServer = nullptr;
};
