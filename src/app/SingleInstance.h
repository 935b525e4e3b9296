#pragma once
// One running Quillbox per user: a local socket named after the executable is
// the marker, in the user's own runtime folder (XDG_RUNTIME_DIR, else a 0700
// folder of ours), where no other user can take or block it. A lock file
// beside it decides which of two starts runs. A second start connects, asks
// the first to bring its window forward and ends; a socket that answers
// nobody while its lock is free was left by a crash and is replaced.
// A second start given files hands them over too, to be opened there.
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(QObject* parent = nullptr);
    ~TSingleInstance() override;

    // The marker's path: the runtime folder + executable name + user id
    // (QUILLBOX_INSTANCE_NAME overrides the name for tests that run several
    // programs side by side). Empty when no private folder can be had.
    static QString MarkerName();
    // The user's private runtime folder, made when missing.
    static QString RuntimeFolder();

    // True when a running instance took the request. titles are the window
    // titles it should look for, in order; files are message files to open
    // (absolute paths).
    bool askRunningInstance(const QStringList& titles, const QStringList& files = {});
    // Takes the lock and registers the marker, replacing a stale one. False
    // when another start holds the lock or the socket cannot be made.
    bool registerMarker();
    // Asks a running instance, or else registers this one; several tries
    // over a few seconds, so that of two starts at the same moment one runs
    // and the other hands over to it. True when this one is to run; false
    // with *handedOver telling whether a running instance took the request.
    bool claim(const QStringList& titles, bool* handedOver, const QStringList& files = {});
    // Removes the marker (before a restart, and at the end).
    void release();

signals:
    // A second start asked for a window with one of these titles.
    void activationRequested(const QStringList& titles);
    // ... and handed over these files to open.
    void filesHandedOver(const QStringList& files);

private:
    void onNewConnection();
    QLocalServer* FServer = nullptr;
    std::unique_ptr<QLockFile> FLock;
};
