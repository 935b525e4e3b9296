/*
 * Finds an account's password, first in the environment and then in the keyring, and builds the
 * key its keyring entry is looked up by.
 */
#include "imap/ImapLogin.h"

#include "store/StoreLogin.h"

#include <QProcessEnvironment>

QString ImapCredentialKey(const QString& host, const QString& user)
{
    // Only the host is normalised, so "Mail.Example" and "mail.example" share an entry; the user
    // part keeps its case.
    return QStringLiteral("imap-login/") + host.trimmed().toLower() + u'/' + user;
}

bool ResolveImapPassword(const QString& host, const QString& user, QString* password, QString* error)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString variable = QString::fromLatin1(kImapPasswordVariable);
    if (env.contains(variable)) {
        *password = env.value(variable);
        return true;
    }
    QString why;
    // An empty stored password counts as none.
    if (ReadCredential(ImapCredentialKey(host, user), password, &why) && !password->isEmpty()) return true;
    *error = QStringLiteral("キーリングに %1 のパスワードがありません（quillbox-cli login --imap --host %2 --user %3 で保存できます）")
                 .arg(user + u'@' + host, host, user);
    if (!why.isEmpty()) *error += QStringLiteral(": ") + why;
    return false;
}
