#pragma once
// Running gpg as a child process and waiting for it with the interface
// live. gpg gets an argument list, never a shell line, so no character of a
// path or an attachment name can change what runs. The pass phrase is gpg's
// own business (its agent and pinentry); we never see a key.
#include <QString>
#include <QStringList>
#include <functional>
#include <list>
#include <memory>

class Dialogs;
class QProcess;

// The arguments after the program: decrypt input quietly into output.
QStringList GpgDecryptArguments(const QString& input, const QString& output);

// How one run of gpg ended, as its termination handler sees it.
struct TGpgEnd {
    bool outputExists = false;  // gpg succeeded exactly when it wrote the output
    QString errorText;          // gpg's standard error, or why it could not start
    bool stopped = false;       // stopped by stopAll (the program is closing)
};

enum class TGpgWait {
    Ended,   // gpg ended and its handler ran
    GaveUp,  // the watchdog fired first; the handler runs when gpg ends
};

inline const QString kGpgWatchdogText = QStringLiteral(
    "GPG(Kleopatra) が機能していません\r\nパスキー入力画面が表示しないときはKleopatraを起動して再度実行してください");

// The process slots of the window (or of one quillbox-cli run). Every run
// gets its own process and watchdog, so a second decryption started during
// a wait cannot end the first one's wait before its gpg has ended.
class TGpgProcessSlots {
public:
    // terminateState: the shared child-process-ended flag, false while a
    // run is awaited and true once its handler or the watchdog has run.
    TGpgProcessSlots(Dialogs& dialogs, bool& terminateState);
    // Stops what still runs, without its handlers: their objects go too.
    ~TGpgProcessSlots();
    TGpgProcessSlots(const TGpgProcessSlots&) = delete;
    TGpgProcessSlots& operator=(const TGpgProcessSlots&) = delete;

    // Timer1's interval; 75 s unless a test shortens it.
    void setWatchdogMs(int ms) { FWatchdogMs = ms; }
    int watchdogMs() const { return FWatchdogMs; }

    // Starts gpgProgram (trimmed) on input, writing output, in the named
    // slot, and waits. onEnd runs on this thread when gpg ends or cannot
    // start, also when that is after the wait was given up.
    TGpgWait run(const QString& slot, const QString& gpgProgram, const QString& input, const QString& output,
                 std::function<void(const TGpgEnd&)> onEnd);

    // Stops every gpg still running (the program is closing); with
    // runHandlers their handlers still clean up their files.
    void stopAll(bool runHandlers = true);
    int runningCount() const { return static_cast<int>(FRuns.size()); }

private:
    struct TRun;
    void finish(const std::shared_ptr<TRun>& run, TGpgEnd end);

    Dialogs& FDialogs;
    bool& FTerminateState;
    int FWatchdogMs = 75000;
    std::list<std::shared_ptr<TRun>> FRuns;
    bool FStopping = false;
};
