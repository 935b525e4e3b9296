#pragma once
// What every quillbox-cli subcommand gets: the working folder, the settings
// file read from it, the parameter list (with --param overrides applied) and
// a Dialogs that writes boxes to stderr.
#include "core/Dialogs.h"
#include "core/IniFile.h"
#include "core/ParameterList.h"

#include <QStringList>

struct TCliContext {
    QString workDir;
    TIniFile ini;
    TParameterList params;
    TConsoleDialogs dialogs;
    bool json = false;  // --json anywhere among the subcommand's arguments
};

// Prints to stdout / stderr as UTF-8.
void Out(const QString& text);
void Err(const QString& text);

// Subcommands, one file each (cmd_<name>.cpp). args are the arguments after
// the subcommand's name, with --json already taken out.
int CmdRead(TCliContext& ctx, const QStringList& args);
int CmdTnef(TCliContext& ctx, const QStringList& args);
int CmdImport(TCliContext& ctx, const QStringList& args);
int CmdList(TCliContext& ctx, const QStringList& args);
int CmdExport(TCliContext& ctx, const QStringList& args);
int CmdDelete(TCliContext& ctx, const QStringList& args);
