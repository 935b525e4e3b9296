#pragma once
// Backup mode's place in the window: the host of its file lists in the
// upper panel (Panel15), the host of the page "DB File処理", the page itself
// (TBackupPage, made by the window with its commands) and the store's
// backup lock it copies inside.
#include <QObject>
#include <memory>

class ILiveDatabase;
class QWidget;
class TBackupPage;

class TBackupHost : public QObject {
    Q_OBJECT
public:
    explicit TBackupHost(QObject* parent);
    ~TBackupHost() override;

    // The two hosts to place: the file lists' on the upper panel, the
    // page's on the page control.
    QWidget* filesPanel() const { return FFiles; }
    QWidget* pageHost() const { return FPageHost; }

    // Puts a page made on pageHost() into its hosts; it lives as long as they do.
    void place(TBackupPage* page);
    TBackupPage& page() const { return *FPage; }
    // The store's backup lock, kept as long as the host.
    void setLiveDatabase(std::unique_ptr<ILiveDatabase> lock);

private:
    QWidget* FFiles = nullptr;
    QWidget* FPageHost = nullptr;
    TBackupPage* FPage = nullptr;
    std::unique_ptr<ILiveDatabase> FLock;
};
