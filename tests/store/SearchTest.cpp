// The search condition on real stores, in both modes: the comparisons of
// the dates, patterns and keywords, the list keeping its filter, input that
// tries to change the statement, and quillbox-cli search on the same rows.
#include "StoreTestSupport.h"
#include "store/SearchCondition.h"
#include "store/StoredMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <set>

namespace {
// Plain char pointers keep the table constant. The texts are UTF-8 and have to go through
// QString::fromUtf8, as SetUp() does, or the Japanese could be misread.
struct TRowSpec {
    const char* id;
    const char* date;  // yyyy-MM-dd HH:mm:ss
    const char* subject;
    const char* sender;
    const char* body;
};

// A small store that shows each comparison: the edge of the to-date, letter
// case, wildcards typed as such, quotes and backslashes, Japanese keywords
// split by blanks.
const TRowSpec kRows[] = {
    {"r1", "2023-01-31 00:00:00", "見積請求書の件", "山田 太郎", "請求書を送付します。\r\n見積の金額をご確認ください。"},
    {"r2", "2023-01-31 10:00:00", "ABC report", "ABC Corp", "hello world"},
    {"r3", "2023-02-01 00:00:00", "abc lower", "abc", "金額のみ"},
    {"r4", "2022-12-31 23:59:59", "100% done_ok", "O'Reilly", "back\\slash and 'quotes'"},
    {"r5", "2023-01-15 12:00:00", "AXC", "Tanaka", "見積 だけ"},
};

// Returns a set because these cases are about which rows match, not their order. A statement that
// fails is recorded as a test failure here, so it cannot pass for an empty result in the tests
// that expect no rows.
std::set<std::string> Ids(TDm_Ldb& store, const TSearchCriteria& c)
{
    std::set<std::string> ids;
    QString error;
    EXPECT_TRUE(ForEachStoredRow(store, [&](const TStoredRow& r) { ids.insert(r.MessageId.toStdString()); }, &error,
                                 BuildSearchFilter(c)))
        << error.toStdString();
    return ids;
}

// An empty text leaves that side open, so Range("2023/01/31", "") has a lower bound only.
TSearchCriteria Range(const char* from, const char* to)
{
    TSearchCriteria c;
    c.fromDate = ParseSearchDate(QString::fromUtf8(from));
    c.toDate = ParseSearchDate(QString::fromUtf8(to));
    return c;
}
} // namespace

class SearchTest : public StoreModeTest {
protected:
    void SetUp() override
    {
        StoreModeTest::SetUp();
        QSqlQuery q(fx->store->connection());
        ASSERT_TRUE(q.prepare("insert into Message_IdxTbl (Message_ID, Message_Date, Sender_Name, Message_Subject, MailBody) "
                              "values (:i, :d, :s, :t, :b)"));
        for (const TRowSpec& r : kRows) {
            q.bindValue(":i", QString::fromUtf8(r.id));
            // The text is parsed, then its date and time are put together again as UTC. The clock
            // time stays as written whatever zone the machine is in; r1 and r3 sit exactly on
            // midnight, where a shift would move them to another day.
            q.bindValue(":d", QDateTime(QDateTime::fromString(r.date, "yyyy-MM-dd HH:mm:ss").date(),
                                        QDateTime::fromString(r.date, "yyyy-MM-dd HH:mm:ss").time(), Qt::UTC));
            q.bindValue(":s", QString::fromUtf8(r.sender));
            q.bindValue(":t", QString::fromUtf8(r.subject));
            q.bindValue(":b", QString::fromUtf8(r.body));
            ASSERT_TRUE(q.exec());
        }
    }
    // Counts in the table itself, without any search condition, so it can confirm what a search
    // left behind.
    int storedRows() { return fx->scalar("select count(*) from Message_IdxTbl").toInt(); }
};

TEST_P(SearchTest, ConditionsSelectTheRowsTheirRulesMatch)
{
    struct Case {
        const char* what;
        TSearchCriteria c;
        std::set<std::string> want;
    };
    // These helpers set one criterion and leave the rest at their defaults, so a failing case
    // points at a single condition.
    auto subject = [](const char* s) { TSearchCriteria c; c.subject = QString::fromUtf8(s); return c; };
    auto sender = [](const char* s) { TSearchCriteria c; c.sender = QString::fromUtf8(s); return c; };
    auto body = [](QStringList lines, bool all) { TSearchCriteria c; c.bodyLines = lines; c.bodyAll = all; return c; };
    // A pattern must cover the whole field: "A?C" fits "AXC" but not "ABC report", which needs
    // "A?C*". On the date side, r2 at 10:00 on 31 January is inside a range ending that day, and
    // r3 at midnight on 1 February is outside. "見積 金額" needs both words in that order, so r5,
    // which lacks the second, stays out.
    const Case cases[] = {
        {"nothing restricts", {}, {"r1", "r2", "r3", "r4", "r5"}},
        // The whole of the to-date counts; the day after does not.
        {"range ends on a day", Range("2023/01/01", "2023/01/31"), {"r1", "r2", "r5"}},
        {"one day", Range("2023/01/31", "2023/01/31"), {"r1", "r2"}},
        {"only a lower bound", Range("2023/01/31", ""), {"r1", "r2", "r3"}},
        {"only an upper bound", Range("", "2022/12/31"), {"r4"}},
        {"star in a subject", subject("*請求*"), {"r1"}},
        {"question mark is one letter, case counts", subject("A?C"), {"r5"}},
        {"star and question mark", subject("A?C*"), {"r2", "r5"}},
        {"lower case differs", subject("abc*"), {"r3"}},
        {"a typed percent is a wildcard", subject("100%"), {"r4"}},
        {"a typed underscore is a wildcard", subject("*done?ok"), {"r4"}},
        {"quote in a sender", sender("O'Reilly"), {"r4"}},
        {"sender with a blank", sender("山田 *"), {"r1"}},
        {"keywords or", body({"請求書", "hello"}, false), {"r1", "r2"}},
        {"keywords and, blank becomes a wildcard", body({"請求書", "見積 金額"}, true), {"r1"}},
        {"ideographic space becomes a wildcard", body({"見積　金額"}, false), {"r1"}},
        {"blank lines only do not restrict", body({" ", ""}, false), {"r1", "r2", "r3", "r4", "r5"}},
        {"backslash and quotes are plain", body({"back\\slash and 'quotes'"}, false), {"r4"}},
        {"everything together", [] {
             // Built by a lambda called on the spot, because several fields are set at once. Both
             // r1 and r3 contain 金額, but r3 is dated 1 February and falls to the range, which
             // leaves r1.
             TSearchCriteria c = Range("2023/01/01", "2023/01/31");
             c.subject = "*";
             c.sender = "*";
             c.bodyLines = {"金額"};
             return c;
         }(), {"r1"}},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the streamed
    // name tells which one failed.
    for (const Case& k : cases) EXPECT_EQ(Ids(*fx->store, k.c), k.want) << k.what;
}

TEST_P(SearchTest, HostileInputStaysAValueAndTheStoreUnchanged)
{
    // Pasted into the statement, this text would match every row and then delete them. Bound as a
    // value it is only a subject that no row has, so the result is empty.
    const QString sqlWords = QStringLiteral("x' OR '1'='1'; DELETE FROM Message_IdxTbl; --");
    TSearchCriteria c;
    c.subject = sqlWords;
    EXPECT_TRUE(Ids(*fx->store, c).empty());
    // Resetting the criteria makes each field face its input alone; otherwise the subject from
    // before would already explain an empty result.
    c = {};
    c.sender = QStringLiteral("\") or (1=1");
    EXPECT_TRUE(Ids(*fx->store, c).empty());
    c = {};
    // The second line is spelled like a placeholder that the body condition itself uses. It must
    // be searched for as plain text, and no body contains it.
    c.bodyLines = {sqlWords, QStringLiteral(":Body0")};
    EXPECT_TRUE(Ids(*fx->store, c).empty());

    // Longer than the column: matched as a pattern, not cut.
    c = {};
    // Ten thousand stars are still just "anything" and match all five rows. The same length in
    // letters matches none, and neither search may end in an error, which Ids() would report.
    c.subject = QString(10000, QLatin1Char('*'));
    EXPECT_EQ(Ids(*fx->store, c).size(), 5u);
    c.subject = QString(10000, QLatin1Char('a'));
    EXPECT_TRUE(Ids(*fx->store, c).empty());

    // A thousand keyword lines, one of which matches.
    c = {};
    // Each keyword line adds its own term, 1001 in all here. Joined with "or", the single hit on
    // r2 is enough; with bodyAll set, the lines that match nothing rule out every row.
    for (int i = 0; i < 1000; ++i) c.bodyLines << QStringLiteral("nomatch%1").arg(i);
    c.bodyLines << QStringLiteral("hello");
    EXPECT_EQ(Ids(*fx->store, c), (std::set<std::string>{"r2"}));
    c.bodyAll = true;
    EXPECT_TRUE(Ids(*fx->store, c).empty());

    // Comes last so that it covers all the searches above.
    EXPECT_EQ(storedRows(), 5);
}

TEST_P(SearchTest, ListKeepsItsFilterThroughReloadAndDropsItWhenCleared)
{
    TStoredListModel& list = *fx->store->FDTbl1;
    TSearchCriteria c;
    c.subject = QStringLiteral("A?C*");
    // The filter is set before the list is opened, so the first read is already restricted to r2
    // and r5.
    list.setFilter(BuildSearchFilter(c));
    list.open();
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.rowAt(0).MessageId, "r2");  // newest first
    QString error;
    // The row is named by id and date together, and the date is taken from the list so that it is
    // exactly the stored one.
    ASSERT_TRUE(DeleteStoredMessage(*fx->store, "r2", list.rowAt(0).MessageDate, &error)) << error.toStdString();
    // No filter is passed again. One row after the reload shows that the list kept the old one,
    // since unfiltered there would be four.
    list.reload();
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.rowAt(0).MessageId, "r5");
    list.clearFilter();
    // clearFilter() is enough to show the full list again without another open. Four rows remain
    // of the five because r2 was deleted.
    EXPECT_EQ(list.rowCount(), 4);
}

TEST_P(SearchTest, CliSearchSelectsTheSameRowsAndRefusesBadDates)
{
    // A subject holding a line end and a tab still prints as one line.
    ASSERT_TRUE(fx->exec(QStringLiteral("update Message_IdxTbl set Message_Subject = '100%' || ascii_char(13) || "
                                        "ascii_char(10) || ascii_char(9) || 'done' where Message_ID = 'r4'")));
    // The same arguments serve both modes; a host is added only when the fixture has one.
    QStringList db{"--db", fx->path};
    if (!fx->host.isEmpty()) db << "--host" << fx->host;
    fx->store->close();  // the embedded file is opened by the other process
    const TRun text = Cli(fx->work.path(), QStringList{"search", "--sender", "O'Reilly"} + db);
    // Carriage return, line feed and tab each turn into one blank, hence three blanks between
    // "100%" and "done". The tabs that remain are the ones separating the four fields.
    EXPECT_EQ(text.out, "2022/12/31 23:59:59\tr4\tO'Reilly\t100%   done\n");
    // Returns the ids as a list, not a set, because the order of the output counts here. Each call
    // also checks for exit code 0, so a failed run is not taken for an empty answer.
    auto ids = [&](const QStringList& args) {
        const TRun r = Cli(fx->work.path(), QStringList{"search", "--json"} + args + db);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList out;
        for (const QJsonValue& v : QJsonDocument::fromJson(r.out.toUtf8()).array())
            out << v.toObject()["MESSAGE_ID"].toString();
        return out;
    };
    // Newest first: r2 at 10:00 on the 31st, r1 at midnight of the same day, then r5 from the
    // 15th.
    EXPECT_EQ(ids({"--from", "2023/01/01", "--to", "2023/01/31"}), (QStringList{"r2", "r1", "r5"}));
    EXPECT_EQ(ids({"--subject", "A?C*"}), (QStringList{"r2", "r5"}));
    EXPECT_EQ(ids({"--sender", "O'Reilly"}), (QStringList{"r4"}));
    // With --all both keywords must be found, which leaves r1. Without it, in the next call,
    // either one will do and r2 joins through "hello".
    EXPECT_EQ(ids({"--body", "請求書", "--body", "見積 金額", "--all"}), (QStringList{"r1"}));
    EXPECT_EQ(ids({"--body", "請求書", "--body", "hello"}), (QStringList{"r2", "r1"}));

    const TRun json = Cli(fx->work.path(), QStringList{"search", "--json", "--subject", "AXC"} + db);
    const QJsonObject row = QJsonDocument::fromJson(json.out.toUtf8()).array().at(0).toObject();
    // Pins the number of fields per row, so adding one to the JSON output means changing this
    // count.
    EXPECT_EQ(row.keys().size(), 10);
    EXPECT_EQ(row["MESSAGE_DATE"].toString(), "2023/01/15 12:00:00");
    EXPECT_EQ(row["SENDER_NAME"].toString(), "Tanaka");

    // Covers wrong separators, a month 13, a word in place of a date, and two good dates in the
    // wrong order. Each must give exit code 2 and leave standard output empty, so a script reading
    // it gets no partial JSON.
    for (const QStringList& bad : {QStringList{"--from", "2023-01-01"}, QStringList{"--to", "2023/13/01"},
                                   QStringList{"--from", "yesterday"}, QStringList{"--from", "2023/02/01", "--to", "2023/01/01"}}) {
        const TRun r = Cli(fx->work.path(), QStringList{"search", "--json"} + bad + db);
        EXPECT_EQ(r.exitCode, 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

// A plain TEST, because these functions need no store and would give the same answers in both
// modes.
TEST(SearchCondition, TermsAndDates)
{
    EXPECT_EQ(LikePattern("*請求?"), "%請求_");
    // The ordinary and the ideographic blank both become %, and a % is put at each end, so the
    // words may stand anywhere in the body as long as their order holds.
    EXPECT_EQ(KeywordTerm("見積 金額　税"), "%見積%金額%税%");
    EXPECT_EQ(KeywordTerm(""), "%%");
    // Both kinds of line end are accepted. A blank line in the middle stays as an empty entry, but
    // the final line end does not add one.
    EXPECT_EQ(KeywordLines("a\r\n\r\nb\n"), (QStringList{"a", "", "b"}));
    // Month and day may have one digit. A day that does not exist and a year of two digits are
    // both refused instead of being adjusted.
    EXPECT_EQ(ParseSearchDate("2023/1/5"), QDate(2023, 1, 5));
    EXPECT_FALSE(ParseSearchDate("2023/02/30").isValid());
    EXPECT_FALSE(ParseSearchDate("23/01/05").isValid());
    // The body part alone, as another body finder would replace it.
    const TListFilter body = BodyKeywordCondition({"請求書", "見積 金額"}, true);
    // Placeholders are numbered from 0, one for each keyword line, and only the generated names
    // appear in the condition.
    EXPECT_EQ(body.condition, "((MAILBODY LIKE CAST(:Body0 AS BLOB SUB_TYPE TEXT)) and "
                              "(MAILBODY LIKE CAST(:Body1 AS BLOB SUB_TYPE TEXT)))");
    // The key in params has no colon, unlike the placeholder in the condition text.
    EXPECT_EQ(body.params.value("Body1").toString(), "%見積%金額%");
    // Blank lines are dropped instead of becoming "%%". That term would still exclude rows whose
    // body is NULL, so a search with only blank lines would not show everything.
    EXPECT_TRUE(BodyKeywordCondition({"", " "}, false).isEmpty());
}

// Repeats the TEST_P tests above in each mode; the plain SearchCondition test is not part of this
// and runs once.
QB_INSTANTIATE_MODES(SearchTest);
