#include "store/ConnectionHealth.h"

#include "store/fb/FbTransaction.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <ibase.h>
#include <iberror.h>

namespace {
QByteArray Dpb(const TStoreLogin& login, int connectTimeoutSeconds)
{
    QByteArray dpb;
    dpb += char(isc_dpb_version1);
    if (connectTimeoutSeconds > 0) {
        // Bounds the whole handshake, a server that accepts and stays silent included.
        dpb += char(isc_dpb_connect_timeout);
        dpb += char(4);
        for (int i = 0; i < 4; ++i) dpb += char((connectTimeoutSeconds >> (8 * i)) & 0xff);
    }
    auto add = [&dpb](char tag, const QByteArray& value) {
        dpb += tag;
        dpb += char(qMin<qsizetype>(value.size(), 255));
        dpb += value.left(255);
    };
    if (!login.user.isEmpty()) add(char(isc_dpb_user_name), login.user.toUtf8());
    if (!login.password.isEmpty()) add(char(isc_dpb_password), login.password.toUtf8());
    add(char(isc_dpb_lc_ctype), "UTF8");
    return dpb;
}
} // namespace

bool IsConnectionLost(const QList<long>& codes)
{
    static const QList<long> lost{isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
                                  isc_conn_lost,     isc_shutdown,     isc_att_shutdown,  isc_shutinprog};
    for (long c : codes)
        if (lost.contains(c)) return true;
    return false;
}

bool IsLoginRefused(const QList<long>& codes)
{
    return codes.contains(isc_login);
}

bool ConnectionAnswers(QSqlDatabase& db)
{
    if (!db.isOpen()) return false;
    isc_db_handle handle = FbAttachment(db);
    if (!handle) return true;  // nothing to ask
    ISC_STATUS_ARRAY status{};
    if (!fb_ping(status, &handle)) return true;
    // Anything that is not a dropped connection (an old server without the
    // ping call) leaves the attachment to the statement that uses it.
    return !IsConnectionLost(FbErrorCodes(status));
}

bool IsServerSilent(const QList<long>& codes)
{
    static const QList<long> silent{isc_connect_reject, isc_network_error, isc_net_read_err, isc_net_write_err,
                                    isc_net_connect_err, isc_net_connect_listen_err, isc_net_lookup_err};
    for (long c : codes)
        if (silent.contains(c)) return true;
    return false;
}

QList<long> ProbeAttach(const TConnectionTarget& target, const TStoreLogin& login, int connectTimeoutSeconds,
                        QString* engineText)
{
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    const QByteArray name = target.connectString().toUtf8();
    const QByteArray dpb = Dpb(login, connectTimeoutSeconds);
    if (isc_attach_database(status, 0, name.constData(), &db, static_cast<short>(dpb.size()), dpb.constData())) {
        if (engineText) *engineText = FbErrorText(status);
        return FbErrorCodes(status);
    }
    isc_detach_database(status, &db);
    return {};
}
