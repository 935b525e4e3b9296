// The stored-message list with many rows: time until the first screen is
// there, and the memory that costs, at two store sizes.
#include "store/DmLdb.h"
#include "core/Dialogs.h"
#include "core/SettingsFields.h"
#include "store/StoreHost.h"
#include "store/StoredListModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <cstdio>

namespace {
long RssKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

class TQuietDialogs : public Dialogs {
public:
    void information(const QString&) override {}
    void error(const QString&) override {}
    Answer question(const QString&, Answer a) override { return a; }
    QStringList openFiles(const QString&, const QString&, const QStringList&, int*) override { return {}; }
    QString saveFile(const QString&, const QString&, const QStringList&, int*) override { return {}; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: store_list_bench DBFILE ROWS\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int rows = QString::fromLocal8Bit(argv[2]).toInt();
    TSettingsFields fields;
    fields.Ldb_Host1.clear();
    fields.Ldb_Path1 = path;
    TPlainStoreHost host;
    TQuietDialogs dialogs;
    TDm_Ldb store(fields, host, dialogs);
    store.OpenStore();
    {
        QSqlDatabase db = store.connection();
        QSqlQuery count(db);
        count.exec("select count(*) from Message_IdxTbl");
        count.next();
        const int have = count.value(0).toInt();
        count.finish();
        db.transaction();
        QSqlQuery q(db);
        q.prepare("insert into Message_IdxTbl (Message_ID, Message_Date, Sender_Name, Message_Subject, MailBody) "
                  "values (:i, :d, :s, :t, :b)");
        for (int i = have; i < rows; ++i) {
            q.bindValue(":i", QStringLiteral("<row-%1@example.org>").arg(i));
            q.bindValue(":d", QDateTime(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i * 37));
            q.bindValue(":s", QStringLiteral("送信者 %1").arg(i % 500));
            q.bindValue(":t", QStringLiteral("件名 %1 Subject").arg(i));
            q.bindValue(":b", QStringLiteral("本文 body text of message %1\r\n").repeated(20).arg(i));
            q.exec();
            if (i % 10000 == 9999) {
                q.finish();
                db.commit();
                db.transaction();
            }
        }
        q.finish();
        db.commit();
    }
    store.close();
    store.open();
    const long before = RssKb();
    QElapsedTimer t;
    t.start();
    store.FDTbl1->open();
    const qint64 ms = t.elapsed();
    const long after = RssKb();
    std::printf("rows stored %d: first screen (%d rows) in %lld ms, list memory %ld kB\n", rows,
                store.FDTbl1->rowCount(), static_cast<long long>(ms), after - before);
    return 0;
}
