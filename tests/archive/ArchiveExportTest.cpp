// Taking the store out again: export --mbox then import --mbox into a new
// store gives back every stored byte; a search narrows what is written;
// the folder form names files by the export name rule and overwrites none.
#include "../store/StoreTestSupport.h"
#include "archive/ArchiveIntake.h"
#include "archive/MboxReader.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>

namespace {
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every stored file by its key.
QMap<QString, QByteArray> StoredFiles(QSqlDatabase db)
{
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec("select Message_ID, Message_Date, MailDat from Message_DatTBL"));
    QMap<QString, QByteArray> out;
    while (q.next()) out[q.value(0).toString() + u'|' + q.value(1).toDateTime().toString(Qt::ISODate)] = q.value(2).toByteArray();
    return out;
}

QJsonArray Rows(const TRun& r)
{
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8()).array();
}

class ArchiveExportTest : public StoreModeTest {
protected:
    // The whole corpus through the intake, then the store let go of so
    // that quillbox-cli can open it.
    void fillWithCorpus()
    {
        TArchiveIntake intake(*fx->store, {fx->fields, QStringLiteral("SYSDBA"), QString(), TStoreLogin{}}, fx->dialogs,
                              fx->work.path(), {});
        for (const QString& f : CorpusEmlFiles()) intake.add(f, ReadAll(f));
        ASSERT_TRUE(intake.finish());
        ASSERT_GT(intake.inserted(), 100);
    }
    QStringList dbArgs(const QString& path) const
    {
        QStringList a{"--db", path};
        if (!fx->host.isEmpty()) a << "--host" << fx->host;
        return a;
    }
};
} // namespace

TEST_P(ArchiveExportTest, MboxRoundTripGivesBackEveryStoredByte)
{
    fillWithCorpus();
    const QMap<QString, QByteArray> before = StoredFiles(fx->store->connection());
    fx->store->close();
    const QString mbox = fx->work.filePath("out/all.mbox");
    QDir().mkpath(fx->work.filePath("out"));
    const QJsonArray exported = Rows(Cli(fx->work.path(), QStringList{"export", "--json", "--mbox", mbox} + dbArgs(fx->path)));
    EXPECT_EQ(exported.size(), before.size());
    // Written as mboxrd: every message's own "From " lines are quoted.
    const QByteArray file = ReadAll(mbox);
    EXPECT_EQ(file.count("\nFrom ") + (file.startsWith("From ") ? 1 : 0), before.size());

    const QString copy = FreshDatabasePath(fx->mode, fx->work.path());
    ASSERT_EQ(Cli(fx->work.path(), QStringList{"init"} + dbArgs(copy)).exitCode, 0);
    const QJsonArray imported = Rows(Cli(fx->work.path(), QStringList{"import", "--json", "--mbox", mbox} + dbArgs(copy)));
    for (const QJsonValue& v : imported) EXPECT_EQ(v["result"].toString(), "inserted") << v["file"].toString().toStdString();
    TSecondClient other(fx->host, copy);
    const QMap<QString, QByteArray> after = StoredFiles(other.store->connection());
    for (const QString& k : before.keys())
        if (!after.contains(k)) ADD_FAILURE() << "lost " << k.toStdString();
    for (const QString& k : after.keys())
        if (!before.contains(k)) ADD_FAILURE() << "new " << k.toStdString();
    ASSERT_EQ(after.size(), before.size());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_TRUE(after.value(it.key()) == it.value()) << it.key().toStdString();
}

TEST_P(ArchiveExportTest, SearchOptionsNarrowTheExportAndTheFolderFormNamesByTheRule)
{
    const QByteArray a = "From: x@example.org\r\nSubject: Invoice\r\nMessage-ID: <a@x>\r\nDate: Tue, 02 Jan 2024 10:00:00 +0900\r\n\r\nFrom here on\r\n";
    const QByteArray b = "From: x@example.org\r\nSubject: Invoice\r\nMessage-ID: <b@x>\r\nDate: Tue, 02 Jan 2024 10:00:30 +0900\r\n\r\nsecond\r\n";
    const QByteArray c = "From: y@example.org\r\nSubject: Lunch\r\nMessage-ID: <c@x>\r\nDate: Wed, 03 Jan 2024 12:00:00 +0900\r\n\r\nthird\r\n";
    {
        TArchiveIntake intake(*fx->store, {fx->fields, QStringLiteral("SYSDBA"), QString(), TStoreLogin{}}, fx->dialogs,
                              fx->work.path(), {});
        intake.add("a", a);
        intake.add("b", b);
        intake.add("c", c);
        ASSERT_TRUE(intake.finish());
    }
    fx->store->close();
    const QString mbox = fx->work.filePath("invoices.mbox");
    const QJsonArray rows = Rows(Cli(fx->work.path(), QStringList{"export", "--json", "--mbox", mbox, "--subject", "Inv*"} + dbArgs(fx->path)));
    EXPECT_EQ(rows.size(), 2);
    // Newest first, the body's "From " line quoted, the sender on the "From " line.
    EXPECT_EQ(ReadAll(mbox).toStdString(),
              ("From x@example.org Tue Jan  2 10:00:30 2024\n" + b + "\n" + "From x@example.org Tue Jan  2 10:00:00 2024\n" +
               QuoteFromLines(a) + "\n").toStdString());

    // Both invoices are named "Invoice_202401021000.eml" by the rule: the
    // second gets a number rather than replacing the first.
    const QString dir = fx->work.filePath("eml");
    const QJsonArray files = Rows(Cli(fx->work.path(), QStringList{"export", "--json", "--out-dir", dir} + dbArgs(fx->path)));
    EXPECT_EQ(files.size(), 3);
    QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names, (QStringList{"Invoice_202401021000.eml", "Invoice_202401021000_2.eml", "Lunch_202401031200.eml"}));
    EXPECT_EQ(ReadAll(dir + "/Lunch_202401031200.eml"), c);
    EXPECT_EQ(ReadAll(dir + "/Invoice_202401021000.eml") + ReadAll(dir + "/Invoice_202401021000_2.eml"), b + a);

    const TRun bad = Cli(fx->work.path(), QStringList{"export", "--mbox", mbox, "--out-dir", dir} + dbArgs(fx->path));
    EXPECT_EQ(bad.exitCode, 2);
}

QB_INSTANTIATE_MODES(ArchiveExportTest);
