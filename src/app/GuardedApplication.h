#pragma once
// The application object with a last guard around every event: an error that
// a command did not catch is shown in the general error report with its own
// text, and the program keeps running instead of ending in the middle of the
// user's work.
#include <QApplication>

class Dialogs;

class TGuardedApplication : public QApplication {
public:
    TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    // Where uncaught errors go; until set they are only counted.
    void setErrorReport(Dialogs* dialogs) { FReport = dialogs; }
    int uncaughtErrors() const { return FUncaught; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void report(const QString& text);
    Dialogs* FReport = nullptr;
    int FUncaught = 0;
};
