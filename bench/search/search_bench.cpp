// Searches on a filled store, through the list the window shows: the time
// until the first screen of results is there and until the whole result is
// known, and how many rows match. Each search is given as KEY=VALUE[;...]
// with the keys from, to, subject, sender, body (repeatable) and all.
#include "store/DmLdb.h"
#include "core/Dialogs.h"
#include "core/SettingsFields.h"
#include "store/SearchCondition.h"
#include "store/StoreHost.h"
#include "store/StoredListModel.h"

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
    TStoredListModel& list = *store.FDTbl1;
    list.open();  // the list as it is before a search
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const QString name = arg.section(QLatin1Char('='), 0, 0);
        const TSearchCriteria c = Criteria(arg.section(QLatin1Char('='), 1));
        QElapsedTimer t;
        t.start();
        list.setFilter(BuildSearchFilter(c));
        const qint64 first = t.elapsed();
        const int firstRows = list.rowCount();
        while (list.canFetchMore()) list.fetchMore();
        const qint64 whole = t.elapsed();
        std::printf("%-14s first screen (%3d rows) %6lld ms   whole result %7lld ms   matches %d\n", qPrintable(name),
                    firstRows, static_cast<long long>(first), static_cast<long long>(whole), list.rowCount());
    }
    return 0;
}
