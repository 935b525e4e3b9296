// The archive intake against real stores: the corpus stored with the same
// rows as quillbox-cli import gives, a second run all duplicates, repeats
// within a run caught, refusals in import's words, reports in input order.
#include "../store/StoreTestSupport.h"
#include "archive/ArchiveIntake.h"
#include "message/MailReader.h"
#include "store/StoredMessages.h"

#include <QDirIterator>
#include <QFile>
#include <QSqlQuery>

namespace {
QStringList CorpusMessages()
{
    return CorpusEmlFiles();
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TStoreAttachmentParams ParamsOf(TStoreFixture& fx)
{
    return {fx.fields, QStringLiteral("SYSDBA"), QString(), TStoreLogin{}};
}

struct TRunLog {
    QStringList names, words;
    QMap<QString, QString> reasons;
    TArchiveIntake::Reporter reporter()
    {
        return [this](const TArchiveIntake::TResult& r) {
            names << r.name;
            words << OutcomeWord(r.outcome);
            if (!r.reason.isEmpty()) reasons[r.name] = r.reason;
        };
    }
};

// Every index column registration fills from the message, one line a row.
QStringList IndexRows(const QString& host, const QString& path)
{
    TSecondClient client(host, path);
    QSqlQuery q(client.store->connection());
    EXPECT_TRUE(q.exec("select Message_ID, Message_Date, Account_Key, Sender_Name, Sender_Address, Recieve_Name,"
                       " Recieve_Address, Message_Subject, Message_dtype, Message_ftype, MailBody from Message_IdxTbl"));
    QStringList rows;
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < 11; ++i) cols << q.value(i).toString();
        rows << cols.join(u'\x1f');
    }
    rows.sort();
    return rows;
}

QByteArray Message(const QByteArray& id, const QByteArray& date, const QByteArray& body)
{
    QByteArray m = "From: a@example.org\r\nTo: b@example.org\r\nSubject: s\r\n";
    if (!id.isEmpty()) m += "Message-ID: " + id + "\r\n";
    if (!date.isEmpty()) m += "Date: " + date + "\r\n";
    return m + "\r\n" + body + "\r\n";
}
} // namespace

class ArchiveIntakeTest : public StoreModeTest {};

TEST_P(ArchiveIntakeTest, StoresTheCorpusAsImportDoesAndASecondRunFindsOnlyDuplicates)
{
    const QStringList files = CorpusMessages();
    ASSERT_GT(files.size(), 20);
    TRunLog first;
    {
        TArchiveIntake intake(*fx->store, ParamsOf(*fx), fx->dialogs, fx->work.path(), first.reporter());
        EXPECT_TRUE(intake.keysError().isEmpty()) << intake.keysError().toStdString();
        for (const QString& f : files) intake.add(f, ReadAll(f));
        QString error;
        EXPECT_TRUE(intake.finish(&error)) << error.toStdString();
        EXPECT_EQ(intake.inserted() + intake.duplicates() + intake.refused(), files.size());
        EXPECT_GT(intake.inserted(), 20);
    }
    EXPECT_EQ(first.names, files);

    // quillbox-cli import of the same files into a store of its own.
    QTemporaryDir cliWork;
    const QString cliDb = FreshDatabasePath(fx->mode, cliWork.path());
    QStringList dbArgs{"--db", cliDb};
    if (!fx->host.isEmpty()) dbArgs << "--host" << fx->host;
    ASSERT_EQ(Cli(cliWork.path(), QStringList{"init"} + dbArgs).exitCode, 0);
    const TRun imported = Cli(cliWork.path(), QStringList{"import", "--json"} + dbArgs + files);
    const QStringList ours = IndexRows(fx->host, fx->path);
    const QStringList theirs = IndexRows(fx->host, cliDb);
    ASSERT_EQ(ours.size(), theirs.size());
    // A key the corpus holds twice keeps its first message here and its
    // last there (import overwrites): those rows agree on the key only.
    QMap<QString, int> idCount;
    for (const QString& f : files) {
        THeaderRecord h;
        if (ReadKeyFieldsOf(ReadAll(f), &h)) ++idCount[h.MessageId.trimmed()];
    }
    for (int i = 0; i < ours.size(); ++i) {
        const QString id = ours.at(i).section(u'\x1f', 0, 0);
        EXPECT_EQ(ours.at(i).section(u'\x1f', 0, 1).toStdString(), theirs.at(i).section(u'\x1f', 0, 1).toStdString());
        if (idCount.value(id.trimmed()) > 1) continue;
        EXPECT_EQ(ours.at(i).toStdString(), theirs.at(i).toStdString());
    }
    EXPECT_EQ(ours.size(), first.words.count("inserted"));
    // The same refusals in the same words (import has no duplicates: it
    // updates, so its reasons are compared only for refused files).
    for (auto it = first.reasons.cbegin(); it != first.reasons.cend(); ++it)
        EXPECT_TRUE(imported.out.contains(QString(it.value()).replace(u'\\', QLatin1String("\\\\"))))
            << it.key().toStdString() << ": " << it.value().toStdString();

    // Every stored file holds the bytes it was given.
    for (int i = 0; i < files.size(); ++i) {
        if (first.words.at(i) != "inserted") continue;
        THeaderRecord h;
        ASSERT_TRUE(ReadKeyFieldsOf(ReadAll(files.at(i)), &h));
        TStoredFile stored;
        QString error;
        ASSERT_EQ(ReadStoredFile(*fx->store, CutToColumn(h.MessageId, 256), ConvertMessageDate(h.MessageDate), &stored, &error),
                  TFetchResult::Ok) << error.toStdString();
        EXPECT_EQ(stored.bytes, ReadAll(files.at(i))) << files.at(i).toStdString();
    }

    const int rowsBefore = fx->scalar("select count(*) from Message_DatTBL").toInt();
    TRunLog second;
    {
        TArchiveIntake intake(*fx->store, ParamsOf(*fx), fx->dialogs, fx->work.path(), second.reporter());
        for (const QString& f : files) intake.add(f, ReadAll(f));
        EXPECT_TRUE(intake.finish());
        EXPECT_EQ(intake.inserted() + intake.updated(), 0);
    }
    EXPECT_EQ(second.names, files);
    for (int i = 0; i < files.size(); ++i) {
        // What was stored or met twice is a duplicate now; a refusal stays one.
        const QString want = first.words.at(i) == "refused" ? "refused" : "duplicate";
        EXPECT_EQ(second.words.at(i), want) << files.at(i).toStdString();
    }
    EXPECT_EQ(fx->scalar("select count(*) from Message_DatTBL").toInt(), rowsBefore);
    // The scratch copies went with their reports.
    EXPECT_TRUE(QDir(fx->work.path() + "/mail_dat").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_P(ArchiveIntakeTest, RepeatsWithinARunAreDuplicatesAndRefusalsKeepTheirPlace)
{
    TRunLog log;
    {
        TArchiveIntake intake(*fx->store, ParamsOf(*fx), fx->dialogs, fx->work.path(), log.reporter());
        const QByteArray date = "Tue, 02 Jan 2024 10:00:00 +0900";
        intake.add("a", Message("<a@x>", date, "first"));
        intake.add("no-id", Message("", date, "x"));
        // The same id and date with another body: the store's key says same message.
        intake.add("a-again", Message("<a@x>", date, "second"));
        // Trailing blanks are not part of the key for the engine either.
        intake.add("a-blank", Message("<a@x>  ", date, "third"));
        intake.add("a-later", Message("<a@x>", "Tue, 02 Jan 2024 10:00:01 +0900", "other date"));
        intake.add("no-date", Message("<d@x>", "", "x"));
        intake.add("no-id-again", Message("", date, "x"));
        EXPECT_TRUE(intake.finish());
        EXPECT_EQ(intake.duplicates(), 2);
        EXPECT_EQ(intake.refused(), 3);
    }
    EXPECT_EQ(log.names, (QStringList{"a", "no-id", "a-again", "a-blank", "a-later", "no-date", "no-id-again"}));
    EXPECT_EQ(log.words, (QStringList{"inserted", "refused", "duplicate", "duplicate", "inserted", "refused", "refused"}));
    EXPECT_EQ(log.reasons["no-id"], "このメールデータはDB更新できません");
    EXPECT_EQ(log.reasons["no-date"], kNoDateText);
    EXPECT_EQ(fx->scalar("select count(*) from Message_IdxTbl").toInt(), 2);
    EXPECT_TRUE(fx->scalar("select MailBody from Message_IdxTbl where Message_Date = '2024-01-02 10:00:00'")
                    .toString().contains("first"));
}

QB_INSTANTIATE_MODES(ArchiveIntakeTest);
