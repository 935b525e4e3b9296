#pragma once
// Small start-up rules, kept apart from the window so they can be tested.
#include <QString>
#include <QStringList>

struct TStartupArgument {
    bool help = false;        // the argument asks for the usage text
    bool themeGiven = false;  // a decimal integer was given
    int theme = 0;            // clamped to 0..3
};
TStartupArgument ParseStartupArgument(const QString& arg);
// The whole command line: an optional first argument ("help" or a theme
// number) and message files to open. An argument that names an existing
// file is always a file; otherwise the first one is the start-up argument
// when it is a number or asks for help, and every other one is a file
// (made absolute, so it still means the same in a running instance).
struct TCommandLine {
    TStartupArgument argument;
    QStringList files;
};
TCommandLine ParseCommandLine(const QStringList& args);
inline const QString kUsageText = QStringLiteral("コマンドライン引数\n0:Win/1:ライト/2:ダーク/3:Win10");

// Sizes that follow the screen's dots per inch, rounded half to even.
struct TDpiSizes {
    int statusPanel0;
    int statusPanel1;
    int splitterHeight;
    enum class Pictures { Small, Medium, Large } toolBar, browserBar;
};
TDpiSizes DpiSizes(int dpi);

// The embedded-database lock file "Semafore" beside the database file, held
// with an exclusive lock while the program uses that database.
class TSemaforeLock {
public:
    ~TSemaforeLock() { release(false); }
    // Opens (or creates) the file and takes the lock; false when either fails.
    bool acquire(const QString& databaseFile);
    // Closes the handle; with removeFile also deletes the lock file.
    void release(bool removeFile);
    bool held() const { return FHandle >= 0; }
    int handle() const { return FHandle; }
    static QString pathFor(const QString& databaseFile);

private:
    int FHandle = -1;
    QString FPath;
};
