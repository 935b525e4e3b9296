// quillbox-cli: the libraries of the program, driven from a terminal.
#include "cli/CliContext.h"
#include "core/SettingsFields.h"
#include "core/WorkingFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <functional>
#include <map>

void Out(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

void Err(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

namespace {
using Command = std::function<int(TCliContext&, const QStringList&)>;

const std::map<QString, std::pair<Command, const char*>>& Commands()
{
    static const std::map<QString, std::pair<Command, const char*>> table{
        {"read", {CmdRead, "read [--json] FILE...         show message files as the viewer would"}},
        {"tnef", {CmdTnef, "tnef [--json] FILE DESTFOLDER/  extract a TNEF stream into a folder"}},
        {"import", {CmdImport, "import [--db PATH [--host HOST]] FILE...  register message files in the store"}},
        {"list", {CmdList, "list [--json] [--db PATH [--host HOST]]  the stored messages, newest first"}},
        {"export", {CmdExport, "export --id ID --date \"yyyy/mm/dd hh:nn:ss\" --out PATH [--db ...]  write a stored file"}},
        {"delete", {CmdDelete, "delete --id ID --date \"yyyy/mm/dd hh:nn:ss\" [--db ...]  delete a stored message"}},
    };
    return table;
}

int Usage()
{
    Err("usage: quillbox-cli [--workdir DIR] [--param KEY=VALUE]... COMMAND [ARGS]");
    Err("commands:");
    for (const auto& [name, cmd] : Commands()) Err(QStringLiteral("  ") + cmd.second);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    TCliContext ctx;
    QStringList overrides;
    while (!args.isEmpty() && args.first().startsWith("--")) {
        const QString opt = args.takeFirst();
        if ((opt == "--workdir" || opt == "--param") && args.isEmpty()) return Usage();
        if (opt == "--workdir") ctx.workDir = args.takeFirst();
        else if (opt == "--param") overrides << args.takeFirst();
        else if (opt == "--json") ctx.json = true;
        else if (opt == "--help") return Usage(), 0;
        else return Usage();
    }
    if (args.isEmpty()) return Usage();
    const QString name = args.takeFirst();
    const auto it = Commands().find(name);
    if (it == Commands().end()) return Usage();
    if (args.removeAll("--json") > 0) ctx.json = true;

    if (ctx.workDir.isEmpty()) ctx.workDir = LocateWorkingFolder(TFolderCandidates::fromEnvironment());
    ctx.ini.load(SettingsFilePath(ctx.workDir));
    RestoreParameters(ctx.ini, ctx.params);
    for (const QString& kv : overrides) {
        const int eq = kv.indexOf('=');
        if (eq <= 0 || !ctx.params.contains(kv.left(eq))) {
            Err(QStringLiteral("unknown parameter: ") + kv);
            return 2;
        }
        ctx.params.setValue(kv.left(eq), kv.mid(eq + 1));
    }
    return it->second.first(ctx, args);
}
