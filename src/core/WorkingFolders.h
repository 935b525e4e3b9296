#pragma once
// Where the program keeps its settings, list files and scratch folders.
#include <QString>

class Dialogs;

struct TFolderCandidates {
    QString personal;       // user's data folder + Kestrova/QuillboxDB
    QString shared;         // all-users data folder + Kestrova/QuillboxDB
    QString programConfig;  // program folder + config

    // From the environment: $XDG_DATA_HOME (or ~/.local/share) for the
    // personal folder, /var/lib for the shared one. QUILLBOX_SHARED_DIR and
    // QUILLBOX_PROGRAM_DIR override the shared folder and the program folder
    // (tests point them at temporary folders).
    static TFolderCandidates fromEnvironment();
};

// The program folder with a trailing '/'.
QString ProgramFolder();

// The executable's name without folder; the settings file, the single-instance
// marker and the web view's folder are named after it.
inline QString ExecutableBaseName() { return QStringLiteral("quillbox"); }

// Personal folder if it exists, else shared if it exists, else the program
// settings folder when it holds a settings file (a deliberate portable
// set-up), else (a first start) the personal folder, which does not exist
// yet. Never creates anything. The program folder is never picked otherwise:
// the store would live inside the build or install tree.
QString LocateWorkingFolder(const TFolderCandidates& c);

// Makes a working folder that does not exist yet, readable by its user only.
// False when it cannot be made.
bool EnsureWorkingFolder(const QString& folder);
QString SettingsFilePath(const QString& workingFolder);

// Joins a folder and a name with exactly one '/'.
QString PathJoin(const QString& folder, const QString& name);

// Removes a folder and everything under it, read-only entries included.
// Reports "フォルダーが残されています" once on failure and returns false.
bool RemoveFolderTree(const QString& path, Dialogs& dialogs);
