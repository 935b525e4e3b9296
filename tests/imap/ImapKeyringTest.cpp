// The IMAP password kept in the desktop's keyring: imap-sync without it is
// refused before connecting, login --imap puts it there and imap-sync then
// logs in with it. Runs in a private D-Bus session with its own
// gnome-keyring (see CMakeLists), against the test Dovecot.
#include "../store/StoreTestSupport.h"
#include "DovecotFixture.h"
#include "imap/ImapLogin.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

TEST(ImapKeyring, LoginImapKeepsThePasswordThatImapSyncUses)
{
    if (qEnvironmentVariableIsEmpty("QUILLBOX_TEST_KEYRING")) GTEST_SKIP() << "run through ctest (private keyring)";
    TDovecot server;
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    const QStringList files = CorpusEmlFiles().mid(0, 5);
    ASSERT_TRUE(server.deliver("INBOX", files));

    QTemporaryDir work;
    const QString db = work.filePath("store.fdb");
    ASSERT_EQ(Cli(work.path(), {"init", "--db", db}).exitCode, 0);
    QProcessEnvironment env = CliEnvironment();
    env.remove(QString::fromLatin1(kImapPasswordVariable));
    const QStringList sync{"imap-sync", "--json", "--host", "localhost", "--port", QString::number(server.plainPort()),
                           "--user", TDovecot::kUser, "--db", db};

    const TRun before = Cli(work.path(), sync, env);
    EXPECT_EQ(before.exitCode, 1);
    EXPECT_TRUE(before.err.contains("login --imap")) << before.err.toStdString();

    const TRun login = Cli(work.path(), {"login", "--json", "--imap", "--host", "localhost", "--user", TDovecot::kUser}, env,
                           QByteArray(TDovecot::kPassword) + "\n");
    ASSERT_EQ(login.exitCode, 0) << login.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(login.out.toUtf8()).object()["kind"].toString(), "imap");
    EXPECT_FALSE(login.out.contains(TDovecot::kPassword));

    const TRun after = Cli(work.path(), sync, env);
    const QJsonArray rows = QJsonDocument::fromJson(after.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 6) << after.out.toStdString() << after.err.toStdString();
    EXPECT_EQ(rows.last().toObject()["error"].toString(), "");
    EXPECT_EQ(rows.last().toObject()["highest_uid"].toInt(), 5);
    EXPECT_FALSE(after.out.contains(TDovecot::kPassword));
    EXPECT_FALSE(after.err.contains(TDovecot::kPassword));
}
