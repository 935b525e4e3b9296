// Registering a message: insert, overwrite on a stored key, refusals, the
// one-transaction write, index text cut to its columns, every byte kept.
#include "store/Registration.h"
#include "store/RegistrationRun.h"
#include "StoreTestSupport.h"
#include "store/StoredMessages.h"

#include <QSqlQuery>

namespace {

// Builds a message that registration accepts when id, date and bytes are good, so that a test
// changes just the field it is about. Both file paths name the same file, and the default name is
// shared between calls; tests that compare bytes therefore register one message before building
// the next, or pass another name.
TRegistrationInput Input(TStoreFixture& fx, const QString& id, const QString& date, const QByteArray& bytes,
                         const QString& fileName = QStringLiteral("mail.eml"))
{
    TRegistrationInput in;
    in.header.MessageId = id;
    in.header.MessageDate = date;
    in.header.AccountKey = QStringLiteral("account");
    in.header.SenderName = QStringLiteral("Sender");
    in.header.SenderAddress = QStringLiteral("sender@example.org");
    in.header.RecieveName = QStringLiteral("Receiver");
    in.header.RecieveAddress = QStringLiteral("receiver@example.org");
    in.header.MessageSubject = QStringLiteral("Subject");
    in.MDatType = 1;
    in.bodyText = QStringLiteral("line 1\r\nline 2");
    in.awk_MessageFile = fx.writeFile(fileName, bytes);
    in.MessageFile = in.awk_MessageFile;
    return in;
}

int Count(TStoreFixture& fx, const QString& table)
{
    return fx.scalar(QStringLiteral("select count(*) from ") + table).toInt();
}

// Reads the file back by id and converted date, since both together are the key. A failed read is
// recorded by the EXPECT and the caller still gets whatever f holds.
QByteArray StoredBytes(TStoreFixture& fx, const QString& id, const QString& date)
{
    TStoredFile f;
    QString error;
    EXPECT_EQ(ReadStoredFile(*fx.store, id, ConvertMessageDate(date), &f, &error), TFetchResult::Ok) << error.toStdString();
    return f.bytes;
}

} // namespace

class RegistrationTest : public StoreModeTest {};

TEST_P(RegistrationTest, InsertsThenOverwritesTheSameKey)
{
    TRegistrationInput in = Input(*fx, "<a@x>", "2023/04/05 09:07:00", "first file");
    // Differs from the 1 that Input sets, so the later check on Message_dtype can tell a replaced
    // row from one left as it was.
    in.MDatType = 3;
    EXPECT_EQ(RegisterMessage(*fx->store, in).result, TRegisterResult::Inserted);

    // Same id and date, new values and a different file: both rows replaced.
    TRegistrationInput again = Input(*fx, "<a@x>", "2023/04/05 09:07:00", "second, longer file", "other.msg");
    // No file is written under this name, while MessageFile still names other.msg.
    again.awk_MessageFile = fx->work.path() + "/missing.eml";  // falls back to MessageFile
    again.header.MessageSubject = "Changed";
    const TRegisterOutcome r = RegisterMessage(*fx->store, again);
    EXPECT_EQ(r.result, TRegisterResult::Updated) << r.message.toStdString();

    EXPECT_EQ(Count(*fx, "Message_IdxTbl"), 1);
    EXPECT_EQ(Count(*fx, "Message_DatTBL"), 1);
    EXPECT_EQ(fx->scalar("select Message_Subject from Message_IdxTbl").toString(), "Changed");
    EXPECT_EQ(fx->scalar("select Message_dtype from Message_IdxTbl").toString(), "1");
    // The file type follows awk_MessageFile even when the bytes come from MessageFile.
    EXPECT_EQ(fx->scalar("select Message_ftype from Message_IdxTbl").toString(), "1");
    // Name and extension describe the file whose bytes were stored, here other.msg and not
    // missing.eml.
    EXPECT_EQ(fx->scalar("select Message_FileName from Message_DatTBL").toString(), "other.msg");
    EXPECT_EQ(fx->scalar("select Message_FileExt from Message_DatTBL").toString(), ".msg");
    EXPECT_EQ(StoredBytes(*fx, "<a@x>", "2023/04/05 09:07:00"), QByteArray("second, longer file"));
}

TEST_P(RegistrationTest, SameIdOtherDateIsAnotherMessageAndPgpTypeIsKept)
{
    // A date without a time counts as midnight, so this key and the next differ by a single
    // second.
    TRegistrationInput a = Input(*fx, "<same@x>", "2023/04/05", "a");
    a.MDatType = 3;
    ASSERT_TRUE(RegisterMessage(*fx->store, a).ok());
    ASSERT_TRUE(RegisterMessage(*fx->store, Input(*fx, "<same@x>", "2023/04/05 00:00:01", "b")).ok());
    EXPECT_EQ(Count(*fx, "Message_IdxTbl"), 2);
    // Each message shows once in the view. Pairing index and file rows by id alone would give 2 x
    // 2 = 4 here.
    EXPECT_EQ(Count(*fx, "MAIL_VIEW"), 2);
    // The shared id would match both rows, so the date picks out the one registered with type 3.
    EXPECT_EQ(fx->scalar("select Message_dtype from Message_IdxTbl where Message_Date = :d",
                         {{"d", ConvertMessageDate("2023/04/05")}}).toString(), "3");
    // The message was registered as "2023/04/05" and is read with the time written out; both texts
    // convert to the same key.
    EXPECT_EQ(StoredBytes(*fx, "<same@x>", "2023/04/05 00:00:00"), QByteArray("a"));
}

TEST_P(RegistrationTest, RefusalsWriteNothing)
{
    struct Case {
        const char* id;
        const char* date;
        TRegisterResult result;
    };
    // Blank ids and blank dates count as missing. The other dates fail by their separator, by
    // month 13, by 30 February, by hour 24, or by being in the form of a mail header.
    const Case cases[] = {
        {"", "2023/04/05", TRegisterResult::NoMessageId},
        {"   ", "2023/04/05", TRegisterResult::NoMessageId},
        {"<d@x>", "", TRegisterResult::BadDate},
        {"<d@x>", " ", TRegisterResult::BadDate},
        {"<d@x>", "2023-04-05", TRegisterResult::BadDate},
        {"<d@x>", "2023/13/01", TRegisterResult::BadDate},
        {"<d@x>", "2023/02/30 10:00:00", TRegisterResult::BadDate},
        {"<d@x>", "2023/04/05 24:00:00", TRegisterResult::BadDate},
        {"<d@x>", "Wed, 5 Apr 2023 09:07:00 +0900", TRegisterResult::BadDate},
    };
    for (const Case& c : cases) {
        const TRegisterOutcome r = RegisterMessage(*fx->store, Input(*fx, c.id, c.date, "x"));
        EXPECT_EQ(r.result, c.result) << c.id << " / " << c.date;
        if (c.result == TRegisterResult::NoMessageId) {
            EXPECT_EQ(r.message, "このメールデータはDB更新できません");
        }
        // A message without a date is told so by name; a date that does
        // not convert is quoted.
        if (c.result == TRegisterResult::BadDate) {
            // The two blank dates expect the fixed text, and the remaining five expect the message
            // built from the date as given.
            EXPECT_EQ(r.message, QString(c.date).trimmed().isEmpty() ? kNoDateText : DateConversionError(c.date)) << c.date;
        }
    }
    // A file that cannot be read is refused before anything is written.
    TRegistrationInput none = Input(*fx, "<f@x>", "2023/04/05", "x");
    // Both paths have to be missing, as one readable file would be enough for the fallback.
    none.awk_MessageFile = none.MessageFile = fx->work.path() + "/gone.eml";
    EXPECT_EQ(RegisterMessage(*fx->store, none).result, TRegisterResult::FileError);

    // Counted once after all ten attempts, the nine cases and the missing file, so a row left by
    // any of them shows here.
    EXPECT_EQ(Count(*fx, "Message_IdxTbl"), 0);
    EXPECT_EQ(Count(*fx, "Message_DatTBL"), 0);
}

TEST_P(RegistrationTest, FileRowFailureLeavesNeitherRow)
{
    ASSERT_TRUE(fx->exec("CREATE EXCEPTION E_NO_FILES 'file rows refused'"));
    // Refuses inserts and updates alike, so the file row fails whichever statement is used to
    // write it.
    ASSERT_TRUE(fx->exec("CREATE TRIGGER T_NO_FILES FOR Message_DatTBL BEFORE INSERT OR UPDATE AS "
                         "BEGIN EXCEPTION E_NO_FILES; END"));
    const TRegisterOutcome r = RegisterMessage(*fx->store, Input(*fx, "<b@x>", "2023/04/05 10:00:00", "body"));
    EXPECT_EQ(r.result, TRegisterResult::BlobFailed);
    EXPECT_EQ(r.message, "UPdate できませんでした(Message_DatTBL)");
    // The index table accepts rows in this test, so a count of 0 means that the message's index
    // row did not outlive the failure of its file row.
    EXPECT_EQ(Count(*fx, "Message_IdxTbl"), 0);
    EXPECT_EQ(Count(*fx, "Message_DatTBL"), 0);
}

TEST_P(RegistrationTest, BatchStoresOnCommitAndAFailingMessageTakesBackOnlyItsRows)
{
    // File rows of one message are refused; the others in the same batch stay.
    ASSERT_TRUE(fx->exec("CREATE EXCEPTION E_NO_C 'no c'"));
    // The trigger looks at the id, so <c@x> fails inside a batch whose other messages go through.
    ASSERT_TRUE(fx->exec("CREATE TRIGGER T_NO_C FOR Message_DatTBL BEFORE INSERT AS "
                         "BEGIN IF (NEW.Message_ID = '<c@x>') THEN EXCEPTION E_NO_C; END"));
    {
        // The inner block ends this batch before the next one begins; its destructor is what gives
        // up the uncommitted row.
        TRegistrationBatch batch(*fx->store);
        EXPECT_EQ(batch.add(Input(*fx, "<a@x>", "2023/04/05 10:00:00", "a")).result, TRegisterResult::Inserted);
        // Dropped without a commit: nothing stored.
    }
    EXPECT_EQ(Count(*fx, "Message_IdxTbl"), 0);

    TRegistrationBatch batch(*fx->store);
    // Inserted again, not Updated, because the dropped batch left no row with this key.
    EXPECT_EQ(batch.add(Input(*fx, "<a@x>", "2023/04/05 10:00:00", "a")).result, TRegisterResult::Inserted);
    EXPECT_EQ(batch.add(Input(*fx, "<c@x>", "2023/04/05 10:01:00", "c")).result, TRegisterResult::BlobFailed);
    EXPECT_EQ(batch.add(Input(*fx, "", "2023/04/05 10:02:00", "no id")).result, TRegisterResult::NoMessageId);
    // Updated shows two things: the batch sees its own uncommitted row, and the failure of <c@x>
    // in between did not take that row back.
    EXPECT_EQ(batch.add(Input(*fx, "<a@x>", "2023/04/05 10:00:00", "a again")).result, TRegisterResult::Updated);
    // The insert and the update of <a@x> count as two; the failed message and the one without an
    // id add nothing.
    EXPECT_EQ(batch.pending(), 2);
    QString error;
    ASSERT_TRUE(batch.commit(&error)) << error.toStdString();
    // Two pending messages end as one row, since both carry the same key.
    EXPECT_EQ(Count(*fx, "Message_IdxTbl"), 1);
    EXPECT_EQ(Count(*fx, "Message_DatTBL"), 1);
    // The batch goes on after a commit, on fresh statements.
    EXPECT_EQ(batch.add(Input(*fx, "<d@x>", "2023/04/05 10:03:00", "d")).result, TRegisterResult::Inserted);
    ASSERT_TRUE(batch.commit(&error));
    EXPECT_EQ(Count(*fx, "Message_IdxTbl"), 2);
}

TEST_P(RegistrationTest, RunCommitsAfterItsCountOrItsTimeAndReportsOnlyWhatIsCommitted)
{
    // The run reads its time through the lambda below, which captures this variable by reference,
    // so the test moves the clock by assigning to it and never waits.
    qint64 now = 0;
    QStringList reported;
    TRegistrationRun run(
        *fx->store,
        [&](const TRegistrationRun::TResult& r) {
            reported << r.name + QLatin1Char(':') + QString::number(static_cast<int>(r.result));
        },
        [&] { return now; });
    const QString inserted = QString::number(static_cast<int>(TRegisterResult::Inserted));

    run.add("a.eml", Input(*fx, "<a@x>", "2023/04/05 10:00:00", "a"));
    run.refuse("b.eml", "not a file");
    run.add("c.eml", Input(*fx, "<c@x>", "2023/04/05 10:01:00", "c"));
    // One millisecond short of the limit with three entries waiting: neither time nor count makes
    // the commit due, so nothing may be reported yet.
    now = TRegistrationRun::kMilliseconds - 1;
    run.commitIfDue();
    EXPECT_TRUE(reported.isEmpty());
    // Reaching the limit exactly is enough; it need not be passed.
    now = TRegistrationRun::kMilliseconds;
    run.commitIfDue();
    // In the order they came, refusals among them.
    EXPECT_EQ(reported, (QStringList{"a.eml:" + inserted, "b.eml:" + QString::number(static_cast<int>(TRegisterResult::FileError)),
                                     "c.eml:" + inserted}));
    EXPECT_EQ(Count(*fx, "Message_IdxTbl"), 2);

    // With the clock standing still, the count alone makes it due.
    reported.clear();
    for (int i = 0; i < TRegistrationRun::kMessages; ++i) {
        run.add(QString::number(i), Input(*fx, QStringLiteral("<n%1@x>").arg(i), "2023/04/06 10:00:00", "n"));
        run.commitIfDue();
        // Nothing is reported up to the last message but one, then the whole group at once,
        // because a result is reported only after its commit.
        EXPECT_EQ(reported.size(), i + 1 == TRegistrationRun::kMessages ? TRegistrationRun::kMessages : 0);
    }
    // One message alone is not due by count or time, so it is finish that commits and reports it.
    run.add("last.eml", Input(*fx, "<last@x>", "2023/04/07 10:00:00", "l"));
    EXPECT_TRUE(run.finish());
    // The list was cleared after the first commit, so it holds the counted group and last.eml.
    EXPECT_EQ(reported.size(), TRegistrationRun::kMessages + 1);
    // The three on top are a.eml, c.eml and last.eml; b.eml was refused and wrote no row.
    EXPECT_EQ(run.inserted(), TRegistrationRun::kMessages + 3);
    EXPECT_EQ(run.refused(), 1);
    EXPECT_EQ(Count(*fx, "Message_IdxTbl"), TRegistrationRun::kMessages + 3);
}

TEST_P(RegistrationTest, IndexErrorOtherThanDuplicateIsReportedWithItsText)
{
    ASSERT_TRUE(fx->exec("CREATE EXCEPTION E_NO_INDEX 'index rows refused'"));
    // An exception from a trigger is an error other than a duplicate key, so it must not be taken
    // as a reason to overwrite a stored row.
    ASSERT_TRUE(fx->exec("CREATE TRIGGER T_NO_INDEX FOR Message_IdxTbl BEFORE INSERT OR UPDATE AS "
                         "BEGIN EXCEPTION E_NO_INDEX; END"));
    const TRegisterOutcome r = RegisterMessage(*fx->store, Input(*fx, "<c@x>", "2023/04/05 10:00:00", "body"));
    EXPECT_EQ(r.result, TRegisterResult::IndexFailed);
    // The message opens with the fixed text and carries the database's own text behind it, which
    // is why the two parts are checked separately.
    EXPECT_TRUE(r.message.startsWith("更新できませんでした(Message_IdxTbl)")) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("index rows refused")) << r.message.toStdString();
    EXPECT_EQ(Count(*fx, "Message_DatTBL"), 0);
}

TEST_P(RegistrationTest, AnyTextRoundTripsAndLongTextIsCutToItsColumn)
{
    // Characters outside the Basic Multilingual Plane, and a cut that falls
    // right after a surrogate pair.
    const QString odd = QStringLiteral("𠮟られた😀 件名 ✉");
    TRegistrationInput in = Input(*fx, QStringLiteral("<𠮟@例え.jp>"), "2024/01/31 23:59:59", "x");
    in.header.MessageSubject = odd;
    // The column takes 64 characters, counted as code points: 63 letters and the emoji fit and
    // "tail" goes. In UTF-16 the kept text has 65 units, so a cut at 64 units would split the
    // surrogate pair.
    in.header.SenderName = QString(63, QChar('a')) + QStringLiteral("😀tail");
    in.header.RecieveName = QStringLiteral("受信者😀");
    in.bodyText = QStringLiteral("本文 𠮟 😀\r\n") + QString(100000, QChar('b'));
    // The same at 256 characters: 255 letters and the first emoji stay, and the second emoji is
    // dropped.
    const QString longSubject = QString(255, QChar('s')) + QStringLiteral("😀😀");
    ASSERT_TRUE(RegisterMessage(*fx->store, in).ok());

    TRegistrationInput longer = Input(*fx, "<long@x>", "2024/01/31", "y");
    longer.header.MessageSubject = longSubject;
    ASSERT_TRUE(RegisterMessage(*fx->store, longer).ok());

    // Bound as a parameter, the id also shows that a key with such characters finds its row again.
    const QVariantMap key{{"id", QStringLiteral("<𠮟@例え.jp>")}};
    EXPECT_EQ(fx->scalar("select Message_Subject from Message_IdxTbl where Message_ID = :id", key).toString(), odd);
    EXPECT_EQ(fx->scalar("select Sender_Name from Message_IdxTbl where Message_ID = :id", key).toString(),
              QString(63, QChar('a')) + QStringLiteral("😀"));
    EXPECT_EQ(fx->scalar("select Recieve_Name from Message_IdxTbl where Message_ID = :id", key).toString(),
              QStringLiteral("受信者😀"));
    // The body is compared whole, with its line break and 100000 letters; unlike the names and the
    // subject it is not cut.
    EXPECT_EQ(fx->scalar("select MailBody from Message_IdxTbl where Message_ID = :id", key).toString(), in.bodyText);
    EXPECT_EQ(fx->scalar("select Message_Subject from Message_IdxTbl where Message_ID = '<long@x>'").toString(),
              QString(255, QChar('s')) + QStringLiteral("😀"));
}

TEST_P(RegistrationTest, EveryByteOfTheFileIsStored)
{
    QByteArray bytes;
    bytes.resize(3 * 1024 * 1024);
    // 7919 is odd, so each run of 256 bytes holds every byte value once: 0, 239, 222 and so on.
    // The product wraps for large i, which is well defined for quint32 and leaves the remainder by
    // 256 unchanged.
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((static_cast<quint32>(i) * 7919u) % 256u);
    // Trailing zeros would be lost by anything that trims the end or treats the data as a C
    // string; the full length is 3145733 bytes.
    bytes.append(QByteArray(5, '\0'));
    ASSERT_TRUE(RegisterMessage(*fx->store, Input(*fx, "<big@x>", "2023/04/05", bytes)).ok());
    EXPECT_EQ(StoredBytes(*fx, "<big@x>", "2023/04/05"), bytes);
}

QB_INSTANTIATE_MODES(RegistrationTest);

TEST(MessageDateConversion, Forms)
{
    // The clock time is taken over as written and marked UTC, so the key does not depend on the
    // time zone of the machine.
    EXPECT_EQ(ConvertMessageDate("2023/04/05 09:07:00"), QDateTime(QDate(2023, 4, 5), QTime(9, 7), Qt::UTC));
    EXPECT_EQ(ConvertMessageDate("2023/4/5"), QDateTime(QDate(2023, 4, 5), QTime(0, 0), Qt::UTC));
    // The seconds may be left out and the hour may have one digit; the missing seconds become 0.
    EXPECT_EQ(ConvertMessageDate("2023/04/05 9:07"), QDateTime(QDate(2023, 4, 5), QTime(9, 7), Qt::UTC));
    EXPECT_FALSE(ConvertMessageDate("05/04/2023").isValid());
    // The limit counts characters, not UTF-16 units: three characters are a, b and the emoji,
    // which makes four units.
    EXPECT_EQ(CutToColumn(QStringLiteral("ab😀c"), 3), QStringLiteral("ab😀"));
    EXPECT_EQ(CutToColumn(QStringLiteral("ab😀c"), 2), QStringLiteral("ab"));
}
