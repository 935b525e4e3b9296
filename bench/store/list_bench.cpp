// The stored-message list with many rows: time until the first screen is
// there in every order the list offers (each sortable column, both ways),
// and the memory the list takes. The store is filled up to ROWS first and
// the rows are counted before anything is reported: a set-up that fell
// short ends the run with an error instead of a figure for rows that are
// not there.
//   store_list_bench DBFILE ROWS [HOST]    (HOST: a Firebird server; DBFILE on its disk)
#include "store/DmLdb.h"
#include "core/Dialogs.h"
#include "core/SettingsFields.h"
#include "store/StoreHost.h"
#include "store/StoreSchema.h"
#include "store/StoredListModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

namespace {
// Resident memory in kB from the kernel's status text: "VmRSS:   5120 kB" loses its label, is
// trimmed and yields 5120. Returns -1 when the file or the line is missing.
long RssKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Lets the store run unattended: messages are dropped, a question gets the answer its caller
// passed in, and file choices come back empty.
class TQuietDialogs : public Dialogs {
public:
    void information(const QString&) override {}
    void error(const QString&) override {}
    Answer question(const QString&, Answer a) override { return a; }
    QStringList openFiles(const QString&, const QString&, const QStringList&, int*) override { return {}; }
    QString saveFile(const QString&, const QString&, const QStringList&, int*) override { return {}; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
};

[[noreturn]] void Fail(const QString& text)
{
    std::fprintf(stderr, "store_list_bench: %s\n", qPrintable(text));
    // _Exit doesn't flush stdio buffers, so the message is pushed out first.
    std::fflush(stderr);
    std::_Exit(1);  // no teardown: the store may be half open
}

// Both the query and the fetch are checked, so a failed count ends the run and can't pass for an
// empty store that needs filling.
int CountRows(QSqlDatabase db)
{
    QSqlQuery count(db);
    if (!count.exec("select count(*) from Message_IdxTbl") || !count.next()) Fail(count.lastError().text());
    const int n = count.value(0).toInt();
    count.finish();
    return n;
}

// Values spread as in a real store: many senders, some frequent, names in
// both scripts and letter cases.
const QStringList kFamily{"山田", "佐藤", "鈴木", "高橋", "田中", "Smith", "jones", "Brown", "lee", "García"};
const QStringList kWords{"会議", "見積", "invoice", "Meeting", "report", "資料", "schedule", "契約", "update", "お知らせ"};

// Adds the rows numbered from "from" up to rows - 1, and nothing if there are already enough. The
// caller passes the present row count, so numbering continues where an earlier fill stopped.
void Fill(QSqlDatabase db, int from, int rows)
{
    // The seed depends on the starting row: the same start gives the same data again, while
    // topping up a store doesn't replay the sequence of its first fill.
    QRandomGenerator rnd(20260501 + from);
    auto pick = [&](const QStringList& l) { return l.at(rnd.bounded(l.size())); };
    int i = from;
    while (i < rows) {
        // A statement belongs to the transaction it was prepared in: each
        // batch prepares its own, and every insert's result is checked.
        if (!db.transaction()) Fail(db.lastError().text());
        {
            // The inner block destroys the statement before the commit below.
            QSqlQuery q(db);
            if (!q.prepare("insert into Message_IdxTbl (Message_ID, Message_Date, Account_Key, Sender_Name, Sender_Address,"
                           " Recieve_Name, Recieve_Address, Message_Subject, Message_dtype, Message_ftype, MailBody,"
                           " Message_FileName) values (:i, :d, :a, :s, :sa, :r, :ra, :t, '1', '1', :b, :f)"))
                Fail(q.lastError().text());
            // The end is fixed once per batch because i itself moves on. Filling 0 to 12000
            // commits at 5000, 10000 and 12000.
            for (const int end = qMin(rows, i + 5000); i < end; ++i) {
                // The product of two even draws favours small numbers, which makes some senders
                // frequent: 100 and 500 give sender 25, and about 60 % of rows fall below 500. The
                // largest result is 1998, and the product fits an int.
                const int sender = static_cast<int>(rnd.bounded(2000u)) * static_cast<int>(rnd.bounded(2000u)) / 2000;
                // The row number keeps the identifiers distinct even if the random part repeats.
                q.bindValue(":i", QStringLiteral("<%1.%2@mail.example.org>").arg(rnd.generate(), 8, 16, QLatin1Char('0')).arg(i));
                // Rows are 37 s apart plus 0 to 29 s of jitter, so neighbours differ by 8 to 66 s
                // and a higher row number always means a later date.
                q.bindValue(":d", QDateTime(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC).addSecs(qint64(i) * 37 + rnd.bounded(30)));
                q.bindValue(":a", QStringLiteral("account%1").arg(rnd.bounded(5)));
                q.bindValue(":s", pick(kFamily) + QStringLiteral(" %1").arg(sender));
                // The address depends on the sender number alone, while the family name is drawn
                // separately, so one address can appear under several names.
                q.bindValue(":sa", QStringLiteral("user%1@example%2.org").arg(sender).arg(sender % 7));
                q.bindValue(":r", pick(kFamily));
                q.bindValue(":ra", QStringLiteral("me%1@example.org").arg(rnd.bounded(3)));
                q.bindValue(":t", pick(kWords) + QStringLiteral(" %1 ").arg(rnd.bounded(100000)) + pick(kWords));
                QString body;
                // The word count, 20 to 319, is drawn once in the initialiser; drawn in the
                // condition it would change on each pass.
                for (int w = 0, n = 20 + rnd.bounded(300); w < n; ++w) body += pick(kWords) + QLatin1Char(' ');
                q.bindValue(":b", body);
                q.bindValue(":f", QStringLiteral("%1_%2.eml").arg(pick(kWords)).arg(i));
                if (!q.exec()) Fail(QStringLiteral("insert of row %1: %2").arg(i).arg(q.lastError().text()));
            }
        }
        if (!db.commit()) Fail(db.lastError().text());
    }
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: store_list_bench DBFILE ROWS [HOST]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int rows = QString::fromLocal8Bit(argv[2]).toInt();
    const QString host = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    TSettingsFields fields;
    fields.Ldb_Host1 = host;
    fields.Ldb_Path1 = path;
    TPlainStoreHost storeHost;
    TQuietDialogs dialogs;
    TDm_Ldb store(fields, storeHost, dialogs);
    store.SetConnectionTarget();
    try {
        store.open(/*createIfMissing=*/true);
    } catch (const std::exception&) {
        // A failed embedded open is final and leaves main as an exception. With a host, a failed
        // open leads to creating the database and opening again, and a second failure isn't
        // caught.
        if (host.isEmpty()) throw;
        QString error;
        const TStoreLogin login = ResolveStoreLogin(TLoginKind::Database, host, QStringLiteral("SYSDBA"));
        if (!CreateStoreDatabase(store.target(), login, &error)) Fail(error);
        store.open();
    }
    const int have = CountRows(store.connection());
    if (have < rows) {
        QElapsedTimer fill;
        fill.start();
        Fill(store.connection(), have, rows);
        std::fprintf(stderr, "filled %d rows in %.1f s\n", rows - have, fill.elapsed() / 1000.0);
    }
    const int stored = CountRows(store.connection());
    // Also stops a run on a store that holds more than ROWS, since rows are never removed: 200000
    // present and 100000 asked for ends here.
    if (stored != rows) Fail(QStringLiteral("the store holds %1 rows, not the %2 asked for").arg(stored).arg(rows));

    // Reopening gives the list a connection that hasn't run the fill or the counts, so their work
    // isn't part of its state.
    store.close();
    store.open();
    const char* mode = host.isEmpty() ? "embedded" : "server";
    TStoredListModel& list = *store.FDTbl1;
    // Taken after the reopening, so the difference covers the opening of the list and not the
    // fill.
    const long before = RssKb();
    QElapsedTimer t;
    t.start();
    list.open();
    const qint64 first = t.elapsed();
    const long after = RssKb();
    std::printf("%s, %d rows counted: list opened (newest first, %d rows on screen) in %lld ms, list memory %ld kB\n", mode,
                stored, list.rowCount(), static_cast<long long>(first), after - before);
    // The opening order takes part in the search for the slowest one.
    qint64 worst = first;
    QString worstName = QStringLiteral("newest first");
    for (int column = 0; column < ListColumnCount; ++column) {
        if (!ListColumnSortable(column)) continue;
        for (const bool ascending : {true, false}) {
            t.restart();
            list.setSort(column, ascending);
            const qint64 ms = t.elapsed();
            // Exactly one batch must be loaded when setSort returns; otherwise the time isn't that
            // of a first screen. ROWS therefore has to be at least kBatch.
            if (list.rowCount() != TStoredListModel::kBatch) Fail(QStringLiteral("first screen has %1 rows").arg(list.rowCount()));
            const QString name = ListFieldNames().at(column) + (ascending ? " asc" : " desc");
            std::printf("  %-22s %5lld ms\n", qPrintable(name), static_cast<long long>(ms));
            if (ms > worst) {
                worst = ms;
                worstName = name;
            }
        }
    }
    // The 500 ms mark is only printed; a slow run still exits with 0.
    std::printf("%s, %d rows: slowest first screen %lld ms (%s)%s\n", mode, stored, static_cast<long long>(worst),
                qPrintable(worstName), worst > 500 ? "  OVER 500 ms" : "");
    return 0;
}
