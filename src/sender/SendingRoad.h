#pragma once
// The road the page "Mail 送信" starts on until the user's own choice is
// saved. Outlook cannot be reached on this platform, so a first start opens
// on direct (SMTP) sending, or on the mailer road with Thunderbird when
// ThdrPath names a program that is installed.
#include "core/IniFile.h"
#include "core/SettingsFields.h"

// Whether ThdrPath names a program that can be run (a path to an executable
// file, or a name found on PATH).
bool ThunderbirdInstalled(const TParameterList& params);

// Sets Mail_Tabindx and MailerIndx where the settings file holds no choice
// of the user's; a saved choice is kept as it is.
void ApplyFirstSendingRoad(const TIniFile& ini, TSettingsFields& f);
