#pragma once
// Moving the program between personal and shared settings.
#include "core/WorkingFolders.h"

#include <QString>

class Dialogs;

// Caption of the version dialog's switch button.
QString SettingsSwitchCaption(const TFolderCandidates& c);

struct TSwitchResult {
    bool cancelled = false;
    bool restart = false;       // the program must restart to load the shared settings
    QString workingFolder;      // the working folder from now on
    bool commonConfigFlg = true;
};

// Personal folder exists: go to shared settings.
TSwitchResult SwitchToShared(const TFolderCandidates& c, const QString& currentWorkingFolder, Dialogs& dialogs);
// Personal folder missing: go to personal settings.
TSwitchResult SwitchToPersonal(const TFolderCandidates& c, const QString& currentWorkingFolder, Dialogs& dialogs);
// Picks the direction from whether the personal folder exists.
TSwitchResult SwitchSettings(const TFolderCandidates& c, const QString& currentWorkingFolder, Dialogs& dialogs);
