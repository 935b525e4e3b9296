// The store's transactions: reads that hold nothing back on the server,
// writers apart from each other and from the list, a wait for another
// client's row that ends after the lock timeout with a clear message, and
// failures of the statement layer that always say something.
#include "StoreTestSupport.h"
#include "core/IniFile.h"
#include "store/RegistrationRun.h"
#include "store/StoredMessages.h"
#include "store/fb/FbStatement.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>

namespace {
const QString kWaitedText = QStringLiteral("秒待っても書き込めませんでした");

QString Deleted(TDm_Ldb& store, const QString& id, const QString& date)
{
    QString error;
    return DeleteStoredMessage(store, id, ConvertMessageDate(date), &error) ? QString() : error;
}

QString Registered(TDm_Ldb& store, const TRegistrationInput& in)
{
    const TRegisterOutcome r = RegisterMessage(store, in);
    return r.ok() ? QString() : r.message;
}

// The transactions of an attachment as another connection sees them:
// "ro/rc" for read-only read-committed, anything else spelled out.
QStringList TransactionsOf(TDm_Ldb& watcher, qint64 attachment)
{
    QSqlQuery q(watcher.connection());
    q.setForwardOnly(true);
    EXPECT_TRUE(q.prepare("select MON$READ_ONLY, MON$ISOLATION_MODE from MON$TRANSACTIONS "
                          "where MON$ATTACHMENT_ID = :a"));
    q.bindValue(":a", attachment);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    QStringList kinds;
    while (q.next()) {
        const bool readOnly = q.value(0).toInt() == 1;
        const int isolation = q.value(1).toInt();  // 2, 3: read committed
        kinds << (readOnly && (isolation == 2 || isolation == 3)
                      ? QStringLiteral("ro/rc")
                      : QStringLiteral("ro=%1 isolation=%2").arg(readOnly).arg(isolation));
    }
    return kinds;
}
} // namespace

class TransactionTest : public StoreModeTest {};

// Two clients write the same key: the second waits (for at most the
// configured time) and then fails with the message, never hanging; once the
// first commits it goes through.
TEST_P(TransactionTest, SecondWriterOfAKeyGivesUpAfterTheLockTimeout)
{
    ASSERT_TRUE(RegisterMessage(*fx->store, StoreTestMessage(*fx, "<old@x>", "2024/03/01")).ok());
    TSecondClient other(fx->host, fx->path, qEnvironmentVariable("ISC_USER", "SYSDBA"));
    other.store->setLockTimeout(1);
    TRegistrationRun first(*fx->store, {});
    ASSERT_TRUE(first.add("new", StoreTestMessage(*fx, "<new@x>", "2024/03/02")).ok());
    ASSERT_TRUE(first.add("old", StoreTestMessage(*fx, "<old@x>", "2024/03/01")).ok());  // an update: the row is held

    const std::pair<const char*, std::function<QString()>> cases[] = {
        {"register a key being inserted", [&] { return Registered(*other.store, StoreTestMessage(*fx, "<new@x>", "2024/03/02")); }},
        {"register a key being updated", [&] { return Registered(*other.store, StoreTestMessage(*fx, "<old@x>", "2024/03/01")); }},
        {"delete a key being updated", [&] { return Deleted(*other.store, "<old@x>", "2024/03/01"); }},
    };
    for (const auto& [what, write] : cases) {
        QElapsedTimer clock;
        clock.start();
        const QString error = write();
        const qint64 waited = clock.elapsed();
        EXPECT_TRUE(error.contains(kWaitedText) && error.contains("1秒")) << what << ": " << error.toStdString();
        EXPECT_LT(waited, 30000) << what << ": it did not give up";
    }
    ASSERT_TRUE(first.finish());
    EXPECT_EQ(Registered(*other.store, StoreTestMessage(*fx, "<new@x>", "2024/03/02")), "");
    EXPECT_EQ(Deleted(*other.store, "<old@x>", "2024/03/01"), "");
    EXPECT_EQ(fx->scalar("select count(*) from Message_IdxTbl").toInt(), 1);
}

// The list and the command line's search read in read-only read-committed
// transactions (which hold back no garbage collection) and end them with
// their last row.
TEST_P(TransactionTest, ReadsHoldOnlyReadOnlyReadCommittedTransactionsUntilTheirLastRow)
{
    {
        TRegistrationRun run(*fx->store, {});
        for (int i = 0; i < TStoredListModel::kBatch + 50; ++i)
            ASSERT_TRUE(run.add("m", StoreTestMessage(*fx, QStringLiteral("<r%1@x>").arg(i), "2024/04/01")).ok());
        ASSERT_TRUE(run.finish());
    }
    const qint64 attachment = fx->scalar("select current_connection from rdb$database").toLongLong();
    TSecondClient watcher(fx->host, fx->path, qEnvironmentVariable("ISC_USER", "SYSDBA"));

    TStoredListModel& list = *fx->store->FDTbl1;
    list.open();
    ASSERT_EQ(list.rowCount(), TStoredListModel::kBatch);
    ASSERT_TRUE(list.canFetchMore());
    EXPECT_EQ(TransactionsOf(*watcher.store, attachment), QStringList{"ro/rc"});
    list.fetchMore();
    EXPECT_EQ(list.rowCount(), TStoredListModel::kBatch + 50);
    EXPECT_FALSE(list.holdsTransaction());
    EXPECT_EQ(TransactionsOf(*watcher.store, attachment), QStringList{});

    QStringList seenWhileReading;
    int rows = 0;
    QString error;
    ASSERT_TRUE(ForEachStoredRow(*fx->store, [&](const TStoredRow&) {
        if (rows++ == 0) seenWhileReading = TransactionsOf(*watcher.store, attachment);
    }, &error)) << error.toStdString();
    EXPECT_EQ(rows, TStoredListModel::kBatch + 50);
    EXPECT_EQ(seenWhileReading, QStringList{"ro/rc"});
    EXPECT_EQ(TransactionsOf(*watcher.store, attachment), QStringList{});
}

// A window intake keeps its transaction open between messages; the list, a
// re-sort, a delete and a single registration on the same connection each
// run in their own, and a delete of a row the intake holds says why.
TEST_P(TransactionTest, IntakeKeepsItsTransactionApartFromTheListAndOtherCommands)
{
    ASSERT_TRUE(RegisterMessage(*fx->store, StoreTestMessage(*fx, "<d@x>", "2024/02/01")).ok());
    ASSERT_TRUE(RegisterMessage(*fx->store, StoreTestMessage(*fx, "<g@x>", "2024/02/07")).ok());
    fx->store->setLockTimeout(1);
    TStoredListModel& list = *fx->store->FDTbl1;
    {
        TRegistrationRun run(*fx->store, {});
        ASSERT_TRUE(run.add("e.eml", StoreTestMessage(*fx, "<e@x>", "2024/02/02")).ok());
        ASSERT_TRUE(run.add("g.eml", StoreTestMessage(*fx, "<g@x>", "2024/02/07")).ok());

        // The list sees what is committed, and a re-sort joins nothing.
        list.open();
        EXPECT_EQ(list.rowCount(), 2);
        ASSERT_TRUE(list.setSort(ColMessageSubject, true));
        EXPECT_EQ(list.rowCount(), 2);
        EXPECT_EQ(list.rowAt(0).MessageId, "<d@x>");
        EXPECT_FALSE(list.holdsTransaction());

        EXPECT_EQ(Deleted(*fx->store, "<d@x>", "2024/02/01"), "");
        const QString held = Deleted(*fx->store, "<g@x>", "2024/02/07");
        EXPECT_TRUE(held.contains(kWaitedText)) << held.toStdString();
        EXPECT_EQ(Registered(*fx->store, StoreTestMessage(*fx, "<f@x>", "2024/02/03")), "");
        QString error;
        ASSERT_TRUE(run.finish(&error)) << error.toStdString();
    }
    list.reload();
    QStringList ids;
    for (int i = 0; i < list.rowCount(); ++i) ids << list.rowAt(i).MessageId;
    EXPECT_EQ(ids, (QStringList{"<e@x>", "<f@x>", "<g@x>"}));  // still by subject
}

// Every way the statement layer can fail gives a text to show.
TEST_P(TransactionTest, EveryFailureOfTheStatementLayerSaysWhy)
{
    const isc_db_handle db = fx->store->attachment();
    TFbTransaction tr(db);
    ASSERT_TRUE(tr.start(FbWriteTpb(1))) << tr.error().text.toStdString();
    TFbStatement stmt(db);
    TFbTransaction none(0);
    const QString insert = "insert into Message_IdxTbl (Message_ID, Message_Date) values (:id, :date)";
    const std::pair<const char*, std::function<TFbError()>> cases[] = {
        {"start without a connection", [&] { none.start(FbReadTpb()); return none.error(); }},
        {"statement the engine refuses", [&] { stmt.prepare(tr, "select nothing from nowhere"); return stmt.error(); }},
        {"execute unprepared", [&] { TFbStatement s(db); s.execute(tr); return s.error(); }},
        {"parameter without a value", [&] { stmt.prepare(tr, insert); stmt.execute(tr, {{"id", "<p@x>"}}); return stmt.error(); }},
        {"text where a date goes", [&] { stmt.prepare(tr, insert); stmt.execute(tr, {{"id", "<p@x>"}, {"date", "morning"}}); return stmt.error(); }},
        {"duplicate key", [&] {
             stmt.prepare(tr, insert);
             const QVariantMap key{{"id", "<p@x>"}, {"date", ConvertMessageDate("2024/01/01")}};
             EXPECT_TRUE(stmt.execute(tr, key)) << stmt.error().text.toStdString();
             stmt.execute(tr, key);
             EXPECT_FALSE(stmt.error().codes.isEmpty());
             return stmt.error();
         }},
        {"statement after the transaction", [&] { tr.rollback(); stmt.execute(tr, {}); return stmt.error(); }},
    };
    for (const auto& [what, fail] : cases) EXPECT_FALSE(fail().text.trimmed().isEmpty()) << what;
    EXPECT_EQ(fx->scalar("select count(*) from Message_IdxTbl").toInt(), 0);
}

QB_INSTANTIATE_MODES(TransactionTest);

TEST(StatementText, NamedParametersOutsideQuotesBecomePositional)
{
    QStringList names;
    EXPECT_EQ(TFbStatement::PositionalSql("select ':a', \"x:b\" from t where c = :Id and d=:date_1||':'", &names),
              "select ':a', \"x:b\" from t where c = ? and d=?||':'");
    EXPECT_EQ(names, (QStringList{"Id", "date_1"}));
}

TEST(LockTimeoutSetting, SecondsInRangeElseTheDefault)
{
    const std::pair<const char*, int> cases[] = {
        {"", kDefaultLockTimeout}, {"LockTimeout=3\r\n", 3}, {"LockTimeout=0\r\n", kDefaultLockTimeout},
        {"LockTimeout=-5\r\n", kDefaultLockTimeout}, {"LockTimeout=abc\r\n", kDefaultLockTimeout},
        {"LockTimeout=3601\r\n", kDefaultLockTimeout}, {"LockTimeout=3600\r\n", 3600},
    };
    for (const auto& [line, seconds] : cases) {
        TIniFile ini;
        ini.parse(QStringLiteral("[MailDB]\r\n") + QString::fromLatin1(line));
        EXPECT_EQ(LockTimeoutSetting(ini), seconds) << line;
    }
}
