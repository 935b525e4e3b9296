// The list window's title clicks over a real store: one counter for all
// sortable columns, and the body's title leaving order and counter alone
// with the reason in the status bar.
#include "StoreTestSupport.h"
#include "store/Registration.h"
#include "store/ui/DBListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>

namespace {
// Makes the one QApplication that the widgets below need. A second one in the same process would
// be an error, so an existing instance is kept.
void EnsureApplication()
{
    if (QCoreApplication::instance()) return;
    // QApplication keeps a reference to argc and the argv pointers for its whole life, so these
    // have to be static rather than locals.
    static int argc = 1;
    static char name[] = "test_store_ui";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}
} // namespace

TEST(ListView, BodyTitleKeepsOrderAndCounterAndSaysWhy)
{
    EnsureApplication();
    TStoreFixture fx(TStoreMode::Embedded);
    ASSERT_TRUE(fx.ready()) << fx.failure().toStdString();
    int n = 0;
    for (const char* sender : {"bob", "Alice", "carol"}) {
        // n numbers the messages from 1, so bob, Alice and carol get the dates 2023/01/01 to
        // 2023/01/03 and ids that differ.
        TRegistrationInput in;
        in.header.MessageId = QStringLiteral("<%1@x>").arg(++n);
        in.header.MessageDate = QStringLiteral("2023/01/0%1 10:00:00").arg(n);
        in.header.SenderName = QString::fromUtf8(sender);
        in.bodyText = QStringLiteral("body %1").arg(n);
        in.awk_MessageFile = in.MessageFile = fx.writeFile("m.eml", "x");
        ASSERT_TRUE(RegisterMessage(*fx.store, in).ok());
    }
    TStoredListModel& list = *fx.store->FDTbl1;
    // The frame works on this counter, which the test reads back after each click.
    int srtcnum = 0;
    TDBListFrm frame(&list, srtcnum);
    list.open();
    QSignalSpy said(&frame, &TDBListFrm::statusMessage);
    QHeaderView* header = frame.DBGrid1->horizontalHeader();

    emit header->sectionClicked(ColSenderName);  // counter 0: descending
    EXPECT_EQ(srtcnum, 1);
    EXPECT_EQ(list.rowAt(0).SenderName, "carol");
    const QString before = list.rowAt(0).MessageId;

    // With the counter still at 1, the next click on the sender title sorts ascending; a click
    // counted here would have turned that round.
    emit header->sectionClicked(ColMailBody);
    EXPECT_EQ(srtcnum, 1);
    EXPECT_EQ(list.rowAt(0).MessageId, before);
    EXPECT_EQ(list.sortColumn(), ColSenderName);
    ASSERT_EQ(said.count(), 1);
    EXPECT_EQ(said.at(0).at(0).toString(), kBodyNotSortedText);

    emit header->sectionClicked(ColSenderName);  // counter 1: ascending
    EXPECT_EQ(list.rowAt(0).SenderName, "Alice");
    EXPECT_EQ(said.count(), 1);
}
