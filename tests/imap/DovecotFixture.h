#pragma once
// A real Dovecot on loopback (tests/imap/dovecot-test-server.sh) with one
// throw-away user, a test CA and a certificate for "localhost" only.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TDovecot {
public:
    static constexpr const char* kUser = "quill";
    static constexpr const char* kPassword = "quill-test-pw";

    ~TDovecot() { stop(); }
    bool start(QString* error);
    void stop();
    int plainPort() const { return FPlain; }
    int tlsPort() const { return FTls; }
    QString caFile() const { return FDir.filePath("dv/ca.pem"); }
    QString otherCaFile() const { return FDir.filePath("dv/other-ca.pem"); }

    // Drops the files into the folder (made when missing).
    bool deliver(const QString& folder, const QStringList& files);
    // doveadm on this instance for the test user; its output.
    QString doveadm(const QStringList& args, bool* ok = nullptr);

private:
    bool script(const QStringList& args, QString* output);
    QTemporaryDir FDir;
    int FPlain = 0, FTls = 0;
    bool FStarted = false;
};

// A port nobody listens on at 127.0.0.1 now.
int FreeLoopbackPort();
