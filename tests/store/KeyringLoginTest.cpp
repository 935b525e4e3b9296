// The database login kept in the desktop's keyring: quillbox-cli login puts
// it there, later connections (quillbox-cli and the database module) take it
// from there, and a password typed at the prompt with "save" lands there.
// Runs in a private D-Bus session with its own gnome-keyring (see CMakeLists).
#include "StoreTestSupport.h"

#include "core/IniFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>

namespace {
// quillbox-cli with the settings' user and the keyring as the only source of
// the password: Firebird's ISC_PASSWORD is taken out of its environment.
TRun CliWithInput(const QString& workDir, const QStringList& args, const QByteArray& input = {})
{
    QProcessEnvironment env = CliEnvironment();
    env.remove("ISC_PASSWORD");
    env.remove("ISC_USER");
    return Cli(workDir, args, env, input);
}

class KeyringLoginTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QUILLBOX_TEST_KEYRING")) GTEST_SKIP() << "run through ctest (private keyring)";
        fx = std::make_unique<TStoreFixture>(TStoreMode::Server);
        ASSERT_TRUE(fx->ready()) << fx->failure().toStdString();
        user = qEnvironmentVariable("ISC_USER");
        password = qEnvironmentVariable("ISC_PASSWORD");
        ASSERT_FALSE(password.isEmpty());
        // The settings name the user; the password is nowhere in them.
        TIniFile ini;
        ini.writeString("MailDB", "User", user);
        ini.save(fx->work.path() + "/quillbox.ini");
    }
    std::unique_ptr<TStoreFixture> fx;
    QString user, password;
};
} // namespace

TEST_F(KeyringLoginTest, CliLoginStoresThePasswordAndLaterConnectionsUseIt)
{
    const QString w = fx->work.path();
    const QStringList db{"--db", fx->path, "--host", fx->host};

    // Nothing kept yet: the server refuses.
    TRun list = CliWithInput(w, QStringList{"list"} + db);
    EXPECT_EQ(list.exitCode, 1) << list.err.toStdString();

    // The password from stdin (not a terminal here), the user from the settings.
    const TRun login = CliWithInput(w, {"login", "--json", "--host", fx->host}, password.toUtf8() + "\n");
    ASSERT_EQ(login.exitCode, 0) << login.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(login.out.toUtf8()).object();
    EXPECT_EQ(o["result"].toString(), "stored");
    EXPECT_EQ(o["user"].toString(), user);
    EXPECT_FALSE(login.out.contains(password));
    EXPECT_FALSE(TIniFile(w + "/quillbox.ini").readString("MailDB", "Password", {}).contains(password));

    list = CliWithInput(w, QStringList{"list", "--json"} + db);
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_EQ(list.out.trimmed(), "[]");

    // init on the server with the same login: a store with its tables.
    const QString second = FreshDatabasePath(TStoreMode::Server, w);
    const TRun init = CliWithInput(w, {"init", "--db", second, "--host", fx->host});
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    EXPECT_EQ(CliWithInput(w, {"list", "--json", "--db", second, "--host", fx->host}).out.trimmed(), "[]");
    const TRun again = CliWithInput(w, {"init", "--db", second, "--host", fx->host});
    EXPECT_EQ(again.exitCode, 1);  // an existing database is never touched
    EXPECT_FALSE(again.err.isEmpty());
    TSettingsFields f;
    f.Ldb_Host1 = fx->host;
    f.Ldb_Path1 = second;
    {
        TPlainStoreHost h;
        TScriptedDialogs d;
        TDm_Ldb drop(f, h, d);
        drop.SetConnectionTarget();
        drop.open();
        QSqlQuery(drop.connection()).exec("DROP DATABASE");
    }

    // A wrong password replaces the kept one: the next connection is refused.
    ASSERT_EQ(CliWithInput(w, {"login", "--host", fx->host, "--user", user}, "not-it\n").exitCode, 0);
    EXPECT_EQ(CliWithInput(w, QStringList{"list"} + db).exitCode, 1);
    // No password at all is refused before anything is kept.
    EXPECT_EQ(CliWithInput(w, {"login", "--host", fx->host}, "\n").exitCode, 1);
    EXPECT_EQ(CliWithInput(w, {"login", "--host", "localhost"}, "x\n").exitCode, 2);
}

TEST_F(KeyringLoginTest, PasswordTypedAtThePromptIsSavedWhenAsked)
{
    QString kept;
    ASSERT_TRUE(StoreCredential(CredentialKey(TLoginKind::Database, fx->host, user), "stale", nullptr));
    struct TNoEnvironmentPassword {
        QByteArray saved = qgetenv("ISC_PASSWORD");
        TNoEnvironmentPassword() { qunsetenv("ISC_PASSWORD"); }
        ~TNoEnvironmentPassword() { qputenv("ISC_PASSWORD", saved); }
    } noEnv;
    {
        TSettingsFields f;
        f.Ldb_Host1 = fx->host;
        f.Ldb_Path1 = fx->path;
        TPlainStoreHost h;
        TScriptedDialogs d;
        d.passwordAnswers = {{password, true}};
        TDm_Ldb store(f, h, d);
        store.setDatabaseUser(user);
        store.SetConnectionTarget();
        EXPECT_NO_THROW(store.open());
        EXPECT_EQ(d.shown.size(), 1);
    }
    ASSERT_TRUE(ReadCredential(CredentialKey(TLoginKind::Database, fx->host, user), &kept, nullptr));
    EXPECT_EQ(kept, password);
    {
        // The next start finds it and asks nothing.
        TSettingsFields f;
        f.Ldb_Host1 = fx->host;
        f.Ldb_Path1 = fx->path;
        TPlainStoreHost h;
        TScriptedDialogs d;
        TDm_Ldb store(f, h, d);
        store.setDatabaseUser(user);
        store.SetConnectionTarget();
        EXPECT_NO_THROW(store.open());
        EXPECT_TRUE(d.shown.isEmpty());
    }
}
