// The store's own database copied while messages are being registered: the
// copy is taken inside Firebird's backup lock and opens as a database of its
// own, whole and valid. In both modes (a server on this machine holds its
// files where the browser sees them).
#include "backup/BackupRun.h"
#include "backup/StoreBackupLock.h"
#include "../store/StoreTestSupport.h"
#include "store/Registration.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>
#include <sys/stat.h>

namespace {

TRegistrationInput Input(const QString& file, int n)
{
    TRegistrationInput in;
    in.header.MessageId = QStringLiteral("<live-%1@example.org>").arg(n);
    in.header.MessageDate = QStringLiteral("2024/03/05 10:%1:%2").arg(n / 60 % 60, 2, 10, QLatin1Char('0')).arg(n % 60, 2, 10, QLatin1Char('0'));
    in.header.MessageSubject = QStringLiteral("message %1").arg(n);
    in.header.SenderAddress = QStringLiteral("sender@example.org");
    in.MDatType = 1;
    in.bodyText = QStringLiteral("body %1").arg(n);
    in.awk_MessageFile = file;
    in.MessageFile = file;
    return in;
}

int Count(TDm_Ldb& store, const QString& table)
{
    QSqlQuery q(store.connection());
    if (!q.exec(QStringLiteral("select count(*) from ") + table) || !q.next()) return -1;
    return q.value(0).toInt();
}

// Registers messages one after another on an attachment of its own until
// told to stop, as a second user of the store would.
class TWriter : public QThread {
public:
    TWriter(QString host, QString path, QString file) : FHost(std::move(host)), FPath(std::move(path)), FFile(std::move(file)) {}
    QAtomicInt stop{0};
    QAtomicInt written{0};
    QString failure;

protected:
    void run() override
    {
        TSettingsFields fields;
        fields.Ldb_Host1 = FHost;
        fields.Ldb_Path1 = FPath;
        TPlainStoreHost host;
        TScriptedDialogs dialogs;
        TDm_Ldb store(fields, host, dialogs);
        store.SetConnectionTarget();
        for (int n = 1000; !stop.loadRelaxed(); ++n) {
            const TRegisterOutcome r = RegisterMessage(store, Input(FFile, n));
            if (!r.ok()) {
                failure = r.message;
                return;
            }
            written.fetchAndAddRelaxed(1);
        }
        store.close();
    }

private:
    QString FHost, FPath, FFile;
};

} // namespace

class LiveStoreBackupTest : public StoreModeTest {};

TEST_P(LiveStoreBackupTest, CopyTakenDuringRegistrationOpens)
{
    const QString file = fx->writeFile("message.eml", QByteArray("Subject: x\r\n\r\n") + QByteArray(64 * 1024, 'm'));
    TStoreBackupLock live(*fx->store);
    ASSERT_TRUE(live.holds(fx->path));
    EXPECT_FALSE(live.holds(file));

    // The window's own registration holds a transaction open meanwhile.
    TRegistrationBatch batch(*fx->store);
    for (int n = 0; n < 5; ++n) ASSERT_TRUE(batch.add(Input(file, n)).ok());

    TWriter writer(fx->host, fx->path, file);
    writer.start();
    while (writer.written.loadRelaxed() < 20 && writer.isRunning()) QThread::msleep(5);

    const QString dest = fx->work.filePath("backup");
    QDir().mkpath(dest);
    const TBackupNaming naming{QStringLiteral("【完了】"), QStringLiteral("_"), true, false, QDate(2024, 3, 5)};
    const TBackupResult r = BackupFile(fx->path, QFileInfo(fx->path).fileName(), dest, naming, nullptr, &live);
    const int writtenAtCopy = writer.written.loadRelaxed();
    QThread::msleep(100);  // the writer goes on after the lock has ended
    writer.stop.storeRelaxed(1);
    writer.wait();
    ASSERT_TRUE(writer.failure.isEmpty()) << writer.failure.toStdString();
    ASSERT_EQ(r.outcome, TBackupOutcome::Copied) << r.reason.toStdString();

    QString error;
    ASSERT_TRUE(batch.commit(&error)) << error.toStdString();
    const int total = writer.written.loadRelaxed() + 5;
    EXPECT_EQ(Count(*fx->store, "Message_IdxTbl"), total);
    EXPECT_GT(writer.written.loadRelaxed(), writtenAtCopy);

    // The store itself is out of the backup state again.
    QSqlQuery state(fx->store->connection());
    ASSERT_TRUE(state.exec("select MON$BACKUP_STATE from MON$DATABASE") && state.next());
    EXPECT_EQ(state.value(0).toInt(), 0);

    // The copy opens on its own, holds both rows of every message it has
    // (none of the uncommitted batch), and passes Firebird's validation.
    TSettingsFields fields;
    fields.Ldb_Host1.clear();
    fields.Ldb_Path1 = r.target;
    TPlainStoreHost host;
    TScriptedDialogs dialogs;
    TDm_Ldb copy(fields, host, dialogs);
    copy.SetConnectionTarget();
    ASSERT_NO_THROW(copy.open());
    const int copied = Count(copy, "Message_IdxTbl");
    EXPECT_GE(copied, 20);
    EXPECT_LE(copied, writtenAtCopy);
    EXPECT_EQ(Count(copy, "Message_DatTBL"), copied);
    copy.close();

    QProcess gfix;
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    gfix.start("gfix", {"-v", "-full", "-n", r.target});
    ASSERT_TRUE(gfix.waitForFinished(120000));
    EXPECT_EQ(gfix.exitCode(), 0);
    EXPECT_EQ(QString::fromLocal8Bit(gfix.readAll()).trimmed(), "");
    // No temporary file and no delta file stay in the destination.
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden), QStringList{r.newName});
}

// A backup whose target is the open store (a file of the same name copied
// into the store's folder, "yes" to the question) is refused, and so is one
// onto any other database an engine holds open: a rename over an open
// database leaves the engine writing into a file that no longer has a name.
TEST_P(LiveStoreBackupTest, AnOpenDatabaseIsNeverReplaced)
{
    TStoreBackupLock live(*fx->store);
    const QString folder = QFileInfo(fx->path).absolutePath();
    const QString name = QFileInfo(fx->path).fileName();
    QDir().mkpath(fx->work.filePath("elsewhere"));
    const QString impostor = fx->writeFile("elsewhere/" + name, "not a database");
    ASSERT_NE(QFileInfo(impostor).absolutePath(), folder);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(fx->path).constData(), &before), 0);
    const TBackupNaming plain{QString(), QStringLiteral("_"), false, false, QDate(2024, 3, 5)};
    QStringList asked;
    const TOverwriteQuestion yes = [&](const QString& t) {
        asked << t;
        return true;
    };
    TBackupResult r = BackupFile(impostor, name, folder, plain, yes, &live);
    EXPECT_NE(r.outcome, TBackupOutcome::Copied);
    EXPECT_TRUE(r.reason.contains("データベース")) << r.reason.toStdString();
    EXPECT_TRUE(asked.isEmpty());
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(fx->path).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Count(*fx->store, "Message_IdxTbl"), 0);

    // Another store, open in this process but not the live one.
    if (fx->mode == TStoreMode::Embedded) {
        TStoreFixture other(TStoreMode::Embedded);
        ASSERT_TRUE(other.ready()) << other.failure().toStdString();
        const QString otherName = QFileInfo(other.path).fileName();
        const QString copy = fx->writeFile("elsewhere/" + otherName, "not a database either");
        r = BackupFile(copy, otherName, QFileInfo(other.path).absolutePath(), plain, yes, &live);
        EXPECT_NE(r.outcome, TBackupOutcome::Copied);
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_EQ(Count(*other.store, "Message_IdxTbl"), 0);
    }
}

// A store in the backup state because a backup of ours is running is left
// so: a second backup is refused and says why, and the first one's lock and
// copy are untouched. Only a state nobody holds is ended.
TEST_P(LiveStoreBackupTest, ARunningBackupIsNeverEnded)
{
    TStoreBackupLock first(*fx->store), second(*fx->store);
    first.prepare();
    second.prepare();
    QString reason, note;
    ASSERT_TRUE(first.beginBackup(&reason, &note)) << reason.toStdString();
    EXPECT_TRUE(note.isEmpty());
    EXPECT_FALSE(second.beginBackup(&reason, &note));
    EXPECT_TRUE(reason.contains("別のバックアップが実行中です")) << reason.toStdString();
    EXPECT_TRUE(note.isEmpty());
    QSqlQuery q(fx->store->connection());
    ASSERT_TRUE(q.exec("select MON$BACKUP_STATE from MON$DATABASE") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    q.finish();
    ASSERT_TRUE(first.endBackup(&reason)) << reason.toStdString();
    ASSERT_TRUE(q.exec("select MON$BACKUP_STATE from MON$DATABASE") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

TEST_P(LiveStoreBackupTest, OtherFilesAreNotLocked)
{
    TStoreBackupLock live(*fx->store);
    const QString other = fx->writeFile("other.fdb", "not the store");
    EXPECT_FALSE(live.holds(other));
    EXPECT_FALSE(live.holds(fx->work.filePath("missing.fdb")));
}

QB_INSTANTIATE_MODES(LiveStoreBackupTest);

TEST(StoreBackupLock, ThisMachine)
{
    EXPECT_TRUE(IsThisMachine("127.0.0.1"));
    EXPECT_TRUE(IsThisMachine("::1"));
    EXPECT_TRUE(IsThisMachine(QSysInfo::machineHostName()));
    EXPECT_FALSE(IsThisMachine("db.example.lan"));
}
