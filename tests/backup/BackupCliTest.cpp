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

namespace {
QString Touch(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct TCliFolders {
    QTemporaryDir dir;
    QString work = dir.filePath("work"), src = dir.filePath("src"), dest = dir.filePath("dest");
    TCliFolders()
    {
        for (const QString& f : {work, src, dest}) QDir().mkpath(f);
    }
};
} // namespace

TEST(BackupCli, NamesEachFileAndSaysWhatHappened)
{
    EnsureCoreApplication();
    TCliFolders f;
    const QString mail = Touch(f.src + "/mail.fdb", "mail");
    const QString data = Touch(f.src + "/DATA", "data");
    const QString tagged = Touch(f.src + "/【完了】_old.fdb", "old");
    const TRun r = Cli(f.work, {"backup", "--dest", f.dest, "--tag", "【完了】", "--header", "--footer", "--date",
                                "20240305", mail, data, tagged});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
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
    const QString mail = Touch(f.src + "/mail.fdb", "new");
    Touch(f.dest + "/mail-20240305.fdb", "old");
    const QStringList common{"--json", "backup", "--dest", f.dest, "--footer", "--date", "20240305", "--delimiter", "hyphen"};

    TRun r = Cli(f.work, common + QStringList{mail});
    EXPECT_EQ(r.exitCode, 0);
    QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 1) << r.out.toStdString();
    EXPECT_EQ(rows[0].toObject()["result"].toString(), "exists");
    EXPECT_EQ(rows[0].toObject()["target"].toString(), f.dest + "/mail-20240305.fdb");
    EXPECT_EQ(Read(f.dest + "/mail-20240305.fdb"), "old");

    r = Cli(f.work, common + QStringList{"--overwrite", f.src + "/gone.fdb", mail});
    EXPECT_EQ(r.exitCode, 1);  // the missing file failed
    rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 2) << r.out.toStdString();
    EXPECT_EQ(rows[0].toObject()["result"].toString(), "missing");
    EXPECT_EQ(rows[1].toObject()["result"].toString(), "copied");
    EXPECT_EQ(rows[1].toObject()["name"].toString(), "mail-20240305.fdb");
    EXPECT_EQ(Read(f.dest + "/mail-20240305.fdb"), "new");

    r = Cli(f.work, {"backup", "--dest", f.dir.filePath("nowhere"), mail});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.startsWith("failed\t" + mail + "\tコピー先のフォルダーがありません")) << r.out.toStdString();
}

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
    EXPECT_TRUE(QDir(f.dest).isEmpty());
}

class BackupCliStoreTest : public StoreModeTest {};

TEST_P(BackupCliStoreTest, StoreFileIsCopiedIntoADatabaseThatOpens)
{
    // quillbox-cli attaches on its own: the test lets go of the store first
    // (an embedded store is only ever open in one process).
    fx->store->close();
    TCliFolders f;
    QStringList args{"backup", "--dest", f.dest, "--tag", "【保護】", "--header", "--db", fx->path};
    if (!fx->host.isEmpty()) args << "--host" << fx->host;
    const TRun r = Cli(f.work, args << fx->path);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    const QString copyPath = f.dest + "/【保護】_" + QFileInfo(fx->path).fileName();
    ASSERT_TRUE(QFileInfo::exists(copyPath)) << r.out.toStdString();

    TSettingsFields fields;
    fields.Ldb_Path1 = copyPath;
    fields.Ldb_Host1.clear();
    TPlainStoreHost host;
    TScriptedDialogs dialogs;
    TDm_Ldb copy(fields, host, dialogs);
    copy.SetConnectionTarget();
    ASSERT_NO_THROW(copy.open());
    QSqlQuery q(copy.connection());
    ASSERT_TRUE(q.exec("select MON$BACKUP_STATE from MON$DATABASE") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    q.finish();
    copy.close();
}

QB_INSTANTIATE_MODES(BackupCliStoreTest);
