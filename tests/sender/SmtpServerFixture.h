#pragma once
// Real SMTP servers on loopback for the sender tests: aiosmtpd started from
// tests/sender/smtp_server.py, with certificates of a test CA made here.
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class TSmtpServers {
public:
    // Makes the CA and one certificate per name (an IP address or a host name).
    bool makeCa(QString* error);
    bool makeCert(const QString& name, const QString& san, QString* error);
    QString caFile() const { return FDir.filePath("ca.pem"); }
    QString dir() const { return FDir.path(); }

    // A port nobody listens on at 127.0.0.1 now, for a server whose port
    // plays no part: suites run side by side do not collide.
    static int FreePort();

    // spec: host, port, mode, [certName], [user, password]; its messages go to dir()/outName.
    void add(const QString& outName, QJsonObject spec);
    bool start(QString* error);
    void stop();
    ~TSmtpServers() { stop(); }

    // The messages a server received, in order (eml bytes, envelope JSON).
    struct TReceived {
        QByteArray eml;
        QJsonObject envelope;
    };
    QList<TReceived> received(const QString& outName) const;
    QString authLog(const QString& outName) const;
    void clear(const QString& outName) const;

private:
    bool run(const QStringList& args, QString* error);
    QTemporaryDir FDir;
    QJsonArray FSpecs;
    std::unique_ptr<QProcess> FServer;
};
