#pragma once
// A throw-away gpg home for the tests: a key made for the run (no pass
// phrase), the corpus keys with their pass phrases given to the agent ahead,
// and GNUPGHOME pointing there for every gpg this process starts.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TTestKeyring {
public:
    // Made on first use and kept for the whole test program.
    static TTestKeyring& instance();
    ~TTestKeyring();

    static QString gpgProgram();
    QString home() const { return FHome.path(); }
    // Armoured encryption to the run's key.
    QByteArray encrypt(const QByteArray& plain) const;
    // Armoured encryption to a key whose secret half is not in the home.
    QByteArray encryptToStranger(const QByteArray& plain) const;

private:
    TTestKeyring();
    static QByteArray Gpg(const QString& home, const QStringList& args, const QByteArray& input = {},
                          int* exitCode = nullptr);
    void importCorpusKey(const QString& file, const QString& passphrase);

    QTemporaryDir FHome;
    QTemporaryDir FStranger;
};

// A QCoreApplication for QProcess and the event loops of the waits.
void EnsureCoreApplication();
