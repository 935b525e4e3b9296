// The IMAP road against a real Dovecot on loopback: first sync, new mail,
// a message deleted on the server, a changed UIDVALIDITY, a connection cut
// in the middle of a fetch, and the connections that must be refused
// (wrong password, a certificate from another CA, a wrong host name, a
// password in the clear to another machine).
#include "../store/StoreTestSupport.h"
#include "CuttingRelay.h"
#include "DovecotFixture.h"
#include "imap/ImapLogin.h"
#include "imap/ImapSync.h"
#include "message/MailReader.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QTcpServer>

namespace {
// The corpus's messages, one file per message id (the corpus holds some
// messages more than once), so a duplicate in a test is one the sync made.
QStringList CorpusMessages()
{
    // Keeps the first file of each trimmed message id. Files that cannot be opened or parsed are
    // left out, while messages without an id are all kept, since nothing shows them to be repeats.
    const QStringList files = CorpusEmlFiles();
    QStringList unique;
    QSet<QString> ids;
    for (const QString& f : files) {
        QFile file(f);
        THeaderRecord h;
        if (!file.open(QIODevice::ReadOnly) || !ReadKeyFieldsOf(file.readAll(), &h)) continue;
        const QString id = h.MessageId.trimmed();
        if (!id.isEmpty() && ids.contains(id)) continue;
        ids.insert(id);
        unique << f;
    }
    return unique;
}

TStoreAttachmentParams ParamsOf(TStoreFixture& fx)
{
    return {fx.fields, QStringLiteral("SYSDBA"), QString(), TStoreLogin{}};
}

TImapSettings Plain(int port)
{
    TImapSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.user = QString::fromLatin1(TDovecot::kUser);
    s.password = QString::fromLatin1(TDovecot::kPassword);
    s.timeoutSeconds = 10;
    return s;
}

struct TSyncRun {
    bool ok = false;
    TImapFailure failure = TImapFailure::None;
    QStringList names;
    QMap<QString, TArchiveIntake::TOutcome> outcomes;
    TImapSync::TFolderReport report;
    // Counts names, not reports: outcomes is a map, so a message reported twice counts once here
    // and shows up only as a repeat in names.
    int count(TArchiveIntake::TOutcome o) const { return int(std::count(outcomes.begin(), outcomes.end(), o)); }
};

// One run of the sync as quillbox-cli does it, in this process.
TSyncRun SyncOnce(TStoreFixture& fx, const TImapSettings& settings, const QString& folder, int batch = 500)
{
    TSyncRun run;
    TImapSession session(settings);
    if (!session.open()) {
        run.failure = session.failure();
        ADD_FAILURE() << session.error().toStdString();
        return run;
    }
    // sync and intake need each other: sync comes first because intake takes its report callback,
    // then setIntake hands intake back. The inner block destroys intake while sync, which gave
    // that callback, still exists.
    TImapSync sync(*fx.store, session, ImapAccountKey(settings.user, settings.host), [&](const TArchiveIntake::TResult& r) {
        run.names << r.name;
        run.outcomes[r.name] = r.outcome;
    });
    sync.setBatchLimits(batch, TImapSync::kBatchBytes);
    {
        TArchiveIntake intake(*fx.store, ParamsOf(fx), fx.dialogs, fx.work.path(), sync.onReport());
        sync.setIntake(&intake);
        // The folder's result is kept apart so that finish() runs even after a dropped connection,
        // and it must succeed then too; only ok combines both.
        const bool folderOk = sync.syncFolder(folder);
        QString error;
        const bool finished = sync.finish(&error);
        EXPECT_TRUE(finished) << error.toStdString();
        run.ok = folderOk && finished;
    }
    run.failure = session.failure();
    run.report = sync.folders().value(0);
    return run;
}

QStringList UidNames(const QString& folder, int from, int to)
{
    QStringList names;
    for (int uid = from; uid <= to; ++uid) names << ImapMessageName(folder, quint32(uid));
    return names;
}

// Counts the whole table rather than one folder, so comparing it with a run's inserted count needs
// a store that started empty.
qint64 StoredRows(TStoreFixture& fx) { return fx.scalar("select count(*) from Message_IdxTbl").toLongLong(); }
} // namespace

// Tests the sync in this process, against a store in the mode given as parameter. The suite shares
// one Dovecot, while each test has its own folder there, whose UIDs therefore start at 1.
class ImapSyncTest : public StoreModeTest {
protected:
    static void SetUpTestSuite()
    {
        server = new TDovecot;
        QString error;
        // start() fills error with the script's output on success as well, so it is copied only
        // after a failure. SetUp then fails with that text.
        if (!server->start(&error)) startError = error;
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        StoreModeTest::SetUp();
        ASSERT_TRUE(fx->ready()) << fx->failure().toStdString();
        // Each test its own folder, so they share one server.
        folder = QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name())
                     .section(u'/', 0, 0) + (GetParam() == TStoreMode::Embedded ? "Embedded" : "Server");
    }
    static TDovecot* server;
    static QString startError;
    QString folder;
    const QStringList corpus = CorpusMessages();
};
TDovecot* ImapSyncTest::server = nullptr;
QString ImapSyncTest::startError;

TEST_P(ImapSyncTest, FirstSyncThenOnlyNewMailAndDeletedMessagesStay)
{
    // The later slice takes messages 300 to 305, so the corpus must be longer than that or the
    // expected UIDs would not exist.
    ASSERT_GT(corpus.size(), 350);
    ASSERT_TRUE(server->deliver(folder, corpus.mid(0, 40)));
    const TImapSettings plain = Plain(server->plainPort());

    const TSyncRun first = SyncOnce(*fx, plain, folder);
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.names, UidNames(folder, 1, 40));  // every message once, in UID order
    // Not every corpus message has to be stored, so the row checks use the count of inserted ones
    // instead of 40.
    const int inserted = first.count(TArchiveIntake::TOutcome::Inserted);
    EXPECT_GT(inserted, 20);
    EXPECT_EQ(StoredRows(*fx), inserted);
    EXPECT_EQ(first.report.highestUid, 40u);
    // Read only: nothing was marked seen.
    bool ok = false;
    EXPECT_EQ(server->doveadm({"search", "-u", TDovecot::kUser, "mailbox", folder, "SEEN"}, &ok).trimmed(), QString());
    EXPECT_TRUE(ok);

    ASSERT_TRUE(server->deliver(folder, corpus.mid(300, 6)));
    const TSyncRun second = SyncOnce(*fx, plain, folder);
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(second.names, UidNames(folder, 41, 46));
    const int insertedLater = second.count(TArchiveIntake::TOutcome::Inserted);
    EXPECT_GT(insertedLater, 0);
    EXPECT_EQ(StoredRows(*fx), inserted + insertedLater);

    // Gone from the server, kept in the store; nothing is fetched again.
    server->doveadm({"expunge", "-u", TDovecot::kUser, "mailbox", folder, "uid", "1:10"}, &ok);
    ASSERT_TRUE(ok);
    const TSyncRun third = SyncOnce(*fx, plain, folder);
    EXPECT_TRUE(third.ok);
    EXPECT_TRUE(third.names.isEmpty()) << third.names.join(' ').toStdString();
    EXPECT_EQ(third.report.newMessages, 0);
    // Only 36 messages are left on the server, but the highest UID stays 46: the state follows the
    // UIDs seen, not how many messages remain.
    EXPECT_EQ(third.report.highestUid, 46u);
    EXPECT_EQ(StoredRows(*fx), inserted + insertedLater);
}

TEST_P(ImapSyncTest, ChangedUidValidityReadsTheFolderAgainWithoutStoringTwice)
{
    ASSERT_TRUE(server->deliver(folder, corpus.mid(100, 15)));
    const TImapSettings plain = Plain(server->plainPort());
    const TSyncRun first = SyncOnce(*fx, plain, folder);
    EXPECT_TRUE(first.ok);
    const qint64 rows = StoredRows(*fx);
    ASSERT_GT(rows, 5);

    bool ok = false;
    // UIDs mean something only together with the folder's UIDVALIDITY. Changing it makes the
    // recorded highest UID useless, so all 15 messages must be read again and recognised by the
    // store instead.
    server->doveadm({"mailbox", "update", "-u", TDovecot::kUser, "--uid-validity", "777", folder}, &ok);
    ASSERT_TRUE(ok);
    const TSyncRun again = SyncOnce(*fx, plain, folder);
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.report.restarted);
    EXPECT_EQ(again.report.uidValidity, 777u);
    EXPECT_EQ(again.names.size(), 15);
    EXPECT_EQ(again.count(TArchiveIntake::TOutcome::Inserted), 0);
    // Compared with the first run's inserted count, not 15, because a message that was not stored
    // then cannot be a duplicate now.
    EXPECT_EQ(again.count(TArchiveIntake::TOutcome::Duplicate), first.count(TArchiveIntake::TOutcome::Inserted));
    EXPECT_EQ(StoredRows(*fx), rows);
    // The new validity is remembered: a third run fetches nothing.
    const TSyncRun third = SyncOnce(*fx, plain, folder);
    EXPECT_FALSE(third.report.restarted);
    EXPECT_TRUE(third.names.isEmpty());
}

TEST_P(ImapSyncTest, ConnectionCutMidFetchContinuesNextRunStoringNothingTwice)
{
    const QStringList files = corpus.mid(200, 24);
    ASSERT_TRUE(server->deliver(folder, files));
    qint64 bytes = 0;
    for (const QString& f : files) bytes += QFileInfo(f).size();

    // The relay counts everything the server sends, protocol lines included, so half the file
    // sizes puts the cut after some messages and before the last. Batches of 4 let some be
    // committed before it.
    TCuttingRelay relay(server->plainPort(), bytes / 2);
    ASSERT_TRUE(relay.start());
    const TSyncRun cut = SyncOnce(*fx, Plain(relay.port()), folder, 4);
    EXPECT_TRUE(relay.cut());
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.failure, TImapFailure::Dropped);
    ASSERT_GT(cut.names.size(), 0);
    ASSERT_LT(cut.names.size(), 24);
    // The reported messages must be an unbroken run from UID 1. If 8 came through, the names are
    // UIDs 1 to 8, the highest UID is 8 and the next run starts at 9.
    EXPECT_EQ(cut.names, UidNames(folder, 1, int(cut.names.size())));
    EXPECT_EQ(cut.report.highestUid, quint32(cut.names.size()));  // what was committed, no further

    // This run skips the relay and uses another port, but the account key is made from user and
    // host only, so it finds the state the cut run left.
    const TSyncRun rest = SyncOnce(*fx, Plain(server->plainPort()), folder);
    EXPECT_TRUE(rest.ok);
    EXPECT_EQ(rest.names, UidNames(folder, int(cut.names.size()) + 1, 24));
    // A message stored without its UID being recorded would come back here as a duplicate.
    EXPECT_EQ(rest.count(TArchiveIntake::TOutcome::Duplicate), 0);
    EXPECT_EQ(StoredRows(*fx), cut.count(TArchiveIntake::TOutcome::Inserted) + rest.count(TArchiveIntake::TOutcome::Inserted));
}

QB_INSTANTIATE_MODES(ImapSyncTest);

// quillbox-cli imap-sync end to end: TLS both ways, and every connection
// that must be refused before a message is read.
class ImapSyncCliTest : public testing::Test {
protected:
    // INBOX gets its 12 messages once for the whole suite, so the tests may read it but must not
    // change it. Their message counts and the highest UID of 12 depend on that.
    static void SetUpTestSuite()
    {
        server = new TDovecot;
        QString error;
        if (!server->start(&error)) startError = error;
        else if (!server->deliver("INBOX", CorpusMessages().mid(400, 12))) startError = "deliver failed";
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        // Each test creates its own store in its own directory, so no sync state carries over from
        // another test, although the server is shared.
        db = work.filePath("store.fdb");
        ASSERT_EQ(Cli(work.path(), {"init", "--db", db}).exitCode, 0);
    }
    TRun sync(const QStringList& args, const QString& password = TDovecot::kPassword)
    {
        // The password goes through the environment, not as an argument. args come last and carry
        // the host, port and TLS options.
        QProcessEnvironment env = CliEnvironment();
        env.insert(QString::fromLatin1(kImapPasswordVariable), password);
        return Cli(work.path(), QStringList{"imap-sync", "--json", "--user", TDovecot::kUser, "--db", db} + args, env);
    }
    int storedRows() { return int(QJsonDocument::fromJson(Cli(work.path(), {"list", "--json", "--db", db}).out.toUtf8()).array().size()); }
    static TDovecot* server;
    static QString startError;
    QTemporaryDir work;
    QString db;
};
TDovecot* ImapSyncCliTest::server = nullptr;
QString ImapSyncCliTest::startError;

TEST_F(ImapSyncCliTest, ImplicitTlsAndStartTlsWithTheTestCa)
{
    const QString tls = QString::number(server->tlsPort()), plain = QString::number(server->plainPort());
    const TRun first = sync({"--host", "localhost", "--port", tls, "--tls", "--ca-file", server->caFile()});
    const QJsonArray rows = QJsonDocument::fromJson(first.out.toUtf8()).array();
    int messages = 0, refused = 0;
    QJsonObject folderRow;
    for (const QJsonValue& v : rows) {
        const QJsonObject o = v.toObject();
        // Message rows are known by their message key; the other row is the one for the folder, as
        // only INBOX is synced here.
        if (o.contains("message")) {
            ++messages;
            if (o["result"] == "refused") ++refused;
        } else {
            folderRow = o;
        }
    }
    EXPECT_EQ(messages, 12) << first.out.toStdString() << first.err.toStdString();
    EXPECT_EQ(folderRow["folder"], "INBOX");
    EXPECT_EQ(folderRow["highest_uid"].toInt(), 12);
    EXPECT_EQ(folderRow["error"], "");
    // One refused message makes the exit code 1 even though the folder itself finished without
    // error.
    EXPECT_EQ(first.exitCode, refused > 0 ? 1 : 0) << first.err.toStdString();
    EXPECT_EQ(storedRows(), messages - refused);

    // The same account by STARTTLS: the state is the account's, nothing new.
    const TRun second = sync({"--host", "localhost", "--port", plain, "--starttls", "--ca-file", server->caFile()});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    const QJsonArray again = QJsonDocument::fromJson(second.out.toUtf8()).array();
    // Only the folder row is left, and with exit code 0: a message refused in the first run is not
    // tried again.
    ASSERT_EQ(again.size(), 1) << second.out.toStdString();
    EXPECT_EQ(again[0].toObject()["new"].toInt(), 0);
}

TEST_F(ImapSyncCliTest, RefusedConnectionsStoreNothing)
{
    const QString tls = QString::number(server->tlsPort()), plain = QString::number(server->plainPort());
    // Each case has one thing wrong and names the text stderr must hold for it. Exit code 1 alone
    // would not tell a refused certificate from a refused login.
    struct TCase {
        const char* what;
        QStringList args;
        QString password;
        QString said;
    } cases[] = {
        {"wrong password", {"--host", "localhost", "--port", plain}, "not-the-password", "ログインが拒否されました"},
        {"a CA that did not sign it", {"--host", "localhost", "--port", tls, "--tls", "--ca-file", server->otherCaFile()},
         TDovecot::kPassword, "証明書の確認に失敗しました"},
        {"STARTTLS, a CA that did not sign it",
         {"--host", "localhost", "--port", plain, "--starttls", "--ca-file", server->otherCaFile()}, TDovecot::kPassword,
         "証明書の確認に失敗しました"},
        {"a name the certificate does not hold", {"--host", "127.0.0.1", "--port", tls, "--tls", "--ca-file", server->caFile()},
         TDovecot::kPassword, "mismatch"},
        {"no TLS to another machine", {"--host", "192.0.2.1", "--port", plain}, TDovecot::kPassword,
         "暗号化されない接続ではパスワードを送れません"},
    };
    for (const TCase& c : cases) {
        const TRun r = sync(c.args, c.password);
        EXPECT_EQ(r.exitCode, 1) << c.what;
        EXPECT_TRUE(r.err.contains(c.said)) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.trimmed().isEmpty()) << c.what << ": " << r.out.toStdString();
    }
    EXPECT_EQ(storedRows(), 0);
}

// A server that takes the connection and never greets: the timeout ends the
// wait, and the failure says the connection stood still.
TEST(ImapSession, ServerThatSaysNothingTimesOut)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));  // the kernel accepts; nobody answers
    TImapSettings s = Plain(silent.serverPort());
    // Replaces the 10 seconds of Plain. The limit of 5000 ms below lies between the two, so a
    // session that ignored this setting would fail the test.
    s.timeoutSeconds = 1;
    TImapSession session(s);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(session.open());
    EXPECT_EQ(session.failure(), TImapFailure::Dropped) << session.error().toStdString();
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(ImapSyncCliTest, EmptyAndMissingFoldersBesideAFullOne)
{
    bool ok = false;
    server->doveadm({"mailbox", "create", "-u", TDovecot::kUser, "Empty"}, &ok);
    ASSERT_TRUE(ok);
    // INBOX comes after the missing folder, so its 12 messages also show that one failed folder
    // does not stop the rest.
    const TRun r = sync({"--host", "localhost", "--port", QString::number(server->plainPort()), "--folder", "Empty",
                         "--folder", "NoSuchFolder", "--folder", "INBOX"});
    EXPECT_EQ(r.exitCode, 1);  // the missing folder
    QMap<QString, QJsonObject> folders;
    int messages = 0;
    for (const QJsonValue& v : QJsonDocument::fromJson(r.out.toUtf8()).array()) {
        if (v.toObject().contains("folder")) folders[v.toObject()["folder"].toString()] = v.toObject();
        else ++messages;
    }
    EXPECT_EQ(folders["Empty"]["error"], "");
    EXPECT_EQ(folders["Empty"]["new"].toInt(), 0);
    EXPECT_NE(folders["NoSuchFolder"]["error"], "");
    EXPECT_TRUE(r.err.contains("NoSuchFolder")) << r.err.toStdString();
    EXPECT_EQ(folders["INBOX"]["error"], "");
    EXPECT_EQ(messages, 12);
}
