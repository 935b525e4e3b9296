// The command table: every quillbox-cli command, its usage and its summary,
// written once. A new command adds a line here and a cmd_<name>.cpp (and,
// when it needs more than the store, MAIL_COMMAND around its function).
#include "cli/Commands.h"

// A command that reads, writes or sends mail runs in quillbox-cli-mail, the
// same program with the mail, TLS, IMAP and desktop libraries linked in;
// quillbox-cli itself (built with QUILLBOX_CLI_FRONT) loads only the
// store's, which makes a store command start in a quarter of the time, and
// hands every other command over unchanged (see MailProgram.h).
#ifdef QUILLBOX_CLI_FRONT
#define MAIL_COMMAND(run) nullptr
#else
// Here the table holds the command's own function. In the front build the same entry becomes null,
// so the table there does not refer to the mail commands' functions and they need not be linked
// in.
#define MAIL_COMMAND(run) run
#endif

// The entries are initialised by position: name, function, usage, summary. The usage text has to
// begin with the command's name, because CommandUsage puts only the program's name before it. A
// store command names its function without MAIL_COMMAND, so it is callable in both builds.
const std::vector<TCliCommand>& CliCommands()
{
    // Built once, on the first call, and constant from then on. That is why the reference returned
    // here and the entry pointers from FindCliCommand stay valid for the rest of the run.
    static const std::vector<TCliCommand> table{
        {"read", MAIL_COMMAND(CmdRead), "read [--json] FILE...", "show message files as the viewer would"},
        {"tnef", MAIL_COMMAND(CmdTnef), "tnef [--json] FILE DESTFOLDER", "extract a TNEF stream into a folder"},
        {"import", MAIL_COMMAND(CmdImport),
         "import [--json] [--no-body-index] [--batch N] [--db PATH [--host HOST]] FILE... | "
         "--maildir DIR | --mbox FILE | --thunderbird PROFILE ...",
         "register message files, or every message of maildirs, mbox files and Thunderbird profiles, in the store "
         "(a message stored already is a duplicate)"},
        {"list", CmdList, "list [--json] [--db PATH [--host HOST]]", "the stored messages, newest first"},
        {"export", MAIL_COMMAND(CmdExport),
         "export [--json] --id ID --date \"yyyy/mm/dd hh:nn:ss\" --out PATH | --mbox FILE | --out-dir DIR "
         "[--from yyyy/mm/dd] [--to yyyy/mm/dd] [--subject PATTERN] [--sender PATTERN] [--body KEYWORD]... [--all] "
         "[--db PATH [--host HOST]]",
         "write a stored message's file, or the messages a search selects (all without search options) into one "
         "mboxrd file or one file each into a folder, named by ExpFileName"},
        {"delete", CmdDelete, "delete [--json] --id ID --date \"yyyy/mm/dd hh:nn:ss\" [--db PATH [--host HOST]]",
         "delete a stored message"},
        {"search", CmdSearch,
         "search [--json] [--from yyyy/mm/dd] [--to yyyy/mm/dd] [--subject PATTERN] [--sender PATTERN] "
         "[--body KEYWORD]... [--all] [--db PATH [--host HOST]]",
         "the stored messages matching dates, subject and sender patterns (* ?) and body keywords"},
        {"reindex", CmdReindex, "reindex [--json] [--full] [--db PATH [--host HOST]]",
         "index the bodies a body search cannot find quickly yet (--full: build the whole body index again)"},
        {"decrypt", MAIL_COMMAND(CmdDecrypt), "decrypt [--json] FILE", "decrypt an armoured file through gpg (GPGPath)"},
        {"backup", CmdBackup,
         "backup [--json] --dest DIR [--tag TEXT] [--header] [--footer [--date yyyymmdd]] "
         "[--delimiter underscore|hyphen|space|none] [--overwrite] [--db PATH [--host HOST]] FILE...",
         "copy files into a backup folder under generated names (the store's own file inside Firebird's backup lock); "
         "exit status 1 when a file is not copied, an existing target without --overwrite included"},
        {"init", CmdInit, "init [--json] --db PATH [--host HOST]",
         "create a store database with its tables (on the server's disk when HOST names a server)"},
        {"check", CmdCheck, "check [--json] [--db PATH [--host HOST]]",
         "validate the store file with the engine's own check (exit 1 on damage); needs the store alone"},
        {"login", CmdLogin, "login [--json] [--imap] --host HOST [--user USER]",
         "keep a database server's (or with --imap an IMAP account's) password in the desktop's keyring "
         "(read from the terminal or stdin)"},
        {"imap-sync", MAIL_COMMAND(CmdImapSync),
         "imap-sync [--json] --host H [--port P] --user U [--folder F]... [--starttls|--tls] [--ca-file FILE] "
         "[--db PATH [--db-host HOST]]",
         "copy the messages of IMAP folders into the store, only what is new since the last run (the server is only read)"},
        {"send", MAIL_COMMAND(CmdSend),
         "send [--json] --list FILE --template FILE --subject TEXT --from LINE [--from-name NAME] [--attach FILE]... "
         "[--encoding iso-2022-jp|utf-8] [--host H] [--port P] [--user U] [--ca-file FILE] [--dry-run DIR] [--fallback-utf8] "
         "[--skip-bad-rows] [--start-at N | --resume] | [--mailer thunderbird|outlook [--account NAME]]",
         "send the template to every row of an address list over SMTP, into a folder, or through a desktop mailer (ThdrPath)"},
    };
    return table;
}

// Looks the name up from the top of the table; the match is exact and case-sensitive, so "List"
// does not find "list". Null means the name is unknown. That differs from a found entry whose run
// is null, which is a known command of the other program, so a caller has to test both before it
// calls run.
const TCliCommand* FindCliCommand(const QString& name)
{
    // The loop variable must stay a reference: the address returned is that of the table's entry,
    // and the address of a copy would dangle after the return.
    for (const TCliCommand& c : CliCommands())
        if (name == QLatin1String(c.name)) return &c;
    return nullptr;
}

// For "init" this gives "usage: quillbox-cli init [--json] --db PATH [--host HOST]". An unknown
// name gives an empty string instead of failing.
QString CommandUsage(const QString& command)
{
    const TCliCommand* c = FindCliCommand(command);
    return c ? QStringLiteral("usage: quillbox-cli ") + QString::fromUtf8(c->usage) : QString();
}

// Relies on ctx.command being set already, since both the prefix of the reason and the usage line
// come from it. With the command "delete" and the reason "no id", stderr gets "delete: no id" and
// then the usage of delete. A command can return the result directly as its exit status.
int UsageError(const TCliContext& ctx, const QString& why)
{
    // An empty reason prints the usage alone, without a bare "delete: " before it.
    if (!why.isEmpty()) Err(ctx.command + QStringLiteral(": ") + why);
    Err(CommandUsage(ctx.command));
    return kExitUsage;
}
