/*
 * Runs the command-line program in a child process with TZ fixed to Asia/Tokyo, so printed dates
 * don't depend on the machine, and hands back its exit state and output.
 */
#pragma once
// Runs the built quillbox-cli and collects what it printed.
#include <QProcess>
#include <QStringList>

struct TCliRun {
    bool normalExit = false;
    int exitCode = -1;
    QByteArray out, err;
};

inline TCliRun RunCli(const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TZ", "Asia/Tokyo");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUILLBOX_BIN_DIR "/quillbox-cli"), args);
    TCliRun r;
    // Also false if the program can't start; normalExit then stays false.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.normalExit = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}
