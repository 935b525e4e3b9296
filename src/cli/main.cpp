// quillbox-cli: the libraries of the program, driven from a terminal.
#include "cli/Commands.h"
#include "cli/MailProgram.h"
#include "core/EngineLockFolder.h"
#include "core/SettingsFields.h"
#include "core/StopSignals.h"
#include "core/WorkingFolders.h"

#include <QCoreApplication>

namespace {

QString UsageText()
{
    QStringList lines{
        QStringLiteral("usage: quillbox-cli [--workdir DIR] [--param KEY=VALUE]... [--db PATH [--host HOST]] [--json] COMMAND [ARGS]"),
        QStringLiteral("       quillbox-cli --help | --version | COMMAND --help"),
        QString(),
        QStringLiteral("commands:"),
    };
    // The command list comes from the same table family that main dispatches on, so help needs no
    // separate list.
    for (const TCliCommand& c : CliCommands())
        lines << QStringLiteral("  %1\n      %2").arg(QString::fromUtf8(c.usage), QString::fromUtf8(c.summary));
    lines << QString()
          << QStringLiteral("--json prints one JSON document on stdout; errors go to stderr with a non-zero exit status.");
    return lines.join(QLatin1Char('\n'));
}

int GlobalUsageError(const QString& why)
{
    Err(QStringLiteral("quillbox-cli: ") + why);
    Err(QStringLiteral("Try 'quillbox-cli --help'."));
    return kExitUsage;
}

} // namespace

// Options before the command name are taken here and the rest go to the command. Usage errors,
// help and version return before any working folder is looked up or settings are loaded; the
// command runs last, with the context filled in.
int main(int argc, char** argv)
{
    // Before anything starts a thread or the database client.
    UseOwnEngineLockFolder();
    InstallStopSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLBOX_VERSION));
    QStringList args = app.arguments().mid(1);

    TCliContext ctx;
    QStringList overrides;
    QStringList storeOptions;  // --db / --host given before the command
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString opt = args.takeFirst();
        // This test must name each option whose branch below calls takeFirst, since it alone keeps
        // them from an empty list. The value is taken as it stands, even when it begins with "--".
        const bool takesValue = opt == QLatin1String("--workdir") || opt == QLatin1String("--param") ||
                                opt == QLatin1String("--db") || opt == QLatin1String("--host");
        if (takesValue && args.isEmpty()) return GlobalUsageError(opt + QStringLiteral(" needs a value"));
        if (opt == QLatin1String("--workdir")) ctx.workDir = args.takeFirst();
        else if (opt == QLatin1String("--param")) overrides << args.takeFirst();
        else if (opt == QLatin1String("--db") || opt == QLatin1String("--host")) storeOptions << opt << args.takeFirst();
        else if (opt == QLatin1String("--json")) ctx.json = true;
        else if (opt == QLatin1String("--help")) return Out(UsageText()), 0;
        else if (opt == QLatin1String("--version")) return Out(QStringLiteral("quillbox-cli " QUILLBOX_VERSION)), 0;
        else return GlobalUsageError(QStringLiteral("unknown option: ") + opt);
    }
    if (args.isEmpty()) return GlobalUsageError(QStringLiteral("no command given"));
    ctx.command = args.takeFirst();
    const TCliCommand* command = FindCliCommand(ctx.command);
    if (!command) return GlobalUsageError(QStringLiteral("unknown command: ") + ctx.command);
    // A command without a run function gets the untouched argv, so global options and its own
    // --help are left to RunInMailProgram.
    if (!command->run) return RunInMailProgram(argv);
    // Help is answered before anything is opened or created.
    if (args.contains(QLatin1String("--help"))) return Out(CommandUsage(ctx.command)), 0;
    // --json also counts after the command name. It is removed so the command never sees it, and
    // the printer is made only once both places have been read.
    if (args.removeAll(QStringLiteral("--json")) > 0) ctx.json = true;
    ctx.out = TPrinter(ctx.json);

    // Only a folder located here is ensured; one named with --workdir is used as given.
    if (ctx.workDir.isEmpty()) {
        ctx.workDir = LocateWorkingFolder(TFolderCandidates::fromEnvironment());
        EnsureWorkingFolder(ctx.workDir);
    }
    // The load result is not checked: without a readable file the settings stay empty and reads
    // give their defaults.
    ctx.ini.load(SettingsFilePath(ctx.workDir));
    RestoreParameters(ctx.ini, ctx.params);
    for (const QString& kv : overrides) {
        // The first "=" splits the pair: "A=b=c" sets A to "b=c", and "A=" sets it empty. "=x" (eq
        // 0) and "x" (eq -1) are refused. Running after RestoreParameters lets the command line
        // win over the settings.
        const int eq = kv.indexOf('=');
        if (eq <= 0 || !ctx.params.contains(kv.left(eq)))
            return GlobalUsageError(QStringLiteral("unknown parameter: ") + kv);
        ctx.params.setValue(kv.left(eq), kv.mid(eq + 1));
    }
    // "--db a.fdb list" thus reaches the command as "list --db a.fdb" would.
    TCliArgs commandArgs(storeOptions + args);
    const int rc = command->run(ctx, commandArgs);
    TPrinter::flush();
    return rc;
}
