// The database module: start-up with a new or missing store, the
// on-disk-structure upgrade through the real gfix, the connection check and
// the list dataset.
#include "core/Delay.h"
#include "store/Registration.h"
#include "StoreTestSupport.h"
#include "store/StoredListModel.h"

#include <QFileInfo>
#include <QSqlQuery>

namespace {
// Builds a store on the given target without opening it, so a test can first set answers, a
// monitor reader or a gfix program and then call OpenStore. The store is declared last and so
// destroyed first, while the settings, host and dialogs it works with still exist.
struct TStartup {
    TSettingsFields fields;
    TPlainStoreHost host;
    TScriptedDialogs dialogs;
    std::unique_ptr<TDm_Ldb> store;
    TStartup(const QString& h, const QString& path)
    {
        // Qt loads its SQL drivers as plugins and needs an application object for that, so this
        // comes before the store is made.
        EnsureCoreApplication();
        fields.Ldb_Host1 = h;
        fields.Ldb_Path1 = path;
        store = std::make_unique<TDm_Ldb>(fields, host, dialogs);
    }
};

void Register(TDm_Ldb& store, const QString& folder, const QString& id, const QString& date, const QString& sender,
              const QString& subject)
{
    TRegistrationInput in;
    in.header.MessageId = id;
    in.header.MessageDate = date;
    in.header.SenderName = sender;
    in.header.MessageSubject = subject;
    in.bodyText = "body of " + id;
    in.awk_MessageFile = in.MessageFile = folder + "/m.eml";
    QFile f(in.MessageFile);
    f.open(QIODevice::WriteOnly);
    f.write(id.toUtf8());
    f.close();
    const TRegisterOutcome r = RegisterMessage(store, in);
    // ASSERT leaves only this helper. The calling test is marked as failed but runs on.
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
}
} // namespace

TEST(DmLdbStartup, FirstStartCreatesAnEmbeddedStore)
{
    QTemporaryDir dir;
    // An empty host selects the embedded engine, which opens the file in this process.
    TStartup s("", dir.path() + "/QuillboxDB.fdb");
    // On a first start a missing file is expected, so it is created without a question; the empty
    // dialog list below confirms that.
    s.store->OpenStore(/*firstStart=*/true);
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/QuillboxDB.fdb"));
    EXPECT_TRUE(s.host.commandEnabled("DBConnect"));
    EXPECT_EQ(s.host.title, "Quillbox管理 -- QuillboxDB.fdb");
    EXPECT_EQ(s.host.publishCount, 1);
    EXPECT_TRUE(s.store->connected());
    // The schema is there and usable.
    s.store->FDTbl1->open();
    EXPECT_TRUE(s.store->FDTbl1->isEmpty());
    EXPECT_EQ(s.dialogs.shown.size(), 0);
}

// A configured file that is not there (a disk not mounted, a moved file) is
// made again only when the user says so.
TEST(DmLdbStartup, MissingConfiguredStoreIsCreatedOnlyOnYes)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/moved.fdb";
    // The path stands on a line of its own, so the user can see which file is missed before
    // agreeing to a new one.
    const QString question = "データベースが見つかりません。新しく作成しますか？\r\n" + path;
    {
        TStartup s("", path);
        s.dialogs.answers = {Dialogs::Answer::No};
        s.store->OpenStore();
        ASSERT_EQ(s.dialogs.shown.size(), 2);
        EXPECT_EQ(s.dialogs.shown[0].kind, "question");
        EXPECT_EQ(s.dialogs.shown[0].text, question);
        EXPECT_EQ(s.dialogs.shown[1].kind, "error");
        EXPECT_TRUE(s.dialogs.shown[1].text.endsWith(path));
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_FALSE(s.store->connected());
        EXPECT_FALSE(s.host.commandEnabled("DBConnect"));
        EXPECT_EQ(s.host.title, "Quillbox管理");
        // The state is published on a failed start as well, so the host still learns that there is
        // no connection.
        EXPECT_EQ(s.host.publishCount, 1);
        // Nor does a later command make it behind the user's back.
        EXPECT_THROW(s.store->FDTbl1->open(), std::runtime_error);
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    {
        // Uses the path of the block before, which works because the No left no file there. The
        // block after this one relies in turn on the file made here.
        TStartup s("", path);
        s.dialogs.answers = {Dialogs::Answer::Yes};
        s.store->OpenStore();
        EXPECT_EQ(s.dialogs.texts(), QStringList{question});
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_TRUE(s.store->connected());
        EXPECT_TRUE(s.host.commandEnabled("DBConnect"));
        s.store->FDTbl1->open();
        EXPECT_TRUE(s.store->FDTbl1->isEmpty());
    }
    {
        // Present now: no question.
        TStartup s("", path);
        s.store->OpenStore();
        EXPECT_TRUE(s.dialogs.shown.isEmpty());
        EXPECT_TRUE(s.store->connected());
    }
    {
        // Yes on a folder that is not there: nothing is made, and the user
        // who asked for it is told why.
        TStartup s("", dir.path() + "/unmounted/q.fdb");
        s.dialogs.answers = {Dialogs::Answer::Yes};
        s.store->OpenStore();
        ASSERT_EQ(s.dialogs.shown.size(), 2);
        EXPECT_EQ(s.dialogs.shown[1].kind, "error");
        EXPECT_FALSE(s.dialogs.shown[1].text.isEmpty());
        // The missing parent folder is not made either: creating it could hide a disk that is not
        // mounted behind an empty store.
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/unmounted"));
        EXPECT_EQ(s.host.title, "Quillbox管理");
    }
}

TEST(DmLdbStartup, UnusableTargetsLeaveTheTitleBareAndDBConnectOffAndSayWhy)
{
    QTemporaryDir dir;
    // The text in said must open the message and step may stand anywhere in it, so the engine's
    // own words in between are free to vary.
    struct Case {
        QString host, path;
        bool firstStart;
        const char* said;  // the first line of what is said
        const char* step;  // a part of the step that helps
    } cases[] = {
        {"", "", true, "データベースに接続できません: ", "DBファイル設定"},
        {"", dir.path() + "/no/such/folder/x.fdb", true, "データベースを作成できません: ", "フォルダー"},
        {"127.0.0.1/1", "/nowhere.fdb", false, "データベースに接続できません: 127.0.0.1/1:/nowhere.fdb",
         "ホスト名とポート"},
    };
    for (const Case& c : cases) {
        TStartup s(c.host, c.path);
        // The two local cases run as a first start, so the missing folder fails in the creation
        // itself and not at the question. The server case runs as an ordinary start and fails in
        // the connection.
        s.store->OpenStore(c.firstStart);
        EXPECT_EQ(s.host.title, "Quillbox管理") << c.path.toStdString();
        EXPECT_FALSE(s.host.commandEnabled("DBConnect"));
        EXPECT_EQ(s.host.publishCount, 1);
        EXPECT_FALSE(s.store->connected());
        // Said in words, not by the title alone.
        ASSERT_EQ(s.dialogs.shown.size(), 1) << c.path.toStdString();
        EXPECT_EQ(s.dialogs.shown[0].kind, "error");
        EXPECT_TRUE(s.dialogs.shown[0].text.startsWith(QString::fromUtf8(c.said))) << s.dialogs.shown[0].text.toStdString();
        EXPECT_TRUE(s.dialogs.shown[0].text.contains(QString::fromUtf8(c.step))) << s.dialogs.shown[0].text.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/no"));
}

TEST(DmLdbStartup, OnlyOds13_0IsUpgradedAndGfixRunsForReal)
{
    QTemporaryDir dir;
    // All passes use one file: the first creates it, and the later ones open what is there, even
    // with firstStart set.
    const QString path = dir.path() + "/ods.fdb";
    struct Case {
        int major, minor;
        bool upgraded;
    };
    for (const Case c : {Case{13, 0, true}, Case{13, 1, false}, Case{12, 0, false}}) {
        TStartup s("", path);
        int reads = 0;
        // Replaces only the version that OpenStore sees. The real table is read as well, and its
        // result dropped, so each pass also proves that the query works on this engine.
        s.store->setMonitorReader([&](QSqlDatabase& db) {
            ++reads;
            TDm_Ldb::ReadMonitorTable(db);  // the real table is readable too
            return TOdsVersion{c.major, c.minor};
        });
        s.store->OpenStore(/*firstStart=*/true);
        EXPECT_EQ(reads, 1);
        // Arguments are recorded only when gfix was run, so this holds exactly for 13.0: another
        // minor version, as in 13.1, or another major, as in 12.0, leaves them empty.
        EXPECT_EQ(!s.store->lastGfixArguments().isEmpty(), c.upgraded) << c.major << "." << c.minor;
        EXPECT_TRUE(s.host.commandEnabled("DBConnect"));
        EXPECT_TRUE(s.store->connected());
        EXPECT_EQ(s.host.title, "Quillbox管理 -- ods.fdb");
        if (c.upgraded) {
            EXPECT_EQ(s.store->lastGfixArguments(), (QStringList{"-upgrade", path}));
            // Whether this gfix accepts the upgrade is left open. The start goes on to a connected
            // store once the program has run and ended.
            EXPECT_GE(s.store->lastGfixExitCode(), 0);  // gfix ran and ended
            EXPECT_TRUE(TerminateState);
        }
    }
    // The real monitoring table of this engine: not 13.0, so nothing runs.
    TStartup real("", path);
    real.store->OpenStore();
    EXPECT_TRUE(real.store->lastGfixArguments().isEmpty());
    // ReadMonitorTable takes a non-const reference, so the handle needs a name. Declared after
    // real, it is also gone before the store is destroyed.
    QSqlDatabase db = real.store->connection();
    EXPECT_GE(TDm_Ldb::ReadMonitorTable(db).major, 11);
}

TEST(DmLdbStartup, GfixThatCannotStartFailsTheStartQuietly)
{
    QTemporaryDir dir;
    TStartup s("", dir.path() + "/g.fdb");
    // The 13.0 reported below makes the upgrade necessary, and the program for it does not exist.
    // A gfix that cannot start is thus treated more strictly than one that ran: the store stays
    // closed.
    s.store->setGfixProgram(dir.path() + "/no-gfix-here");
    s.store->setMonitorReader([](QSqlDatabase&) { return TOdsVersion{13, 0}; });
    s.store->OpenStore(/*firstStart=*/true);
    EXPECT_EQ(s.host.title, "Quillbox管理");
    EXPECT_FALSE(s.host.commandEnabled("DBConnect"));
    EXPECT_FALSE(s.store->connected());
}

class DmLdbTest : public StoreModeTest {};

TEST_P(DmLdbTest, CheckConnectionLeavesItClosedAndTheListStillOpens)
{
    TDm_Ldb& st = *fx->store;
    // Switched on by hand, so that the check further down can tell a command left alone from one
    // switched off.
    fx->storeHost.setCommandEnabled("DBConnect", true);
    EXPECT_TRUE(st.CheckConnection(fx->host, fx->path));
    EXPECT_EQ(fx->dialogs.texts(), QStringList{"Data Base 接続OK!!"});
    EXPECT_FALSE(st.connected());
    EXPECT_TRUE(fx->storeHost.commandEnabled("DBConnect"));  // left as it was
    EXPECT_EQ(fx->storeHost.publishCount, 1);
    // The successful check closed its connection, so the list has to open one by itself.
    EXPECT_NO_THROW(st.FDTbl1->open());
    EXPECT_TRUE(st.connected());

    EXPECT_FALSE(st.CheckConnection(fx->host, fx->path + ".missing"));
    EXPECT_EQ(fx->dialogs.texts().last(), "Data Base 接続NG!!");
    // The settings keep the path that was checked, even though the check failed.
    EXPECT_EQ(fx->fields.Ldb_Path1, fx->path + ".missing");
    EXPECT_FALSE(QFileInfo::exists(fx->path + ".missing"));  // a check creates nothing
}

TEST_P(DmLdbTest, ListIsNewestFirstSortsWithoutCaseAndFilters)
{
    TDm_Ldb& st = *fx->store;
    const QString w = fx->work.path();
    // Registered in the order January, March, February, so neither the order of insertion nor its
    // reverse can pass for newest first.
    Register(st, w, "<1@x>", "2023/01/01 10:00:00", "bob", "Zeta");
    Register(st, w, "<2@x>", "2023/03/01 10:00:00", "Alice", "alpha");
    Register(st, w, "<3@x>", "2023/02/01 10:00:00", "carol", "Beta 😀");
    TStoredListModel& list = *st.FDTbl1;
    int changes = 0;
    QObject::connect(&list, &TStoredListModel::currentRowChanged, [&](int) { ++changes; });
    list.open();
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.current().MessageId, "<2@x>");
    EXPECT_EQ(list.data(list.index(2, ColMessageDate)).toString(), "2023/01/01 10:00:00");
    EXPECT_EQ(list.rowAt(1).MessageSubject, "Beta 😀");
    // Registration was given the full path, but the row holds the file name without its folder.
    EXPECT_EQ(list.rowAt(0).MessageFileName, "m.eml");

    list.setSort(ColSenderName, false);
    EXPECT_EQ(list.rowAt(0).SenderName, "carol");
    EXPECT_EQ(list.rowAt(2).SenderName, "Alice");
    list.setSort(ColMessageSubject, true);
    // This is the sort that shows case being ignored: by character code the capitals would come
    // first and give Beta, Zeta, alpha. The sender names above come out the same either way.
    EXPECT_EQ(list.rowAt(0).MessageSubject, "alpha");
    EXPECT_EQ(list.rowAt(2).MessageSubject, "Zeta");
    // One change for the opening and one for each of the two sorts, as the current row is reported
    // anew after each.
    EXPECT_EQ(changes, 3);

    // A filter value is a value, never part of the statement.
    list.clearSort();
    // Pasted into the statement, the quote in this value would end the pattern and the rest would
    // match every row. Bound as a parameter it is just an odd name that no sender has.
    list.setFilter({"SENDER_NAME LIKE :p", {{"p", QStringLiteral("%' or ''='")}}});
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.currentRow(), -1);
    // All three subjects contain an a, so the date alone decides: February 1 and March 1 stay,
    // January 1 drops out.
    list.setFilter({"MESSAGE_DATE >= :f and MESSAGE_SUBJECT LIKE :s",
                    {{"f", ConvertMessageDate("2023/02/01")}, {"s", QStringLiteral("%a%")}}});
    ASSERT_EQ(list.rowCount(), 2);
    list.reload();  // the filter stays
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_TRUE(list.hasFilter());
    list.close();
    EXPECT_THROW(list.current(), std::runtime_error);
}

TEST_P(DmLdbTest, ListFetchesRowsAsTheyAreShown)
{
    // Straight inserts: only the row count matters here.
    QSqlDatabase db = fx->store->connection();
    ASSERT_TRUE(db.transaction());
    QSqlQuery q(db);
    ASSERT_TRUE(q.prepare("insert into Message_IdxTbl (Message_ID, Message_Date, MailBody) values (:i, :d, :b)"));
    // Two full batches and a rest of 50, so the last fetch is a partial one and has to stop at the
    // right row.
    const int total = TStoredListModel::kBatch * 2 + 50;
    for (int i = 0; i < total; ++i) {
        q.bindValue(":i", QStringLiteral("<%1@x>").arg(i));
        // Each message is one second newer than the one before, so the list must run backwards
        // from total - 1 to 0.
        q.bindValue(":d", QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i));
        // Longer than the preview, so the size checked below shows that the list reads only the
        // start of a body.
        q.bindValue(":b", QString(5000, QChar('b')));
        ASSERT_TRUE(q.exec());
    }
    q.finish();
    ASSERT_TRUE(db.commit());

    TStoredListModel& list = *fx->store->FDTbl1;
    list.open();
    EXPECT_EQ(list.rowCount(), TStoredListModel::kBatch);
    EXPECT_EQ(list.rowAt(0).MessageId, QStringLiteral("<%1@x>").arg(total - 1));
    EXPECT_EQ(list.rowAt(0).MailBody.size(), TStoredListModel::kBodyPreview);
    EXPECT_TRUE(list.canFetchMore());
    while (list.canFetchMore()) list.fetchMore();
    EXPECT_EQ(list.rowCount(), total);
    EXPECT_EQ(list.rowAt(total - 1).MessageId, "<0@x>");
}

// Tests of this suite that are written below this line run in the same modes, because GoogleTest
// combines tests and parameters at start-up and not where the macro stands.
QB_INSTANTIATE_MODES(DmLdbTest);

// A list whose rows have all been read holds no transaction: on a server an
// open one would stop garbage collection for every client.
TEST_P(DmLdbTest, ReadListEndsItsTransaction)
{
    Register(*fx->store, fx->work.path(), "<t@x>", "2023/01/01 10:00:00", "bob", "Zeta");
    // Counts the transactions of this attachment only, so other clients of the same server cannot
    // disturb the number.
    const QString count = "select count(*) from MON$TRANSACTIONS where MON$ATTACHMENT_ID = CURRENT_CONNECTION";
    const int idle = fx->scalar(count).toInt();  // the counting statement's own
    TStoredListModel& list = *fx->store->FDTbl1;
    list.open();
    // One row is less than a batch, so the opening has already read everything and the transaction
    // should be over without a further fetch.
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_FALSE(list.canFetchMore());
    // A transaction still held by the list would make this idle + 1.
    EXPECT_EQ(fx->scalar(count).toInt(), idle);
}
