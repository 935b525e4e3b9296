#include "app/SingleInstance.h"

#include "core/WorkingFolders.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>
#include <unistd.h>

namespace {
constexpr int kConnectWaitMs = 1000;
}

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent) {}

TSingleInstance::~TSingleInstance() { release(); }

QString TSingleInstance::MarkerName()
{
    const QString over = qEnvironmentVariable("QUILLBOX_INSTANCE_NAME");
    if (!over.isEmpty()) return over;
    return ExecutableBaseName() + QStringLiteral("-%1").arg(::getuid());
}

bool TSingleInstance::askRunningInstance(const QStringList& titles)
{
    QLocalSocket socket;
    socket.connectToServer(MarkerName());
    if (!socket.waitForConnected(kConnectWaitMs)) return false;
    socket.write(titles.join('\n').toUtf8() + '\0');
    socket.waitForBytesWritten(kConnectWaitMs);
    // Wait for the answer so the running window has moved before we end.
    socket.waitForReadyRead(kConnectWaitMs);
    socket.disconnectFromServer();
    return true;
}

bool TSingleInstance::registerMarker()
{
    release();
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(MarkerName())) {
        // Nobody answered on it, so the socket file is a crashed run's leftover.
        QLocalServer::removeServer(MarkerName());
        if (!FServer->listen(MarkerName())) {
            delete FServer;
            FServer = nullptr;
            return false;
        }
    }
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::onNewConnection);
    return true;
}

void TSingleInstance::release()
{
    if (!FServer) return;
    FServer->close();  // removes the socket file
    delete FServer;
    FServer = nullptr;
}

void TSingleInstance::onNewConnection()
{
    while (QLocalSocket* s = FServer->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, this, [this, s] {
            QByteArray data = s->property("buf").toByteArray() + s->readAll();
            if (data.size() > 64 * 1024) { s->abort(); return; }
            const int end = data.indexOf('\0');
            if (end < 0) { s->setProperty("buf", data); return; }
            const QStringList titles = QString::fromUtf8(data.left(end)).split('\n', Qt::SkipEmptyParts);
            emit activationRequested(titles);
            s->write("ok");
            s->flush();
        });
    }
}
