#include "app/SingleInstance.h"

#include "core/RuntimeFolder.h"
#include "core/WorkingFolders.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QVariant>
#include <unistd.h>

namespace {
constexpr int kConnectWaitMs = 1000;
constexpr int kClaimTries = 30;
constexpr int kClaimPauseMs = 100;
// A request carries titles and paths; anything longer is not ours.
constexpr qsizetype kMaxRequest = 4 * 1024 * 1024;

// One request: a 32-bit length, then the titles and the files as two string
// lists (QDataStream), so that any character of a path survives.
QByteArray EncodeRequest(const QStringList& titles, const QStringList& files)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << titles << files;
    QByteArray framed;
    QDataStream head(&framed, QIODevice::WriteOnly);
    head << quint32(body.size());
    return framed + body;
}
} // namespace

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent) {}

TSingleInstance::~TSingleInstance() { release(); }

QString TSingleInstance::RuntimeFolder() { return UserRuntimeFolder(); }

QString TSingleInstance::MarkerName()
{
    const QString folder = RuntimeFolder();
    if (folder.isEmpty()) return {};
    const QString over = qEnvironmentVariable("QUILLBOX_INSTANCE_NAME");
    return folder + QLatin1Char('/') +
           (over.isEmpty() ? ExecutableBaseName() + QStringLiteral("-%1").arg(::getuid()) : over);
}

bool TSingleInstance::askRunningInstance(const QStringList& titles, const QStringList& files)
{
    const QString marker = MarkerName();
    if (marker.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(marker);
    if (!socket.waitForConnected(kConnectWaitMs)) return false;
    socket.write(EncodeRequest(titles, files));
    socket.waitForBytesWritten(kConnectWaitMs);
    // Wait for the answer so the running window has moved before we end.
    socket.waitForReadyRead(kConnectWaitMs);
    socket.disconnectFromServer();
    return true;
}

bool TSingleInstance::registerMarker()
{
    release();
    const QString marker = MarkerName();
    if (marker.isEmpty()) return false;
    // Whoever holds the lock runs; a lock of a process that has ended is
    // taken over.
    FLock = std::make_unique<QLockFile>(marker + QStringLiteral(".lock"));
    FLock->setStaleLockTime(0);
    if (!FLock->tryLock(0)) {
        FLock.reset();
        return false;
    }
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(marker)) {
        // We hold the lock, so the socket file is a crashed run's leftover.
        QLocalServer::removeServer(marker);
        if (!FServer->listen(marker)) {
            delete FServer;
            FServer = nullptr;
            FLock.reset();
            return false;
        }
    }
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::onNewConnection);
    return true;
}

bool TSingleInstance::claim(const QStringList& titles, bool* handedOver, const QStringList& files)
{
    *handedOver = false;
    for (int i = 0; i < kClaimTries; ++i) {
        if (askRunningInstance(titles, files)) {
            *handedOver = true;
            return false;
        }
        if (registerMarker()) return true;
        // Another start holds the lock and is not listening yet.
        QThread::msleep(kClaimPauseMs);
    }
    return false;
}

void TSingleInstance::release()
{
    if (FServer) {
        FServer->close();  // removes the socket file
        delete FServer;
        FServer = nullptr;
    }
    FLock.reset();  // unlocks
}

void TSingleInstance::onNewConnection()
{
    while (QLocalSocket* s = FServer->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, this, [this, s] {
            const QByteArray data = s->property("buf").toByteArray() + s->readAll();
            if (data.size() < 4) { s->setProperty("buf", data); return; }
            quint32 length = 0;
            QDataStream(data.left(4)) >> length;
            if (length > kMaxRequest) { s->abort(); return; }
            if (data.size() < 4 + qsizetype(length)) { s->setProperty("buf", data); return; }
            s->setProperty("buf", QByteArray());
            QDataStream in(data.mid(4, length));
            in.setVersion(QDataStream::Qt_6_4);
            QStringList titles, files;
            in >> titles >> files;
            if (in.status() != QDataStream::Ok) { s->abort(); return; }
            // Answer first: the second start ends while the files are read here.
            s->write("ok");
            s->flush();
            emit activationRequested(titles);
            if (!files.isEmpty()) emit filesHandedOver(files);
        });
    }
}
