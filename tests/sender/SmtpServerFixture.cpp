/*
 * Builds throwaway TLS certificates with the openssl command, then hands a list of server specs to
 * one Python child process and reads back what it leaves on disk. Everything goes through a single
 * temporary directory: keys, certificates, the JSON config and one output folder per server. The
 * CA has to exist before a certificate can be signed, and specs have to be added before the start,
 * because the config is written once at that point.
 */
#include "SmtpServerFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Binding with port 0 lets the kernel pick a free port, and getsockname reads the choice back. The
// socket is closed before returning, so the number is not reserved. Returns 0 if a step fails.
int TSmtpServers::FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

bool TSmtpServers::run(const QStringList& args, QString* error)
{
    QProcess p;
    p.setWorkingDirectory(FDir.path());
    p.start(QStringLiteral("openssl"), args);
    // The wait is false on a failed start or after 60 seconds, so the exit code is looked at only
    // once openssl has ended.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        *error = QStringLiteral("openssl %1: %2").arg(args.join(u' '), QString::fromUtf8(p.readAllStandardError()));
        return false;
    }
    return true;
}

bool TSmtpServers::makeCa(QString* error)
{
    return run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "ca.key",
                "-out", "ca.pem", "-days", "2", "-subj", "/CN=Quillbox Test CA", "-addext",
                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
               error);
}

bool TSmtpServers::makeCert(const QString& name, const QString& san, QString* error)
{
    QFile ext(FDir.filePath(name + ".ext"));
    if (!ext.open(QIODevice::WriteOnly)) return false;
    ext.write(("subjectAltName=" + san + "\nextendedKeyUsage=serverAuth\n").toUtf8());
    ext.close();
    return run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", name + ".key", "-out",
                name + ".csr", "-subj", "/CN=" + name},
               error)
           && run({"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                   name + ".pem", "-days", "2", "-extfile", name + ".ext"},
                  error);
}

void TSmtpServers::add(const QString& outName, QJsonObject spec)
{
    spec["out"] = FDir.filePath(outName);
    if (spec.contains("certName")) {
        spec["cert"] = FDir.filePath(spec["certName"].toString() + ".pem");
        spec["key"] = FDir.filePath(spec["certName"].toString() + ".key");
    }
    FSpecs.append(spec);
}

bool TSmtpServers::start(QString* error)
{
    QFile config(FDir.filePath("servers.json"));
    if (!config.open(QIODevice::WriteOnly)) return false;
    config.write(QJsonDocument(FSpecs).toJson());
    config.close();
    FServer = std::make_unique<QProcess>();
    FServer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FServer->start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(QUILLBOX_SOURCE_DIR "/tests/sender/smtp_server.py"), config.fileName()});
    QByteArray out;
    // Output can arrive in pieces, "rea" and then "dy", so it is gathered before the test. The 30
    // seconds apply to each wait, not to the whole start.
    while (!out.contains("ready")) {
        if (!FServer->waitForReadyRead(30000)) {
            *error = QStringLiteral("the SMTP servers did not start: ") + FServer->errorString();
            return false;
        }
        out += FServer->readAllStandardOutput();
    }
    return true;
}

void TSmtpServers::stop()
{
    if (!FServer) return;
    // The child sees end of input on its stdin and gets ten seconds to exit before it is killed.
    // The reset makes a second stop, such as the destructor's, do nothing.
    FServer->closeWriteChannel();
    if (!FServer->waitForFinished(10000)) {
        FServer->kill();
        FServer->waitForFinished(5000);
    }
    FServer.reset();
}

QList<TSmtpServers::TReceived> TSmtpServers::received(const QString& outName) const
{
    QList<TReceived> out;
    const QDir d(FDir.filePath(outName));
    for (const QString& name : d.entryList({"*.eml"}, QDir::Files, QDir::Name)) {
        QFile eml(d.filePath(name)), env(d.filePath(QString(name).replace(".eml", ".json")));
        // A message counts only when both halves open: an .eml whose .json is not there yet is
        // left out.
        if (!eml.open(QIODevice::ReadOnly) || !env.open(QIODevice::ReadOnly)) continue;
        out.append({eml.readAll(), QJsonDocument::fromJson(env.readAll()).object()});
    }
    return out;
}

QString TSmtpServers::authLog(const QString& outName) const
{
    QFile f(QDir(FDir.filePath(outName)).filePath("auth.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void TSmtpServers::clear(const QString& outName) const
{
    QDir d(FDir.filePath(outName));
    // Removes the authentication log along with the messages, but keeps the folder.
    for (const QString& name : d.entryList(QDir::Files)) d.remove(name);
}
