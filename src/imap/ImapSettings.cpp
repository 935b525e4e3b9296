/*
 * Overlays the IMAP connection values from the ini file on the settings passed in, and forms the
 * user@host key of an account.
 */
#include "imap/ImapSettings.h"

#include "core/IniFile.h"

void ReadImapConnectionSettings(const TIniFile& ini, TImapSettings* settings)
{
    const QString C = QStringLiteral("Connection");
    settings->caFile = ini.readString(C, QStringLiteral("IMAP_CAFile"), settings->caFile).trimmed();
    const int timeout = ini.readInteger(C, QStringLiteral("IMAP_Timeout"), settings->timeoutSeconds);
    // Zero or a negative number leaves the earlier timeout in place.
    if (timeout > 0) settings->timeoutSeconds = timeout;
}

QString ImapAccountKey(const QString& user, const QString& host)
{
    return user + u'@' + host.trimmed().toLower();
}
