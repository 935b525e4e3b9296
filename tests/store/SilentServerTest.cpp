// A server that accepts the connection and never answers: every attach
// ends at the connect timeout with the reason, the wait can be stopped, the
// database settings dialog does not wait twice, and quillbox-cli ends on
// SIGINT and SIGTERM while it waits.
#include "StoreTestSupport.h"
#include "core/IniFile.h"
#include "store/DBSetCommand.h"
#include "store/ServerReach.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Listens on a spare loopback port and never accepts: the kernel completes
// every handshake into the backlog, so a client is connected and hears
// nothing, as from a hung server.
class TSilentListener {
public:
    TSilentListener()
    {
        FSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(FSocket, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(FSocket, 64) == 0 &&
            getsockname(FSocket, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            FPort = ntohs(addr.sin_port);
    }
    ~TSilentListener() { close(FSocket); }
    int port() const { return FPort; }
    QString host() const { return QStringLiteral("127.0.0.1/%1").arg(FPort); }

private:
    int FSocket = -1;
    int FPort = 0;
};

int Count(const TScriptedDialogs& dialogs, const QString& kind)
{
    int n = 0;
    for (const auto& s : dialogs.shown) n += s.kind == kind;
    return n;
}

struct TSilentStore {
    TSilentListener listener;
    TSettingsFields fields;
    TPlainStoreHost host;
    TScriptedDialogs dialogs;
    std::unique_ptr<TDm_Ldb> store;
    explicit TSilentStore(int seconds)
    {
        EnsureCoreApplication();
        fields.Ldb_Host1 = listener.host();
        fields.Ldb_Path1 = QStringLiteral("/srv/mail.fdb");
        fields.DBPathInFile = true;
        store = std::make_unique<TDm_Ldb>(fields, host, dialogs);
        store->setConnectTimeout(seconds);
        store->SetConnectionTarget();
    }
};
} // namespace

TEST(SilentServer, AnAttachEndsAtTheConnectTimeoutWithTheReasonAndCanBeStopped)
{
    TSilentStore s(1);
    ASSERT_NE(s.listener.port(), 0);
    QElapsedTimer t;
    t.start();
    try {
        s.store->open();
        FAIL() << "a silent server was attached";
    } catch (const TServerSilentError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("1 秒以内に応答しませんでした"))) << e.what();
    }
    // The client library's own limit is three minutes.
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_EQ(s.dialogs.waits.size(), 1);

    // The box's 中止: the wait ends at once, long before a 60 s timeout.
    TSilentStore stopped(60);
    stopped.dialogs.stopWaits = true;
    t.restart();
    try {
        stopped.store->open();
        FAIL() << "a silent server was attached";
    } catch (const TServerSilentError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("中止"))) << e.what();
    }
    EXPECT_LT(t.elapsed(), 20000);
}

TEST(SilentServer, StartUpAndTheSettingsDialogSayItOnceWithoutWaitingTwice)
{
    TSilentStore s(1);
    s.store->OpenStore(false);
    EXPECT_FALSE(s.store->connected());
    EXPECT_EQ(s.dialogs.waits.size(), 1);
    ASSERT_EQ(Count(s.dialogs, "error"), 1);
    const QString said = s.dialogs.shown.last().text;
    EXPECT_TRUE(said.contains(QStringLiteral("応答しませんでした"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("ホスト名とポートを確かめてください"))) << said.toStdString();

    // OK in the database settings dialog on a silent server: one wait, one box.
    TSilentStore d(1);
    TSilentListener other;
    QString host = other.host(), path = QStringLiteral("/srv/other.fdb");
    TDBSetCommand cmd(*d.store, d.host, d.dialogs, d.fields, TDBSetLock{});
    cmd.ok(&host, &path);
    EXPECT_EQ(d.dialogs.waits.size(), 1);
    EXPECT_EQ(Count(d.dialogs, "error"), 1);
}

TEST(SilentServer, ConnectTimeoutSetting)
{
    QTemporaryDir dir;
    const struct {
        const char* value;  // nullptr: not in the file
        int seconds;
    } cases[] = {{nullptr, 10}, {"3", 3}, {"600", 600}, {"0", 10}, {"601", 10}, {"abc", 10}};
    for (const auto& c : cases) {
        TIniFile ini(dir.filePath("quillbox.ini"));
        if (c.value) ini.writeString("MailDB", "ConnectTimeout", c.value);
        EXPECT_EQ(ConnectTimeoutSetting(ini), c.seconds) << (c.value ? c.value : "unset");
    }
}

TEST(SilentServer, QuillboxCliEndsOnInterruptAndTerminateWhileItWaits)
{
    TSilentListener listener;
    QTemporaryDir work;
    {
        QFile ini(work.filePath("quillbox.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[MailDB]\r\nConnectTimeout=120\r\n");
    }
    for (const auto& [sig, code] : {std::pair{SIGTERM, 128 + SIGTERM}, std::pair{SIGINT, 128 + SIGINT}}) {
        QProcess p;
        p.setProcessEnvironment(CliEnvironment());
        p.start(QStringLiteral(QUILLBOX_BIN_DIR "/quillbox-cli"),
                {"--workdir", work.path(), "--db", "/srv/mail.fdb", "--host", listener.host(), "list"});
        ASSERT_TRUE(p.waitForStarted());
        // Well inside the wait for the server's answer.
        QThread::msleep(1500);
        ASSERT_EQ(p.state(), QProcess::Running);
        kill(static_cast<pid_t>(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(10000)) << "quillbox-cli went on after signal " << sig;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), code);
    }
    // Without a signal the same run ends at its timeout with the reason.
    {
        QFile ini(work.filePath("quillbox.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[MailDB]\r\nConnectTimeout=1\r\n");
    }
    const TRun r = Cli(work.path(), {"--db", "/srv/mail.fdb", "--host", listener.host(), "list"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("応答しませんでした"))) << r.err.toStdString();
}
