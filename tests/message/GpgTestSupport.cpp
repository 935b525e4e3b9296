/*
 * Builds two separate gpg homes and encrypts test data in them through the gpg program itself. The
 * first home holds the run's own key and the corpus keys and is the one GNUPGHOME names; the
 * second holds a key the first can't decrypt for, which gives tests a sure failure. Set-up order
 * matters: the application object, the agent's configuration and GNUPGHOME come before the first
 * gpg call, and the pass phrases can be preset only after each key is imported. The agents that
 * gpg starts are stopped when the single instance is destroyed at program end.
 */
#include "GpgTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {
const QString kTestUid = QStringLiteral("Quillbox Test <test@quillbox.invalid>");
const QString kStrangerUid = QStringLiteral("Stranger <stranger@quillbox.invalid>");
const QString kCorpus = QStringLiteral(QUILLBOX_CORPUS_DIR "/eml");

// Returns void because ASSERT needs it; a failure leaves this helper but not its caller.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}
} // namespace

void EnsureCoreApplication()
{
    // Static because QCoreApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "test_message";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Empty if gpg is not on the PATH.
QString TTestKeyring::gpgProgram() { return QStandardPaths::findExecutable(QStringLiteral("gpg")); }

QByteArray TTestKeyring::Gpg(const QString& home, const QStringList& args, const QByteArray& input, int* exitCode)
{
    QProcess p;
    p.start(gpgProgram(), QStringList{QStringLiteral("--homedir"), home, QStringLiteral("--batch")} + args);
    p.write(input);
    // Closing standard input tells gpg that the data is complete; otherwise it would wait for more
    // until the timeout.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (exitCode) *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

TTestKeyring& TTestKeyring::instance()
{
    static TTestKeyring keyring;
    return keyring;
}

TTestKeyring::TTestKeyring()
{
    EnsureCoreApplication();
    // The agent must allow pass phrases given ahead before it first starts.
    WriteFile(FHome.filePath("gpg-agent.conf"), "allow-preset-passphrase\n");
    // Gpg() names its home itself, but the preset helper below and the gpg runs of the tested code
    // get no home argument and rely on this variable.
    qputenv("GNUPGHOME", QFile::encodeName(FHome.path()));
    int rc = -1;
    Gpg(home(), {"--passphrase", "", "--quick-gen-key", kTestUid, "future-default", "default", "never"}, {}, &rc);
    EXPECT_EQ(rc, 0) << "test key";
    Gpg(FStranger.path(), {"--passphrase", "", "--quick-gen-key", kStrangerUid, "future-default", "default", "never"},
        {}, &rc);
    EXPECT_EQ(rc, 0) << "stranger's key";

    const QString tb = kCorpus + "/mozilla_releases-comm-central/openpgp/keys/";
    importCorpusKey(tb + "alice@openpgp.example-0xf231550c4f47e38e-secret-with-pp.asc", "alice-passphrase");
    importCorpusKey(tb + "bob@openpgp.example-0xfbfcc82a015e7330-secret.asc", {});
    importCorpusKey(kCorpus + QStringLiteral("/tallinn1960_enough_mail_app/keys/Kira (E291CC36) – Geheim.asc"),
                    "123456");
}

void TTestKeyring::importCorpusKey(const QString& file, const QString& passphrase)
{
    int rc = -1;
    Gpg(home(), {"--import", file}, {}, &rc);
    EXPECT_EQ(rc, 0) << file.toStdString();
    // A key without a pass phrase is ready once imported.
    if (passphrase.isEmpty()) return;
    // show-only lists the key without importing it again. The listing has a grp line for the
    // primary key and for each subkey, and each has a secret of its own in the agent.
    const QString listing = QString::fromUtf8(
        Gpg(home(), {"--with-colons", "--with-keygrip", "--import-options", "show-only", "--import", file}));
    for (const QString& line : listing.split('\n')) {
        if (!line.startsWith("grp:")) continue;
        QProcess preset;
        preset.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        preset.start("/usr/lib/gnupg/gpg-preset-passphrase",
                     {"--preset", "-P", passphrase, line.section(':', 9, 9)});
        preset.waitForFinished(30000);
        EXPECT_EQ(preset.exitCode(), 0) << "pass phrase for " << file.toStdString();
    }
}

TTestKeyring::~TTestKeyring()
{
    // The agents run in the background and would outlive the tests. They are stopped here, while
    // the folders still exist: the members are destroyed after this body.
    for (const QString& h : {home(), FStranger.path()}) {
        QProcess kill;
        kill.start("gpgconf", {"--homedir", h, "--kill", "gpg-agent"});
        kill.waitForFinished(10000);
    }
}

QByteArray TTestKeyring::encrypt(const QByteArray& plain) const
{
    // The trust model keeps gpg from refusing a key for lack of trust, which it couldn't ask about
    // in batch mode.
    return Gpg(home(), {"--armor", "--trust-model", "always", "--recipient", "test@quillbox.invalid", "--encrypt"},
               plain);
}

QByteArray TTestKeyring::encryptToStranger(const QByteArray& plain) const
{
    return Gpg(FStranger.path(),
               {"--armor", "--trust-model", "always", "--recipient", "stranger@quillbox.invalid", "--encrypt"}, plain);
}
