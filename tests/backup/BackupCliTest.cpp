// quillbox-cli backup: the same naming and copy as the window, one line (or
// JSON row) per file, a non-zero exit when a file failed, and the store's own
// file copied under Firebird's backup lock into a database that opens.
#include "../store/StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QSqlQuery>
#include <QThread>
#include <csignal>

namespace {
// Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void function. The path
// comes back so that a call can stand inside an argument list, and the bytes are on disk by then,
// since the QFile closes on return.
QString Touch(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// A file that can't be opened reads as "<missing>", so a comparison tells it from a file that is
// there but empty.
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// `dir` must stay the first member: the three paths are initialised from it in declaration order.
// The whole tree goes when the struct is destroyed.
struct TCliFolders {
    QTemporaryDir dir;
    QString work = dir.filePath("work"), src = dir.filePath("src"), dest = dir.filePath("dest");
    TCliFolders()
    {
        for (const QString& f : {work, src, dest}) QDir().mkpath(f);
    }
};
} // namespace

// With "_" between the parts, mail.fdb becomes tag + "_" + "mail" + "_" + "20240305" + ".fdb".
// DATA has no extension, so its date simply ends the name.
TEST(BackupCli, NamesEachFileAndSaysWhatHappened)
{
    EnsureCoreApplication();
    TCliFolders f;
    const QString mail = Touch(f.src + "/mail.fdb", "mail");
    const QString data = Touch(f.src + "/DATA", "data");
    // This name already begins with the tag given below, so it is passed over instead of getting a
    // second one.
    const QString tagged = Touch(f.src + "/【完了】_old.fdb", "old");
    const TRun r = Cli(f.work, {"backup", "--dest", f.dest, "--tag", "【完了】", "--header", "--footer", "--date",
                                "20240305", mail, data, tagged});
    // A skipped file is not a failure: the exit code stays 0 with one in the run.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Each row is the result, the source path, then the new name or the reason, parted by tabs.
    // SkipEmptyParts drops the empty piece after the last newline.
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts),
              (QStringList{"copied\t" + mail + "\t【完了】_mail_20240305.fdb",
                           "copied\t" + data + "\t【完了】_DATA_20240305",
                           "skipped\t" + tagged + "\t識別文字で始まる名前です"}));
    EXPECT_EQ(Read(f.dest + "/【完了】_mail_20240305.fdb"), "mail");
    EXPECT_EQ(Read(f.dest + "/【完了】_DATA_20240305"), "data");
}

TEST(BackupCli, ExistingTargetsAndFailuresInJson)
{
    EnsureCoreApplication();
    TCliFolders f;
    // Source and target hold different bytes, so reading the target tells whether it was replaced.
    const QString mail = Touch(f.src + "/mail.fdb", "new");
    Touch(f.dest + "/mail-20240305.fdb", "old");
    // --json belongs to the program and goes before the word backup; the other options belong to
    // the command. The hyphen delimiter is what makes the new name mail-20240305.fdb, the file
    // already in place.
    const QStringList common{"--json", "backup", "--dest", f.dest, "--footer", "--date", "20240305", "--delimiter", "hyphen"};

    // Not copied because the target exists: a nightly script must notice.
    TRun r = Cli(f.work, common + QStringList{mail});
    EXPECT_EQ(r.exitCode, 1);
    QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 1) << r.out.toStdString();
    EXPECT_EQ(rows[0].toObject()["result"].toString(), "exists");
    EXPECT_EQ(rows[0].toObject()["target"].toString(), f.dest + "/mail-20240305.fdb");
    EXPECT_EQ(Read(f.dest + "/mail-20240305.fdb"), "old");

    // The missing file comes first on purpose: the run has to go on and copy mail.fdb, while the
    // exit code still reports the failure.
    r = Cli(f.work, common + QStringList{"--overwrite", f.src + "/gone.fdb", mail});
    EXPECT_EQ(r.exitCode, 1);  // the missing file failed
    rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 2) << r.out.toStdString();
    EXPECT_EQ(rows[0].toObject()["result"].toString(), "missing");
    EXPECT_EQ(rows[1].toObject()["result"].toString(), "copied");
    EXPECT_EQ(rows[1].toObject()["name"].toString(), "mail-20240305.fdb");
    EXPECT_EQ(Read(f.dest + "/mail-20240305.fdb"), "new");

    // The folder "nowhere" is never created, neither here nor by the command. Without --json the
    // reason is the third column of the text row.
    r = Cli(f.work, {"backup", "--dest", f.dir.filePath("nowhere"), mail});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.startsWith("failed\t" + mail + "\tコピー先のフォルダーがありません")) << r.out.toStdString();
}

// With no tag and no date both mail.fdb files would get the same target. Under --overwrite the
// second would silently replace the first, so neither is copied, and the unrelated file between
// them still is.
TEST(BackupCli, NamesThatCollideInOneRunAreRefused)
{
    EnsureCoreApplication();
    TCliFolders f;
    QDir().mkpath(f.src + "/a");
    QDir().mkpath(f.src + "/b");
    const QString first = Touch(f.src + "/a/mail.fdb", "first");
    const QString second = Touch(f.src + "/b/mail.fdb", "second");
    const QString other = Touch(f.src + "/a/other.fdb", "other");
    const TRun r = Cli(f.work, {"--json", "backup", "--dest", f.dest, "--overwrite", first, other, second});
    EXPECT_EQ(r.exitCode, 1);
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 3) << r.out.toStdString();
    // Rows keep the order of the command line, so 0 and 2 are the two colliding files. Each reason
    // has to name the file they collide on.
    for (int i : {0, 2}) {
        EXPECT_NE(rows[i].toObject()["result"].toString(), "copied");
        EXPECT_TRUE(rows[i].toObject()["reason"].toString().contains("mail.fdb")) << r.out.toStdString();
    }
    EXPECT_EQ(rows[1].toObject()["result"].toString(), "copied");
    // Hidden files are listed too, so a left-over temporary file would fail this as well.
    EXPECT_EQ(QDir(f.dest).entryList(QDir::Files | QDir::Hidden), QStringList{"other.fdb"});
}

// In order: no destination, no files, a date without --footer, a date of seven digits, a month 13,
// and a delimiter that is not known. Exit code 2 tells a wrong command line from a run in which a
// file failed, which gives 1.
TEST(BackupCli, WrongCommandLines)
{
    EnsureCoreApplication();
    TCliFolders f;
    const QString mail = Touch(f.src + "/mail.fdb", "x");
    for (const QStringList& args :
         {QStringList{"backup", mail}, QStringList{"backup", "--dest", f.dest},
          QStringList{"backup", "--dest", f.dest, "--date", "20240305", mail},
          QStringList{"backup", "--dest", f.dest, "--footer", "--date", "2024035", mail},
          QStringList{"backup", "--dest", f.dest, "--footer", "--date", "20241305", mail},
          QStringList{"backup", "--dest", f.dest, "--delimiter", "tab", mail}}) {
        const TRun r = Cli(f.work, args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("usage: quillbox-cli backup")) << r.err.toStdString();
    }
    // All the command lines are refused before anything is written, even those that name a good
    // source and destination.
    EXPECT_TRUE(QDir(f.dest).isEmpty());
}

// Gives these tests a suite name of their own; the store in `fx` comes from the base class, once
// per mode.
class BackupCliStoreTest : public StoreModeTest {};

TEST_P(BackupCliStoreTest, StoreFileIsCopiedIntoADatabaseThatOpens)
{
    // quillbox-cli attaches on its own: the test lets go of the store first
    // (an embedded store is only ever open in one process).
    fx->store->close();
    TCliFolders f;
    // The store's path is passed twice: here after --db, and below as the file to copy.
    QStringList args{"backup", "--dest", f.dest, "--tag", "【保護】", "--header", "--db", fx->path};
    if (!fx->host.isEmpty()) args << "--host" << fx->host;
    const TRun r = Cli(f.work, args << fx->path);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    const QString copyPath = f.dest + "/【保護】_" + QFileInfo(fx->path).fileName();
    ASSERT_TRUE(QFileInfo::exists(copyPath)) << r.out.toStdString();

    TSettingsFields fields;
    // The copy is opened by its path with no host in both modes, so it has to work as a database
    // apart from the server.
    fields.Ldb_Path1 = copyPath;
    fields.Ldb_Host1.clear();
    TPlainStoreHost host;
    TScriptedDialogs dialogs;
    TDm_Ldb copy(fields, host, dialogs);
    copy.SetConnectionTarget();
    ASSERT_NO_THROW(copy.open());
    QSqlQuery q(copy.connection());
    // Firebird reports 0 for the normal state and 1 while the main file is frozen for a backup. A
    // file copied under the lock carries the frozen state with it, so 0 here shows that the copy
    // was fixed up.
    ASSERT_TRUE(q.exec("select MON$BACKUP_STATE from MON$DATABASE") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    // Releases the statement before its connection is closed.
    q.finish();
    copy.close();
}

namespace {
// Gives -1 when the query fails, which can't be mistaken for a real state. It attaches the store
// again, so callers close it afterwards, before the next command runs.
int BackupState(TDm_Ldb& store)
{
    QSqlQuery q(store.connection());
    if (!q.exec("select MON$BACKUP_STATE from MON$DATABASE") || !q.next()) return -1;
    return q.value(0).toInt();
}

// Whether a process has a file of folder open.
bool HasFileOpenIn(qint64 pid, const QString& folder)
{
    // Linux lists a process's open files as links in this folder. QDir::System is needed to see
    // links whose target is no existing path, as with a file that has no name yet. A process that
    // is gone gives an empty list, hence false.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds + "/" + fd).startsWith(folder + "/")) return true;
    return false;
}
} // namespace

// A backup killed while it copies the store inside Firebird's backup lock
// leaves the store in that state: the next backup ends it (there is no
// other backup of ours), says so, and copies a store that validates. Nothing
// of the killed copy stays in the destination.
TEST_P(BackupCliStoreTest, AKilledBackupIsMendedByTheNextRun)
{
    // Large enough that the copy takes a while.
    ASSERT_TRUE(fx->exec("create table PAD (B blob sub_type binary)"));
    // 3000 rows of 32000 bytes make about 96 MB, which gives the polling loop below time to catch
    // the copy under way.
    ASSERT_TRUE(fx->exec("execute block as declare i int = 0; begin while (i < 3000) do begin "
                         "insert into PAD values (lpad(cast('' as varchar(1) character set octets), 32000, "
                         "cast(uuid_to_char(gen_uuid()) as varchar(36) character set octets))); i = i + 1; end end"));
    fx->store->close();
    TCliFolders f;
    QStringList db{"--db", fx->path};
    if (!fx->host.isEmpty()) db << "--host" << fx->host;

    QProcess p;
    p.setProcessEnvironment(CliEnvironment());
    p.start(QStringLiteral(QUILLBOX_BIN_DIR "/quillbox-cli"),
            QStringList{"--workdir", f.work, "backup", "--dest", f.dest} + db + QStringList{fx->path});
    ASSERT_TRUE(p.waitForStarted());
    bool killed = false;
    // waitForFinished(0) only polls. The loop ends on a delivered kill or when the command
    // finishes by itself; then `killed` stays false and the test fails instead of passing without
    // having tested anything.
    while (!killed && !p.waitForFinished(0)) {
        // SIGKILL can't be caught, so the command gets no chance to end the lock or tidy up.
        if (HasFileOpenIn(p.processId(), f.dest)) killed = ::kill(static_cast<pid_t>(p.processId()), SIGKILL) == 0;
    }
    ASSERT_TRUE(killed) << "the backup ended before its copy could be killed: " << p.readAll().toStdString();
    p.waitForFinished();
    EXPECT_EQ(BackupState(*fx->store), 1);  // stalled: the kill left the lock
    fx->store->close();

    // Run without --overwrite: had the killed copy left a file under the target's name, this would
    // report "exists" and not "copied".
    const TRun r = Cli(f.work, QStringList{"--json", "backup", "--dest", f.dest} + db + QStringList{fx->path});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 1) << r.out.toStdString();
    EXPECT_EQ(rows[0].toObject()["result"].toString(), "copied");
    EXPECT_TRUE(rows[0].toObject()["note"].toString().contains("バックアップ状態")) << r.out.toStdString();
    const QString name = QFileInfo(fx->path).fileName();
    EXPECT_EQ(QDir(f.dest).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{name});

    EXPECT_EQ(BackupState(*fx->store), 0);
    fx->store->close();
    // The store is checked through its own host, the copy as a local file without one.
    EXPECT_EQ(StoreValidationErrors(fx->host, fx->path), "");
    EXPECT_EQ(StoreValidationErrors(QString(), f.dest + "/" + name), "");
    // The next run finds the store as it should be and says nothing.
    const TRun again = Cli(f.work, QStringList{"--json", "backup", "--overwrite", "--dest", f.dest} + db + QStringList{fx->path});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_FALSE(again.out.contains("バックアップ状態")) << again.out.toStdString();

    // Killed while the copy is fixed up, which needs it under a (hidden)
    // name: the next run into the folder removes what is left.
    QProcess fixing;
    fixing.setProcessEnvironment(CliEnvironment());
    // The tag gives this copy a new name, so the copy made above doesn't stop it as an existing
    // target.
    fixing.start(QStringLiteral(QUILLBOX_BIN_DIR "/quillbox-cli"),
                 QStringList{"--workdir", f.work, "backup", "--dest", f.dest, "--tag", "fixup", "--header"} + db +
                     QStringList{fx->path});
    ASSERT_TRUE(fixing.waitForStarted());
    killed = false;
    while (!killed && !fixing.waitForFinished(0)) {
        if (!QDir(f.dest).entryList({".quillbox-*"}, QDir::Files | QDir::Hidden).isEmpty())
            killed = ::kill(static_cast<pid_t>(fixing.processId()), SIGKILL) == 0;
    }
    ASSERT_TRUE(killed) << "the backup ended before its fix-up could be killed";
    fixing.waitForFinished();
    QThread::msleep(500);  // nbackup, its child, ends on its own
    // Makes sure there is something to remove, or the clean-up checked below would prove nothing.
    ASSERT_EQ(QDir(f.dest).entryList({".quillbox-*"}, QDir::Files | QDir::Hidden).size(), 1);
    // Neither the store nor --db is named here: clearing left-overs goes with the destination
    // folder, not with the file being copied. The notice goes to the error output and leaves the
    // result rows alone.
    const TRun after = Cli(f.work, {"backup", "--dest", f.dest, Touch(f.src + "/small.txt", "small")});
    EXPECT_EQ(after.exitCode, 0) << after.err.toStdString();
    EXPECT_TRUE(after.err.contains("removed 1 temporary file")) << after.err.toStdString();
    // No file with the "fixup" tag is here, because the kill came before the copy got its final
    // name.
    EXPECT_EQ(QDir(f.dest).entryList(QDir::Files | QDir::Hidden | QDir::System), (QStringList{"small.txt", name}));
    EXPECT_EQ(StoreValidationErrors(fx->host, fx->path), "");
}

QB_INSTANTIATE_MODES(BackupCliStoreTest);
