/*
 * Drives a test Dovecot through a shell script. Starting, stopping, delivering and doveadm all go
 * through script(), which waits up to 60 seconds and takes only a normal exit with code 0 as
 * success. They share the directory dv under FDir, so start() has to come first.
 */
#include "DovecotFixture.h"

#include <QProcess>
#include <QTcpServer>

int FreeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool TDovecot::script(const QStringList& args, QString* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(QUILLBOX_SOURCE_DIR "/tests/imap/dovecot-test-server.sh"), args);
    const bool finished = p.waitForFinished(60000);
    if (output) *output = QString::fromUtf8(p.readAll());
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool TDovecot::start(QString* error)
{
    // The probe socket closes when the function returns, so the second call may be given the same
    // port again.
    FPlain = FreeLoopbackPort();
    FTls = FreeLoopbackPort();
    while (FTls == FPlain) FTls = FreeLoopbackPort();
    FStarted = script({"start", FDir.filePath("dv"), QString::number(FPlain), QString::number(FTls)}, error);
    return FStarted;
}

void TDovecot::stop()
{
    if (FStarted) script({"stop", FDir.filePath("dv")}, nullptr);
    FStarted = false;
}

bool TDovecot::deliver(const QString& folder, const QStringList& files)
{
    return script(QStringList{"deliver", FDir.filePath("dv"), folder} + files, nullptr);
}

QString TDovecot::doveadm(const QStringList& args, bool* ok)
{
    QString out;
    const bool done = script(QStringList{"doveadm", FDir.filePath("dv")} + args, &out);
    if (ok) *ok = done;
    return out;
}
