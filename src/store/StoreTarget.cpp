/*
 * Turns a host and a path into a connection target, and a target into the client library's connect
 * string and the window title.
 */
#include "store/StoreTarget.h"

bool IsEmbeddedHost(const QString& host)
{
    return host.isEmpty() || host.contains(QStringLiteral("localhost"), Qt::CaseInsensitive);
}

TConnectionTarget ConnectionTargetFor(const QString& host, const QString& path)
{
    TConnectionTarget t;
    t.embedded = IsEmbeddedHost(host);
    // The host stays empty for "localhost" too, so targets made from "" and "LOCALHOST" with the
    // same path compare equal.
    if (!t.embedded) t.host = host;
    t.path = path;
    return t;
}

QString DatabaseFileName(const QString& path)
{
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // C:\data\mail.fdb is cut at 7 and gives mail.fdb; without a delimiter the cut is -1 and the
    // whole text is returned.
    return path.mid(cut + 1);
}

QString TConnectionTarget::connectString() const
{
    return embedded ? path : host + QLatin1Char(':') + path;
}

QString TConnectionTarget::windowTitle() const
{
    const QString sep = QStringLiteral(" -- ");
    if (embedded) return kAppTitle + sep + DatabaseFileName(path);
    return kAppTitle + sep + host + QLatin1Char(':') + DatabaseFileName(path);
}
