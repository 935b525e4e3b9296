// Searches on a filled store, through the list the window shows: the time
// until the first screen of results is there and until the whole result is
// known, and how many rows match. Each search is given as KEY=VALUE[;...]
// with the keys from, to, subject, sender, body (repeatable) and all.
// "fill=N" first tops the store up to N plain index rows (no files; the
// searches read only the index), for sizes that importing would take too
// long to reach; "index" then indexes every body that waits (timed). A
// search with body keywords runs twice, through the body index and by
// reading every body ("/scan"), and the two must match the same rows.
#include "store/DmLdb.h"
#include "core/Dialogs.h"
#include "core/SettingsFields.h"
#include "store/SearchCondition.h"
#include "store/StoreHost.h"
#include "store/StoredListModel.h"
#include "store/bodyindex/BodyIndexBuild.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>

namespace {
class TQuietDialogs : public Dialogs {
public:
    void information(const QString&) override {}
    void error(const QString& t) override { std::fprintf(stderr, "%s\n", qPrintable(t)); }
    Answer question(const QString&, Answer a) override { return a; }
    QStringList openFiles(const QString&, const QString&, const QStringList&, int*) override { return {}; }
    QString saveFile(const QString&, const QString&, const QStringList&, int*) override { return {}; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
};

TSearchCriteria Criteria(const QString& spec)
{
    TSearchCriteria c;
    for (const QString& part : spec.split(QLatin1Char(';'))) {
        const QString key = part.section(QLatin1Char('='), 0, 0);
        const QString value = part.section(QLatin1Char('='), 1);
        if (key == "from") c.fromDate = ParseSearchDate(value);
        else if (key == "to") c.toDate = ParseSearchDate(value);
        else if (key == "subject") c.subject = value;
        else if (key == "sender") c.sender = value;
        else if (key == "body") c.bodyLines << value;
        else if (key == "all") c.bodyAll = true;
    }
    return c;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: search_bench DBFILE NAME=SPEC...\n");
        return 2;
    }
    TSettingsFields fields;
    fields.Ldb_Host1.clear();
    fields.Ldb_Path1 = QString::fromLocal8Bit(argv[1]);
    TPlainStoreHost host;
    TQuietDialogs dialogs;
    TDm_Ldb store(fields, host, dialogs);
    store.SetConnectionTarget();
    store.open();
    {
        QSqlQuery q(store.connection());
        q.exec("select count(*) from Message_IdxTbl");
        q.next();
        std::printf("stored rows: %d\n", q.value(0).toInt());
    }
    if (argc > 2 && QByteArray(argv[2]).startsWith("fill=")) {
        const int rows = QByteArray(argv[2]).mid(5).toInt();
        QSqlDatabase db = store.connection();
        QSqlQuery count(db);
        count.exec("select count(*) from Message_IdxTbl");
        count.next();
        int i = count.value(0).toInt();
        count.finish();
        const QString ja = QStringLiteral("会議の資料を送付いたします。ご確認のほどよろしくお願いいたします。");
        const QString en = QStringLiteral("Please find the minutes of yesterday's meeting below. ");
        while (i < rows) {
            // A statement per transaction: the prepared one ends with its commit.
            db.transaction();
            QSqlQuery q(db);
            q.prepare("insert into Message_IdxTbl (Message_ID, Message_Date, Sender_Name, Message_Subject, MailBody) "
                      "values (:i, :d, :s, :t, :b)");
            for (int n = 0; n < 5000 && i < rows; ++n, ++i) {
                const bool japanese = i % 5 < 2;
                QString body = (japanese ? ja : en).repeated(1 + i % 7);
                if (i % 100 == 7) body.insert(body.size() / 2, japanese ? QStringLiteral("見積書") : QStringLiteral(" invoice "));
                q.bindValue(":i", QStringLiteral("<fill-%1@example.org>").arg(i));
                q.bindValue(":d", QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(qint64(i) * 53));
                q.bindValue(":s", QStringLiteral("Sender %1").arg(i % 97));
                q.bindValue(":t", japanese ? QStringLiteral("件名 %1 打ち合わせ").arg(i) : QStringLiteral("Meeting notes %1").arg(i));
                q.bindValue(":b", body);
                if (!q.exec()) {
                    std::fprintf(stderr, "insert failed\n");
                    return 1;
                }
            }
            q.finish();
            db.commit();
        }
        QSqlQuery q(db);
        q.exec("select count(*) from Message_IdxTbl");
        q.next();
        std::printf("stored rows after filling: %d\n", q.value(0).toInt());
        ++argv;
        --argc;
    }
    if (argc > 2 && QByteArray(argv[2]) == "index") {
        TBodyIndexBuilder builder(store.attachment(), store.lockTimeout());
        TBodyIndexRun run;
        QString error;
        QElapsedTimer t;
        t.start();
        if (!RunBodyIndexBuild(builder, [](qint64, qint64) { return true; }, &run, &error)) {
            std::fprintf(stderr, "index: %s\n", qPrintable(error));
            return 1;
        }
        QSqlQuery q(store.connection());
        q.exec("select count(*) from Message_IdxTbl where Doc_No is null");
        q.next();
        std::printf("body index built: %lld bodies in %lld ms, %d still waiting\n", static_cast<long long>(run.indexed),
                    static_cast<long long>(t.elapsed()), q.value(0).toInt());
        if (q.value(0).toInt() != 0) return 1;
        ++argv;
        --argc;
    }
    TStoredListModel& list = *store.FDTbl1;
    list.open();  // the list as it is before a search
    bool agree = true;
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const QString name = arg.section(QLatin1Char('='), 0, 0);
        const TListFilter indexed = BuildSearchFilter(Criteria(arg.section(QLatin1Char('='), 1)));
        TListFilter scan = indexed;
        scan.bodyLines.clear();  // the same condition, every body read
        int matches[2] = {0, 0};
        for (int way = 0; way < (indexed.bodyLines.isEmpty() ? 1 : 2); ++way) {
            QElapsedTimer t;
            t.start();
            list.setFilter(way == 0 ? indexed : scan);
            const qint64 first = t.elapsed();
            const int firstRows = list.rowCount();
            while (list.canFetchMore()) list.fetchMore();
            const qint64 whole = t.elapsed();
            matches[way] = list.rowCount();
            const QString label = way == 0 ? name + (list.narrowedByBodyIndex() ? QStringLiteral("/index") : QString())
                                           : name + QStringLiteral("/scan");
            std::printf("%-16s first screen (%3d rows) %6lld ms   whole result %7lld ms   matches %d\n", qPrintable(label),
                        firstRows, static_cast<long long>(first), static_cast<long long>(whole), list.rowCount());
        }
        if (!indexed.bodyLines.isEmpty() && matches[0] != matches[1]) {
            std::printf("%-16s MISMATCH: index %d, scan %d\n", qPrintable(name), matches[0], matches[1]);
            agree = false;
        }
    }
    return agree ? 0 : 1;
}
