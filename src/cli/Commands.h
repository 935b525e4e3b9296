#pragma once
#include "cli/CliContext.h"

#include <vector>

struct TCliCommand {
    const char* name;
    int (*run)(TCliContext&, TCliArgs&);  // null: run by quillbox-cli-mail
    const char* usage;    // after "quillbox-cli "
    const char* summary;  // one line for --help
};

const std::vector<TCliCommand>& CliCommands();
const TCliCommand* FindCliCommand(const QString& name);
