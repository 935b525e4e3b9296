/*
 * Finds the user and password for a database or administrator login and keeps passwords in the
 * credential store through QtKeychain. ResolveStoreLogin takes the environment first and otherwise
 * reads the entry named by CredentialKey, so a password must be written under the same key to be
 * found. Reads and writes both go through RunJob, which holds the caller in an event loop until
 * the job ends.
 */
#include "store/StoreLogin.h"

#include "core/IniFile.h"

#include <QEventLoop>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <qt6keychain/keychain.h>

namespace {
const QString kService = QStringLiteral("Quillbox");

// QtKeychain jobs finish through the event loop; the callers are commands
// that already wait this way.
bool RunJob(QKeychain::Job& job, QString* error)
{
    // The callers keep the job on the stack and read its text after this returns, so it must not
    // delete itself.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);  // never a plain-text file when no keyring answers
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    if (job.error() != QKeychain::NoError) {
        if (error) *error = job.errorString();
        return false;
    }
    return true;
}
} // namespace

// For a database login, host "DbHost" and user "sysdba" give "firebird-login/dbhost/SYSDBA", so
// letter case does not matter. With a changed format, entries saved before would not be found.
QString CredentialKey(TLoginKind kind, const QString& host, const QString& user)
{
    const QString what = kind == TLoginKind::Database ? QStringLiteral("firebird-login")
                                                      : QStringLiteral("firebird-admin");
    return what + QLatin1Char('/') + host.toLower() + QLatin1Char('/') + user.toUpper();
}

bool StoreCredential(const QString& key, const QString& password, QString* error)
{
    QKeychain::WritePasswordJob job(kService);
    job.setKey(key);
    job.setTextData(password);
    return RunJob(job, error);
}

bool ReadCredential(const QString& key, QString* password, QString* error)
{
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(key);
    if (!RunJob(job, error)) return false;
    *password = job.textData();
    return true;
}

TStoreLogin ResolveStoreLogin(TLoginKind kind, const QString& host, const QString& settingsUser)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Presence decides, not content: an empty ISC_PASSWORD still wins over the credential store,
    // and ISC_USER without it is ignored.
    if (env.contains(QStringLiteral("ISC_PASSWORD")))
        return {env.value(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA")), env.value(QStringLiteral("ISC_PASSWORD"))};

    TStoreLogin login;
    login.user = settingsUser.trimmed().isEmpty() ? QStringLiteral("SYSDBA") : settingsUser.trimmed();
    QString password;
    if (ReadCredential(CredentialKey(kind, host, login.user), &password, nullptr)) login.password = password;
    return login;
}

QString DatabaseUserSetting(const TIniFile& ini)
{
    const QString user = ini.readString(QStringLiteral("MailDB"), QStringLiteral("User"), QString()).trimmed();
    return user.isEmpty() ? QStringLiteral("SYSDBA") : user;
}

QString DatabaseRoleSetting(const TIniFile& ini)
{
    // One letter and up to 62 more characters, 63 in all. "app_user" becomes "APP_USER";
    // "app-user" does not match and yields no role.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    const QString role = ini.readString(QStringLiteral("MailDB"), QStringLiteral("Role"), QString()).trimmed();
    return plain.match(role).hasMatch() ? role.toUpper() : QString();
}
