#pragma once
// SIGTERM, SIGINT and SIGHUP (session logout, kill, Ctrl+C in a terminal)
// close the main window the normal way, so the settings are written and the
// scratch folders removed as on any other close.
#include <QObject>

class QSocketNotifier;

class TSignalClose : public QObject {
    Q_OBJECT
public:
    explicit TSignalClose(QObject* parent = nullptr);
signals:
    void closeRequested();

private:
    QSocketNotifier* FNotifier = nullptr;
};
