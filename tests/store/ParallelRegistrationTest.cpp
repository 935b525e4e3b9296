// Registration on two attachments at once: every message stored once,
// results reported in the order the messages came, a key seen twice
// updated rather than stuck between the lanes, refusals in their place.
#include "StoreTestSupport.h"
#include "store/ParallelRegistration.h"

#include <QSqlQuery>

class ParallelRegistrationTest : public StoreModeTest {};

TEST_P(ParallelRegistrationTest, StoresEachMessageOnceAndReportsInInputOrder)
{
    const QString file = fx->writeFile("m.eml", "bytes");
    QStringList reported, results;
    {
        TParallelRegistration lanes(2, {fx->fields, QStringLiteral("SYSDBA"), QString(), TStoreLogin{}}, fx->dialogs,
                                    [&](const TRegistrationRun::TResult& r) {
                                        reported << r.name;
                                        results << (r.stored() ? (r.result == TRegisterResult::Updated ? "updated" : "inserted")
                                                               : "refused");
                                    });
        for (int i = 0; i < 60; ++i) {
            TRegistrationInput in;
            // Every tenth message repeats the key of the one before it.
            const int key = i % 10 == 9 ? i - 1 : i;
            in.header.MessageId = QStringLiteral("<%1@x>").arg(key);
            in.header.MessageDate = "2024/01/01 10:00:00";
            in.header.MessageSubject = QStringLiteral("s%1").arg(i);
            in.awk_MessageFile = in.MessageFile = file;
            if (i == 30) lanes.refuse("not-a-file", "not a file");
            if (i == 40) in.header.MessageId.clear();  // refused by registration itself
            lanes.add(QStringLiteral("m%1").arg(i), in);
        }
        QString error;
        EXPECT_TRUE(lanes.finish(&error)) << error.toStdString();
        EXPECT_EQ(lanes.refused(), 2);
        EXPECT_EQ(lanes.updated(), 6);
    }
    QStringList expected;
    for (int i = 0; i < 60; ++i) {
        if (i == 30) expected << "not-a-file";
        expected << QStringLiteral("m%1").arg(i);
    }
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(results.at(expected.indexOf("m9")), "updated");
    EXPECT_EQ(results.at(expected.indexOf("m40")), "refused");
    EXPECT_EQ(fx->scalar("select count(*) from Message_IdxTbl").toInt(), 53);
    EXPECT_EQ(fx->scalar("select count(*) from Message_DatTBL").toInt(), 53);
    // The later message of a repeated key is what stays.
    EXPECT_EQ(fx->scalar("select Message_Subject from Message_IdxTbl where Message_ID = '<8@x>'").toString(), "s9");
}

QB_INSTANTIATE_MODES(ParallelRegistrationTest);
