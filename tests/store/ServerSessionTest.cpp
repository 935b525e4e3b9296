// A store on a server that goes away and comes back, a login the server
// refuses, and import lanes that log in as the session's connection did.
#include "store/ParallelRegistration.h"
#include "store/RegistrationRun.h"
#include "store/StoreCommands.h"
#include "store/StoredMessages.h"
#include "StoreTestSupport.h"
#include "TcpRelay.h"

#include "core/IniFile.h"

#include <QFileInfo>
#include <QSqlQuery>

namespace {
// ISC_PASSWORD taken away for one test, so the login comes from the
// settings' user and the prompt (and no keyring answers here).
struct TNoEnvironmentPassword {
    QByteArray saved = qgetenv("ISC_PASSWORD");
    TNoEnvironmentPassword() { qunsetenv("ISC_PASSWORD"); }
    ~TNoEnvironmentPassword() { qputenv("ISC_PASSWORD", saved); }
};
} // namespace

class ServerSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        fx = std::make_unique<TStoreFixture>(TStoreMode::Server);
        ASSERT_TRUE(fx->ready()) << fx->failure().toStdString();
    }
    std::unique_ptr<TStoreFixture> fx;
};

TEST_F(ServerSessionTest, DroppedConnectionIsMadeAgainByTheNextCommand)
{
    TTcpRelay relay(3050);
    ASSERT_TRUE(relay.start());
    TSecondClient c(QStringLiteral("127.0.0.1/%1").arg(relay.port()), fx->path);
    TRecordingWindow w;
    ASSERT_TRUE(RegisterMessage(*c.store, StoreTestMessage(*fx, "<a@x>", "2024/01/02 03:04:05")).ok());
    DBConnectCommand(*c.store, w, c.dialogs);
    ASSERT_TRUE(c.store->FDTbl1->isOpen());
    EXPECT_EQ(c.store->FDTbl1->rowCount(), 1);
    DBConnectCommand(*c.store, w, c.dialogs);  // closed again
    ASSERT_TRUE(c.store->connected());

    // The network drops and the server stays away: each command says why,
    // with its own message, and nothing hangs.
    relay.stop();
    DBConnectCommand(*c.store, w, c.dialogs);
    ASSERT_EQ(c.dialogs.shown.size(), 1);
    EXPECT_EQ(c.dialogs.shown[0].kind, "error");
    EXPECT_FALSE(c.dialogs.shown[0].text.trimmed().isEmpty());
    EXPECT_FALSE(c.store->FDTbl1->isOpen());
    const TRegisterOutcome refused = RegisterMessage(*c.store, StoreTestMessage(*fx, "<b@x>", "2024/01/03"));
    EXPECT_EQ(refused.result, TRegisterResult::IndexFailed);
    EXPECT_TRUE(refused.message.startsWith("更新できませんでした(Message_IdxTbl)"));
    EXPECT_GT(refused.message.size(), QString("更新できませんでした(Message_IdxTbl)").size());
    QString error;
    EXPECT_FALSE(DeleteStoredMessage(*c.store, "<a@x>", ConvertMessageDate("2024/01/02 03:04:05"), &error));
    EXPECT_FALSE(error.isEmpty());

    // The server is back: the very next command connects again.
    ASSERT_TRUE(relay.start());
    c.dialogs.shown.clear();
    DBConnectCommand(*c.store, w, c.dialogs);
    EXPECT_TRUE(c.dialogs.shown.isEmpty()) << c.dialogs.texts().join('|').toStdString();
    ASSERT_TRUE(c.store->FDTbl1->isOpen());
    EXPECT_EQ(c.store->FDTbl1->rowCount(), 1);
    EXPECT_EQ(w.status[2], "DBと接続しました");

    // Dropped again while the list is open: registering reconnects too.
    relay.stop();
    ASSERT_TRUE(relay.start());
    EXPECT_TRUE(RegisterMessage(*c.store, StoreTestMessage(*fx, "<c@x>", "2024/01/04")).ok());
    EXPECT_EQ(fx->scalar("select count(*) from Message_IdxTbl").toInt(), 2);
}

TEST_F(ServerSessionTest, RefusedLoginAsksForThePasswordAndKeepsItOutOfTheSettings)
{
    const QString user = qEnvironmentVariable("ISC_USER", "SYSDBA");
    const QString password = qEnvironmentVariable("ISC_PASSWORD");
    ASSERT_FALSE(password.isEmpty()) << "the test server's login is in ISC_USER / ISC_PASSWORD";
    TNoEnvironmentPassword noEnv;
    {
        // A wrong password, then the right one: asked twice, then connected.
        TSecondClient c(fx->host, fx->path, user);
        c.dialogs.passwordAnswers = {{"wrong-" + password, false}, {password, false}};
        EXPECT_NO_THROW(c.store->open());
        EXPECT_TRUE(c.store->connected());
        ASSERT_EQ(c.dialogs.shown.size(), 2);
        for (const auto& s : c.dialogs.shown) {
            EXPECT_EQ(s.kind, "password");
            EXPECT_TRUE(s.text.startsWith(user.toUpper()) || s.text.startsWith(user)) << s.text.toStdString();
            EXPECT_TRUE(s.text.contains(fx->path));
        }
        // The typed password serves a reconnection in the same session.
        c.store->close();
        EXPECT_NO_THROW(c.store->open());
        EXPECT_EQ(c.dialogs.shown.size(), 2);
        EXPECT_TRUE(c.fields.Ldb_Path1 == fx->path && !c.fields.Ldb_Host1.contains(password));
    }
    {
        // Cancelled: the server's reason, and no connection.
        TSecondClient c(fx->host, fx->path, user);
        try {
            c.store->open();
            ADD_FAILURE() << "connected without a password";
        } catch (const std::exception& e) {
            EXPECT_FALSE(QString::fromUtf8(e.what()).isEmpty());
        }
        EXPECT_EQ(c.dialogs.texts().size(), 1);
        EXPECT_FALSE(c.store->connected());
    }
    {
        // A server that is not there asks for nothing.
        TSecondClient c("127.0.0.1/1", fx->path, user);
        EXPECT_THROW(c.store->open(), std::runtime_error);
        EXPECT_TRUE(c.dialogs.shown.isEmpty());
    }
}

// [MailDB] Role: the login works under the role whose rights were granted.
TEST_F(ServerSessionTest, LoginWorksUnderTheConfiguredRole)
{
    const QString user = qEnvironmentVariable("ISC_USER", "SYSDBA");
    QString error;
    ASSERT_TRUE(fx->exec("CREATE ROLE QUILLBOX_READER", &error)) << error.toStdString();
    ASSERT_TRUE(fx->exec("GRANT SELECT ON MAIL_VIEW TO ROLE QUILLBOX_READER", &error)) << error.toStdString();
    ASSERT_TRUE(fx->exec("GRANT QUILLBOX_READER TO USER " + user, &error)) << error.toStdString();
    fx->store->close();

    TIniFile ini;
    ini.parse("[MailDB]\r\nRole = quillbox_reader\r\n");
    EXPECT_EQ(DatabaseRoleSetting(ini), "QUILLBOX_READER");
    for (const char* bad : {"x;ISC_DPB_USER_NAME=y", "a b", "\"R\""}) {
        TIniFile other;
        other.writeString("MailDB", "Role", bad);
        EXPECT_EQ(DatabaseRoleSetting(other), "") << bad;
    }
    TSecondClient c(fx->host, fx->path, user);
    c.store->setDatabaseRole(DatabaseRoleSetting(ini));
    QSqlQuery q(c.store->connection());
    ASSERT_TRUE(q.exec("select current_role from rdb$database") && q.next());
    EXPECT_EQ(q.value(0).toString().trimmed(), "QUILLBOX_READER");
}

// The import's second lane used to attach only when the password came from
// the environment; now it logs in as the session did, here with a password
// typed at the prompt, asked once and written nowhere.
TEST_F(ServerSessionTest, ImportLanesLogInAsTheSessionDid)
{
    const QString user = qEnvironmentVariable("ISC_USER", "SYSDBA");
    const QString password = qEnvironmentVariable("ISC_PASSWORD");
    ASSERT_FALSE(password.isEmpty());
    TNoEnvironmentPassword noEnv;
    TSecondClient c(fx->host, fx->path, user);
    c.dialogs.passwordAnswers = {{password, false}};
    ASSERT_NO_THROW(c.store->open());
    const TStoreAttachmentParams spec{c.fields, user, QString(), c.store->sessionLogin(), 1};
    EXPECT_EQ(spec.login.password, password);

    {
        TParallelRegistration lanes(2, spec, c.dialogs, {});
        for (int i = 0; i < 40; ++i) lanes.add(QString::number(i), StoreTestMessage(*fx, QStringLiteral("<l%1@x>").arg(i), "2024/05/01"));
        QString error;
        EXPECT_TRUE(lanes.finish(&error)) << error.toStdString();
        EXPECT_EQ(lanes.refused(), 0);
        EXPECT_EQ(lanes.inserted(), 40);
    }
    EXPECT_EQ(c.dialogs.shown.size(), 1);
    EXPECT_EQ(fx->scalar("select count(*) from Message_IdxTbl").toInt(), 40);

    // Without the session's login a lane cannot attach, and says so per
    // message rather than asking from its thread.
    TParallelRegistration bare(2, {c.fields, user, QString(), TStoreLogin{}}, c.dialogs, {});
    bare.add("x", StoreTestMessage(*fx, "<bare@x>", "2024/05/02"));
    QString error;
    EXPECT_FALSE(bare.finish(&error));
    EXPECT_FALSE(error.trimmed().isEmpty());
    EXPECT_EQ(bare.refused(), 1);
    EXPECT_EQ(c.dialogs.shown.size(), 1);
}
