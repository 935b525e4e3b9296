#pragma once
// What every quillbox-cli command gets: the working folder, the settings
// file read from it, the parameter list (with --param overrides applied), a
// Dialogs that writes boxes to stderr, and the one printer.
#include "cli/Args.h"
#include "cli/Printer.h"
#include "core/Dialogs.h"
#include "core/IniFile.h"
#include "core/ParameterList.h"

#include <QStringList>

struct TCliContext {
    QString workDir;
    TIniFile ini;
    TParameterList params;
    TConsoleDialogs dialogs;
    bool json = false;     // --json before or after the command's name
    QString command;       // the command's name, for its usage text
    TPrinter out{false};   // set up with json once the arguments are read
};

// Exit codes: 0 done, 1 the work failed (the reason is on stderr), 2 the
// command line was wrong (the reason and the command's usage on stderr).
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Prints why the command line is wrong and the command's usage; returns 2.
int UsageError(const TCliContext& ctx, const QString& why);
// The usage line of one command ("quillbox-cli list [--json] ...").
QString CommandUsage(const QString& command);

// Commands, one file each (cmd_<name>.cpp). args are the arguments after the
// command's name, --json and the global options already taken out.
int CmdRead(TCliContext& ctx, TCliArgs& args);
int CmdTnef(TCliContext& ctx, TCliArgs& args);
int CmdImport(TCliContext& ctx, TCliArgs& args);
int CmdList(TCliContext& ctx, TCliArgs& args);
int CmdExport(TCliContext& ctx, TCliArgs& args);
int CmdDelete(TCliContext& ctx, TCliArgs& args);
int CmdSearch(TCliContext& ctx, TCliArgs& args);
int CmdReindex(TCliContext& ctx, TCliArgs& args);
int CmdDecrypt(TCliContext& ctx, TCliArgs& args);
int CmdBackup(TCliContext& ctx, TCliArgs& args);
int CmdSend(TCliContext& ctx, TCliArgs& args);
int CmdInit(TCliContext& ctx, TCliArgs& args);
int CmdCheck(TCliContext& ctx, TCliArgs& args);
int CmdLogin(TCliContext& ctx, TCliArgs& args);
int CmdImapSync(TCliContext& ctx, TCliArgs& args);
