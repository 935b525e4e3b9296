// quillbox-cli login: keeps the password of a database server login (or,
// with --imap, of an IMAP account) in the desktop's keyring, where the
// window and quillbox-cli find it. The password
// is read from the terminal without echo (or from stdin when that is not a
// terminal), never from the command line, where other users could read it.
#include "cli/CliContext.h"
#include "imap/ImapLogin.h"
#include "store/StoreLogin.h"
#include "store/StoreTarget.h"

#include <QTextStream>
#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {
QString ReadSecretLine()
{
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fputs("パスワード: ", stderr);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';) line += static_cast<char>(c);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}
} // namespace

int CmdLogin(TCliContext& ctx, TCliArgs& args)
{
    const bool imap = args.flag(QStringLiteral("--imap"));
    const bool haveHost = args.has(QStringLiteral("--host"));
    const QString host = args.value(QStringLiteral("--host")).trimmed();
    const bool haveUser = args.has(QStringLiteral("--user"));
    const QString user = haveUser ? args.value(QStringLiteral("--user")).trimmed() : DatabaseUserSetting(ctx.ini);
    if (!haveHost || host.isEmpty()) args.fail(QStringLiteral("--host is missing"));
    else if (!imap && IsEmbeddedHost(host)) args.fail(QStringLiteral("an embedded database needs no login: --host names a server"));
    if (imap && !haveUser) args.fail(QStringLiteral("--imap needs --user"));
    if (user.isEmpty()) args.fail(QStringLiteral("--user is empty"));
    if (!args.positional().isEmpty()) args.fail(QStringLiteral("unexpected arguments"));
    if (!args.ok()) return UsageError(ctx, args.error());

    const QString password = ReadSecretLine();
    if (password.isEmpty()) {
        Err(QStringLiteral("login: パスワードが入力されていません"));
        return kExitFailed;
    }
    QString error;
    const QString key = imap ? ImapCredentialKey(host, user) : CredentialKey(TLoginKind::Database, host, user);
    if (!StoreCredential(key, password, &error)) {
        Err(QStringLiteral("login: パスワードをキーリングに保存できませんでした"));
        Err(error);
        return kExitFailed;
    }
    ctx.out.object(QJsonObject{{"result", "stored"}, {"host", host}, {"user", user}, {"kind", imap ? "imap" : "database"}},
                   {QStringLiteral("stored\t%1\t%2").arg(host, user)});
    return 0;
}
