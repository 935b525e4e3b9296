// The list at scale: every sortable column walks an index in both
// directions, the body's title keeps the order, the body's start comes from
// the index row, and a store made before all that gets it on its next open.
#include "StoreTestSupport.h"
#include "store/Registration.h"
#include "store/StoreListUpgrade.h"
#include "store/StoreUpgrade.h"
#include "store/StoredListModel.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <algorithm>
#include <ibase.h>

namespace {
// Firebird's plan for a statement, as the optimizer chose it.
QString Plan(const QSqlDatabase& db, const QString& sql)
{
    // The query is prepared but not executed, so the named parameters in sql need no values. It
    // owns the statement handle used below, so everything has to be read from it before it goes
    // out of scope on return.
    QSqlQuery q(db);
    // Failures come back as ordinary text. That text holds no index name, so a caller's contains()
    // check fails, and a caller that streams the plan also prints the reason.
    if (!q.prepare(sql)) return QStringLiteral("prepare failed: ") + q.lastError().text();
    const QVariant h = q.result()->handle();
    // The driver hands its statement handle over as the handle type itself.
    if (h.metaType() != QMetaType::fromType<isc_stmt_handle>()) return QStringLiteral("no statement handle");
    // The handle is copied because the API wants a non-const pointer and the QVariant gives only
    // const access. Ownership stays with q, so nothing here may free the statement.
    isc_stmt_handle stmt = *static_cast<const isc_stmt_handle*>(h.constData());
    ISC_STATUS_ARRAY status{};
    char item = isc_info_sql_get_plan;
    char buf[8192] = {};
    // A non-zero return means the call failed. The reply must also begin with the item asked for;
    // a reply too long for the buffer starts with a different marker and ends up as "no plan"
    // rather than as half a plan.
    if (isc_dsql_sql_info(status, &stmt, 1, &item, sizeof buf, buf) || buf[0] != isc_info_sql_get_plan)
        return QStringLiteral("no plan");
    // The reply is one item byte, two length bytes with the low one first, then the text from byte
    // 3 on. Length bytes 44 and 1 mean 44 + 256 = 300 bytes of plan. The length is what bounds the
    // text.
    const int length = static_cast<int>(isc_vax_integer(buf + 1, 2));
    return QString::fromUtf8(buf + 3, length).trimmed();
}

// Messages() fills this by position and every member is a QString, so swapping two members here
// still compiles and quietly puts values into the wrong columns.
struct TMessage {
    QString id, date, account, sender, senderAddress, receiver, receiverAddress, subject, file, body;
};

// ASSERT_TRUE needs a void function and leaves only this one. The calling test goes on to its next
// message after a failure, so a test that depends on all rows should check the row count itself.
void Register(TStoreFixture& fx, const TMessage& m)
{
    TRegistrationInput in;
    in.header.MessageId = m.id;
    in.header.MessageDate = m.date;
    in.header.AccountKey = m.account;
    in.header.SenderName = m.sender;
    in.header.SenderAddress = m.senderAddress;
    in.header.RecieveName = m.receiver;
    in.header.RecieveAddress = m.receiverAddress;
    in.header.MessageSubject = m.subject;
    in.bodyText = m.body;
    // The file's content is the message id in UTF-8, so the five sample messages get five
    // different files.
    in.awk_MessageFile = in.MessageFile = fx.writeFile(m.file, m.id.toUtf8());
    const TRegisterOutcome r = RegisterMessage(*fx.store, in);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
}

// Turns one cell into text so that Sorted() can treat all columns alike. Dates work too, because
// StoreDateText puts the year first: "2022/12/31 23:59:59" sorts before "2023/01/01 10:00:00" both
// as text and as time. The default branch takes the body.
QString Field(const TStoredRow& r, int column)
{
    switch (column) {
    case ColMessageId: return r.MessageId;
    case ColMessageDate: return StoreDateText(r.MessageDate);
    case ColAccountKey: return r.AccountKey;
    case ColSenderName: return r.SenderName;
    case ColSenderAddress: return r.SenderAddress;
    case ColRecieveName: return r.RecieveName;
    case ColRecieveAddress: return r.RecieveAddress;
    case ColMessageSubject: return r.MessageSubject;
    case ColMessageFileName: return r.MessageFileName;
    default: return r.MailBody;
    }
}

// Reads only the rows already fetched and does not ask for more. A list that stopped early would
// give a shorter result still in order, so callers compare the size as well.
QStringList Column(const TStoredListModel& list, int column)
{
    QStringList values;
    for (int i = 0; i < list.fetchedRows(); ++i) values << Field(list.rowAt(i), column);
    return values;
}

// Case ignored, then code-point order (UTF-8 bytes), as the store compares.
QStringList Sorted(QStringList values, bool ascending)
{
    // The descending case swaps the operands instead of negating the ascending result. Negation
    // would make equal keys each come before the other, which std::stable_sort does not allow.
    std::stable_sort(values.begin(), values.end(), [ascending](const QString& a, const QString& b) {
        // UTF-8 bytes sort in code-point order, which QString's own comparison of UTF-16 units
        // does not do for characters stored as surrogate pairs. Ascending senders come out as
        // Alice, bob, carol, Dave, 山田.
        const QByteArray x = a.toUpper().toUtf8(), y = b.toUpper().toUtf8();
        return ascending ? x < y : y < x;
    });
    return values;
}

// What a list cell showed of a body when each row read the whole body:
// 200 UTF-16 units without splitting a pair, then the first line.
QString OldListCell(const QString& body)
{
    QString b = body;
    // With 199 letters followed by an emoji, unit 199 is the first half of the pair, so the cut
    // falls at 199 and drops the emoji whole. A body of exactly 200 units is left alone, and the
    // size test guarantees that at(199) exists.
    if (b.size() > 200) b = b.left(b.at(199).isHighSurrogate() ? 199 : 200);
    const qsizetype eol = b.indexOf(QLatin1Char('\n'));
    // Trimming happens only when a line end was found: "  first line \r\nsecond" becomes "first
    // line", losing the carriage return and the outer blanks, while a one-line body keeps its
    // blanks. A line end beyond the cut above is not seen at all.
    return eol < 0 ? b : b.left(eol).trimmed();
}

QSet<QString> IndexNames(TStoreFixture& fx)
{
    QSet<QString> names;
    QSqlQuery q(fx.store->connection());
    // The name column is padded with blanks, so without trim the comparison with a full index name
    // would fail. Names beginning with RDB$ are those Firebird makes up for constraints; they are
    // left out so that only indexes named by the schema are compared.
    q.exec("select trim(RDB$INDEX_NAME) from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
           "and RDB$INDEX_NAME not starting with 'RDB$'");
    while (q.next()) names << q.value(0).toString();
    return names;
}

const QList<TMessage>& Messages()
{
    // Every column's values differ even with case ignored, so each order
    // is fully determined; letter case and Japanese are mixed on purpose.
    static const QList<TMessage> m{
        {"<b@x>", "2023/01/01 10:00:00", "pop-b", "bob", "bob@x", "Ann", "ann@x", "Zeta", "c.eml", "one"},
        {"<A@x>", "2023/03/01 10:00:00", "POP-a", "Alice", "alice@x", "ken", "Ken@x", "alpha", "A.eml", "two"},
        {"<c@x>", "2023/02/01 10:00:00", "pop-C", "carol", "Carol@x", "Mia", "mia@x", "Beta", "b.eml", "three"},
        {"<日本@x>", "2022/12/31 23:59:59", "アカウント", "山田", "yamada@x", "佐藤", "sato@x", "会議", "会議.eml", "四"},
        {"<D@x>", "2023/02/01 09:00:00", "pop-d", "Dave", "dave@X", "zed", "zed@x", "gamma", "d.EML", "five"},
    };
    return m;
}
} // namespace

// Adds nothing to the shared fixture. Its own name is what TEST_P and the instantiation at the end
// use to tie these tests together.
class ListSortTest : public StoreModeTest {};

TEST_P(ListSortTest, EveryColumnSortsBothWaysByWalkingAnIndex)
{
    for (const TMessage& m : Messages()) Register(*fx, m);
    TStoredListModel& list = *fx->store->FDTbl1;
    list.open();
    ASSERT_EQ(list.rowCount(), Messages().size());
    const QSqlDatabase db = fx->store->connection();
    for (int column = 0; column < ListColumnCount; ++column) {
        // The body has no order of its own. setSort() returns false for it, as the next test
        // shows, and the assertion below would end the whole walk.
        if (column == ColMailBody) continue;
        for (const bool ascending : {true, false}) {
            SCOPED_TRACE(ListFieldNames().at(column).toStdString() + (ascending ? " asc" : " desc"));
            ASSERT_TRUE(list.setSort(column, ascending));
            const QStringList got = Column(list, column);
            // The expected order is made from the same values the list returned, so this proves
            // order only. A missing row would go unnoticed without the size check that follows.
            EXPECT_EQ(got, Sorted(got, ascending));
            EXPECT_EQ(got.size(), Messages().size());
            // The first screen is an index walk, never a sort of the table.
            const QString plan = Plan(db, list.statementText());
            // Both halves are needed: the first shows that one of the IX_ indexes supplies the
            // order, the second that no separate sort step is left in the plan.
            EXPECT_TRUE(plan.contains(" ORDER IX_") && !plan.contains("SORT")) << plan.toStdString();
        }
    }
    list.clearSort();
    // Without a chosen column the list goes back to newest first, and the latest of the five
    // sample dates is 1 March 2023.
    EXPECT_EQ(Column(list, ColMessageDate).first(), "2023/03/01 10:00:00");
    EXPECT_TRUE(Plan(db, list.statementText()).contains("ORDER IX_MESSAGE_IDXTBL_NEWEST"));
}

TEST_P(ListSortTest, BodyTitleKeepsTheOrder)
{
    for (const TMessage& m : Messages()) Register(*fx, m);
    TStoredListModel& list = *fx->store->FDTbl1;
    list.open();
    ASSERT_TRUE(list.setSort(ColSenderName, true));
    const QStringList before = Column(list, ColMessageId);
    int changes = 0;
    // Connected only after the first setSort(), so the counter sees nothing but signals caused by
    // the refused call.
    QObject::connect(&list, &TStoredListModel::currentRowChanged, [&](int) { ++changes; });
    // Descending is asked for on purpose, while the current sort is ascending. If the refused call
    // still changed the direction, the sortAscending() check would show it.
    EXPECT_FALSE(list.setSort(ColMailBody, false));
    EXPECT_EQ(Column(list, ColMessageId), before);
    EXPECT_EQ(list.sortColumn(), ColSenderName);
    EXPECT_TRUE(list.sortAscending());
    EXPECT_EQ(changes, 0);
}

TEST_P(ListSortTest, OldStoreIsUpgradedOnOpenAndShowsWhatItShowedBefore)
{
    // Make the store as an earlier version did: no preview, no file name on
    // the index row, the old view, only the newest-first index.
    const QSet<QString> newIndexes = IndexNames(*fx);
    for (const QString& index : newIndexes) {
        // The newest-first index matches neither test and stays, as do the constraint indexes that
        // IndexNames() never lists.
        if (index.startsWith("IX_LIST_") || index == "IX_MESSAGE_IDXTBL_OLDEST") {
            ASSERT_TRUE(fx->exec("DROP INDEX " + index));
        }
    }
    // The order matters, since Firebird refuses to drop a column that a view or trigger still
    // uses: those go first, then the columns, and the old view is created last. The stamp sequence
    // goes too, because with it in place the next open could skip the upgrade steps.
    for (const char* sql : {"DROP SEQUENCE QB_SCHEMA_STAMP", "DROP VIEW MAIL_VIEW", "DROP TRIGGER Message_IdxTbl_Preview", "DROP TRIGGER Message_DatTBL_FileName",
                            "DROP TRIGGER Message_IdxTbl_FileName", "ALTER TABLE Message_IdxTbl DROP Message_Preview",
                            "ALTER TABLE Message_IdxTbl DROP Message_FileName",
                            "CREATE VIEW MAIL_VIEW (MESSAGE_ID, MESSAGE_DATE, ACCOUNT_KEY, SENDER_NAME, SENDER_ADDRESS,"
                            " RECIEVE_NAME, RECIEVE_ADDRESS, MESSAGE_SUBJECT, MESSAGE_FILENAME, MAILBODY) AS"
                            " SELECT i.Message_ID, i.Message_Date, i.Account_Key, i.Sender_Name, i.Sender_Address,"
                            " i.Recieve_Name, i.Recieve_Address, i.Message_Subject,"
                            " (SELECT d.Message_FileName FROM Message_DatTBL d"
                            "  WHERE d.Message_ID = i.Message_ID AND d.Message_Date = i.Message_Date),"
                            " i.MailBody FROM Message_IdxTbl i"}) {
        QString error;
        ASSERT_TRUE(fx->exec(QString::fromUtf8(sql), &error)) << sql << ": " << error.toStdString();
    }
    {
        QSqlDatabase db = fx->store->connection();
        // Guards the setup. If the preview column were still there, the upgrade would have less to
        // do and the later checks could pass without proving anything.
        ASSERT_FALSE(StoreHasColumn(db, "MESSAGE_IDXTBL", "MESSAGE_PREVIEW"));
    }

    const QString longAscii = QString("x").repeated(250);
    const QString pairAtTheEdge = QString("a").repeated(199) + QStringLiteral("😀") + "tail";
    // The sentence has 14 characters, so the text is 420 UTF-16 units but 1260 UTF-8 bytes. A cut
    // counted in bytes would give a visibly shorter cell than one counted in units.
    const QString japanese = QStringLiteral("会議の資料を送付いたします。").repeated(30);
    const QString exact = QString("y").repeated(200);
    struct Body {
        const char* id;
        QString text;  // a null QString is a NULL body
    };
    // Each body aims at one edge of the cell rule. In the last one the first character takes two
    // units, so 200 units hold 196 z's while 200 characters would hold 197, which tells the two
    // ways of counting apart.
    const QList<Body> bodies{
        {"<long@x>", longAscii},
        {"<pair@x>", pairAtTheEdge},
        {"<ja@x>", japanese},
        {"<exact@x>", exact},
        {"<lines@x>", QStringLiteral("  first line \r\nsecond")},
        {"<empty@x>", QStringLiteral("")},
        {"<null@x>", QString()},
        {"<rare@x>", QStringLiteral("𠮟る ") + QString("z").repeated(300)},
    };
    // The rows as the earlier version wrote them, and one index row whose
    // file row was never written.
    {
        // The inner scope ends both queries and this connection handle before the store is closed
        // below.
        QSqlDatabase db = fx->store->connection();
        QSqlQuery idx(db), dat(db);
        ASSERT_TRUE(idx.prepare("insert into Message_IdxTbl (Message_ID,Message_Date,Sender_Name,Message_Subject,MailBody) "
                                "values (:Message_ID,:Message_Date,:Sender_Name,:Message_Subject,:MailBody)"));
        ASSERT_TRUE(dat.prepare("insert into Message_DatTBL (Message_ID,Message_Date,Message_FileName,Message_FileExt,MailDat) "
                                "values (:Message_ID,:Message_Date,:Message_FileName,:Message_FileExt,:MailDat) "));
        int n = 0;
        for (const Body& b : bodies) {
            // The counter runs from 1 to 8 and numbers everything in its row, so <long@x> gets
            // sender s1, subject t1 and file1.eml.
            const QDateTime date = ConvertMessageDate(QStringLiteral("2023/05/%1 10:00:00").arg(++n));
            idx.bindValue(":Message_ID", QString::fromUtf8(b.id));
            idx.bindValue(":Message_Date", date);
            idx.bindValue(":Sender_Name", QStringLiteral("s%1").arg(n));
            idx.bindValue(":Message_Subject", QStringLiteral("t%1").arg(n));
            // In Qt 6 a QVariant that holds a null QString is not itself null, so a NULL body has
            // to be bound as an empty variant of the string type. This keeps <null@x> and
            // <empty@x> two different cases.
            idx.bindValue(":MailBody", b.text.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(b.text));
            ASSERT_TRUE(idx.exec()) << idx.lastError().text().toStdString();
            if (QByteArray(b.id) == "<rare@x>") continue;  // no file row
            dat.bindValue(":Message_ID", QString::fromUtf8(b.id));
            // Has to be the same value as in the index row, because the old view finds the file
            // name by id and date together.
            dat.bindValue(":Message_Date", date);
            dat.bindValue(":Message_FileName", QStringLiteral("file%1.eml").arg(n));
            dat.bindValue(":Message_FileExt", ".eml");
            dat.bindValue(":MailDat", QByteArray("bytes"));
            ASSERT_TRUE(dat.exec()) << dat.lastError().text().toStdString();
        }
    }
    fx->store->close();

    QStringList progress;
    // The sink refers to the local progress list, so it is taken out again right after the open. A
    // text collected here is the sign that the upgrade really ran.
    SetUpgradeProgressSink([&](const QString& text) { progress << text; });
    fx->store->open();  // the upgrade runs here
    SetUpgradeProgressSink({});
    EXPECT_FALSE(progress.isEmpty());
    // Equal sets mean that each dropped index is back under its old name and that no additional
    // one was left behind.
    EXPECT_EQ(IndexNames(*fx), newIndexes);

    TStoredListModel& list = *fx->store->FDTbl1;
    list.open();
    ASSERT_EQ(list.rowCount(), bodies.size());
    for (int row = 0; row < list.rowCount(); ++row) {
        const TStoredRow& r = list.rowAt(row);
        // Looked up by id because the list shows newest first, which is not the order of bodies.
        auto b = std::find_if(bodies.begin(), bodies.end(), [&](const Body& x) { return r.MessageId == x.id; });
        ASSERT_NE(b, bodies.end());
        SCOPED_TRACE(b->id);
        // The cell is read through data(), as a view would read it, and compared with the old rule
        // applied to the full text. A NULL body and an empty one both show as an empty cell.
        EXPECT_EQ(list.data(list.index(row, ColMailBody)).toString(), OldListCell(b->text));
        // Compares two truth values: the file name must be empty for the row without a file row
        // and filled in for the others.
        EXPECT_EQ(r.MessageFileName.isEmpty(), r.MessageId == "<rare@x>");
    }
    const QSqlDatabase db = fx->store->connection();
    // Having the right index names is not enough, so the plans are checked on the upgraded store
    // too. The file name is the telling case, since its column on the index row was dropped above.
    for (int column : {ColSenderName, ColMessageFileName, ColMessageDate})
        for (bool ascending : {true, false})
            EXPECT_TRUE(Plan(db, ListStatement({}, column, ascending, true)).contains(" ORDER IX_"));

    // An earlier version writing to the upgraded store still gets both.
    ASSERT_TRUE(fx->exec("insert into Message_IdxTbl (Message_ID,Message_Date,MailBody) values ('<old@x>', '2024-01-01', 'old body')"));
    ASSERT_TRUE(fx->exec("insert into Message_DatTBL (Message_ID,Message_Date,Message_FileName) values ('<old@x>', '2024-01-01', 'old.eml')"));
    // Neither insert supplies a preview or puts the file name on the index row, so the store has
    // to fill in both. Joining with || gives NULL when either side is NULL, so one missing value
    // is enough to fail.
    EXPECT_EQ(fx->scalar("select MAILBODY_PREVIEW || '|' || MESSAGE_FILENAME from MAIL_VIEW where MESSAGE_ID = '<old@x>'").toString(),
              "old body|old.eml");
    // The name shown by the view must follow a later change of the file row, not just its insert.
    ASSERT_TRUE(fx->exec("update Message_DatTBL set Message_FileName = 'renamed.eml' where Message_ID = '<old@x>'"));
    EXPECT_EQ(fx->scalar("select MESSAGE_FILENAME from MAIL_VIEW where MESSAGE_ID = '<old@x>'").toString(), "renamed.eml");

    // Once done, the step finds nothing to do, and the store's stamp lets
    // later opens skip the steps.
    QSqlDatabase again = fx->store->connection();
    QString error;
    EXPECT_TRUE(RunStoreUpgrades(again, &error)) << error.toStdString();
    // Adding 0 reads the sequence without moving it. The sequence was dropped earlier in this
    // test, so a value of at least 1 was put there by the upgrade.
    EXPECT_GE(fx->scalar("select gen_id(QB_SCHEMA_STAMP, 0) from rdb$database").toLongLong(), 1);
}

// Tests written with TEST_P run only through an instantiation; this one supplies the modes in
// which each of the three is repeated.
QB_INSTANTIATE_MODES(ListSortTest);
