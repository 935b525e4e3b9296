// The search dialog offscreen, over a real store in both modes: the values
// it opens with, the history boxes' keys, OK restricting the list and a
// refused range, Cancel, the body pane's widths, and the histories kept
// for the next run.
#include "StoreTestSupport.h"
#include "core/ParameterList.h"
#include "store/StoredListModel.h"
#include "store/ui/DBSelect.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {
// Widgets need a QApplication before the first one is created, and a process may have only one.
// SetUp() calls this for each test, so later calls find the existing instance and return.
void EnsureApplication()
{
    if (QCoreApplication::instance()) return;
    // QApplication keeps referring to argc and argv for as long as it lives, so they are static
    // rather than local. The object itself is left alive until the process ends.
    static int argc = 1;
    static char name[] = "test_store_ui";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The text is set directly, without key events; only Return is sent as a key. Window and focus are
// set first, because a line edit gets the focus only inside the active window.
void TypeAndEnter(QComboBox* box, const QString& text)
{
    QApplication::setActiveWindow(box->window());
    box->lineEdit()->setFocus();
    box->setEditText(text);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
}
} // namespace

class SearchDialogTest : public StoreModeTest {
protected:
    void SetUp() override
    {
        // Comes before the fixture's own setup so that the application object exists ahead of
        // everything else. The query below needs fx, so it has to stay after
        // StoreModeTest::SetUp().
        EnsureApplication();
        StoreModeTest::SetUp();
        QSqlQuery q(fx->store->connection());
        ASSERT_TRUE(q.prepare("insert into Message_IdxTbl (Message_ID, Message_Date, Sender_Name, Message_Subject, MailBody) "
                              "values (:i, :d, :s, :t, :b)"));
        // The dates decide the results below: "old" lies outside the default range of one month up
        // to today, the other two inside it. "old" and "today" share the start of their subject,
        // and only "other" has a body without a keyword.
        const struct {
            const char* id;
            QDate day;
            const char* subject;
            const char* body;
        } rows[] = {{"old", QDate(2020, 5, 1), "見積書", "古い見積"},
                    {"today", today, "見積書 今日", "請求書"},
                    {"other", today, "Other", "none"}};
        for (const auto& r : rows) {
            q.bindValue(":i", QString::fromUtf8(r.id));
            // Half past three in the afternoon makes the rows of today match only if the to-date
            // covers its whole day and not just midnight.
            q.bindValue(":d", QDateTime(r.day, QTime(15, 30), Qt::UTC));
            q.bindValue(":s", QStringLiteral("送信者"));
            q.bindValue(":t", QString::fromUtf8(r.subject));
            q.bindValue(":b", QString::fromUtf8(r.body));
            ASSERT_TRUE(q.exec());
        }
        // The histories are kept in this folder, so dialogs opened one after another in the same
        // test see what the earlier ones saved.
        folder = fx->work.path();
    }

    // Builds a new setup from the current params on each call, so params must be filled in before
    // the dialog is created. The OK callback captures this and uses the fixture's store and
    // window; a dialog must therefore not outlive the test.
    TSearchDialogSetup setup()
    {
        TSearchDialogSetup s;
        s.workingFolder = folder;
        s.ansiCodePage = 932;
        s.today = today;
        s.values = SearchValuesFromParameters(params, today);
        s.onOk = [this](const TSearchCriteria& c) { return ApplySearchCommand(*fx->store, window, fx->dialogs, c); };
        return s;
    }
    QStringList listedIds()
    {
        QStringList ids;
        for (int i = 0; i < fx->store->FDTbl1->rowCount(); ++i) ids << fx->store->FDTbl1->rowAt(i).MessageId;
        return ids;
    }

    // Read once per test, so the rows, the dialog's defaults and the expected dates agree even if
    // midnight passes while the test runs.
    QDate today = QDate::currentDate();
    QString folder;
    TParameterList params;
    TRecordingWindow window;
};

TEST_P(SearchDialogTest, OpensWithDefaultsAndCancelWritesThemBack)
{
    // An unset marker and a text that is no date lead to the same defaults: one month back for the
    // from-date, today for the to-date. For a text field the marker shows as blank, while a real
    // value such as 山田 is kept.
    params.setValue("FromDate", kUnsetMarker);
    params.setValue("ToDate", "not a date");
    params.setValue("Subject", kUnsetMarker);
    params.setValue("SenderName", "山田");
    TDBSelectFrm dlg(setup());
    EXPECT_EQ(dlg.windowTitle(), "DB検索");
    EXPECT_EQ(dlg.FromDatePicker->date(), today.addMonths(-1));
    EXPECT_EQ(dlg.ToDatePicker->date(), today);
    EXPECT_EQ(dlg.SubjectBox->currentText(), "");
    EXPECT_EQ(dlg.SenderBox->currentText(), "山田");
    // The dialog is never shown in this test, so isVisible() would be false in any case.
    // isVisibleTo() tells whether the pane would appear along with the dialog.
    EXPECT_FALSE(dlg.BodyPane->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.width(), dlg.scaled(354));

    dlg.FromDatePicker->setDate(QDate(2001, 1, 1));
    dlg.SenderBox->setEditText("changed");
    // Cancel drops the edits made just above. values() then gives back what the dialog opened
    // with, which means the default dates replace the marker and the unreadable text in params.
    dlg.CancelClick();
    WriteSearchValues(params, dlg.values());
    EXPECT_EQ(params.value("FromDate"), today.addMonths(-1).toString("yyyy/MM/dd"));
    EXPECT_EQ(params.value("ToDate"), today.toString("yyyy/MM/dd"));
    EXPECT_EQ(params.value("SenderName"), "山田");
    EXPECT_TRUE(fx->dialogs.shown.isEmpty());
}

TEST_P(SearchDialogTest, EnterStoresThePatternThenRunsOkWhichNarrowsTheList)
{
    DBConnectCommand(*fx->store, window, fx->dialogs);
    ASSERT_EQ(fx->store->FDTbl1->rowCount(), 3);
    TDBSelectFrm dlg(setup());
    dlg.show();
    // The first Enter only tidies the pattern and stores it: outer and inner blanks go, giving
    // "見積書*". It also makes OK the default button, and the dialog stays open.
    TypeAndEnter(dlg.SubjectBox, " 見積 書* ");
    EXPECT_EQ(dlg.SubjectHistory.entries.value(0), "見積書*");
    EXPECT_EQ(dlg.SubjectBox->currentText(), "見積書*");
    EXPECT_TRUE(dlg.OkButton->isDefault());
    EXPECT_TRUE(dlg.isVisible());
    // The next Enter is OK's: only today's 見積書 is in the month to today.
    QTest::keyClick(dlg.SubjectBox->lineEdit(), Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // "old" matches the subject but not the month, "other" matches the month but not the subject,
    // so one row is left.
    EXPECT_EQ(listedIds(), QStringList{"today"});
    EXPECT_TRUE(window.enabled.contains("DispMsgDat"));
    EXPECT_TRUE(window.checked.contains("DBConnect"));

    // A key other than Enter takes the default away again.
    TDBSelectFrm again(setup());
    again.show();
    TypeAndEnter(again.SenderBox, "送信者");
    QTest::keyClick(again.SenderBox->lineEdit(), Qt::Key_A);
    EXPECT_FALSE(again.OkButton->isDefault());
    // Backspace restores the text but not the default button. The Enter after it therefore counts
    // as a first Enter again and leaves the dialog open.
    QTest::keyClick(again.SenderBox->lineEdit(), Qt::Key_Backspace);
    QTest::keyClick(again.SenderBox->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(again.isVisible());
    // Closes with a code that is neither Accepted nor Rejected, without going through OK or
    // Cancel.
    again.done(2);
}

TEST_P(SearchDialogTest, RefusedRangeKeepsTheFilterAndResetsTheDates)
{
    DBConnectCommand(*fx->store, window, fx->dialogs);
    // Sets a filter first, so there is something that a refused search could wrongly replace.
    TSearchCriteria first;
    first.subject = "Other";
    ASSERT_TRUE(ApplySearchCommand(*fx->store, window, fx->dialogs, first));
    ASSERT_EQ(listedIds(), QStringList{"other"});

    TDBSelectFrm dlg(setup());
    // The from-date lies a month after the to-date, so no day can satisfy both.
    dlg.FromDatePicker->setDate(QDate(2024, 3, 1));
    dlg.ToDatePicker->setDate(QDate(2024, 2, 1));
    dlg.OkClick();
    EXPECT_EQ(fx->dialogs.texts(), QStringList{"日付範囲がとれません\r\n再度設定してください"});
    EXPECT_EQ(dlg.FromDatePicker->date(), today.addMonths(-1));
    EXPECT_EQ(dlg.ToDatePicker->date(), today);
    // The dialog ends as accepted although the range was refused. A caller learns of the refusal
    // from the message and the reset dates, not from the result code.
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(listedIds(), QStringList{"other"});
}

// A search says what it found and that the list shows only that; a list
// not yet read to its end says so by "以上".
TEST_P(SearchDialogTest, TheStatusSaysTheCountAndHowToShowEverythingAgain)
{
    DBConnectCommand(*fx->store, window, fx->dialogs);
    TSearchCriteria one;
    one.subject = "Other";
    ASSERT_TRUE(ApplySearchCommand(*fx->store, window, fx->dialogs, one));
    // The bracket directly after 件 is part of the check: a count still marked with 以上 would not
    // match this prefix.
    EXPECT_TRUE(window.status[kStoreStatusPanel].startsWith(QStringLiteral("検索結果: 1件（"))) << window.status[2].toStdString();
    EXPECT_TRUE(window.status[kStoreStatusPanel].contains(QStringLiteral("「DB接続」"))) << window.status[2].toStdString();

    QSqlQuery q(fx->store->connection());
    ASSERT_TRUE(q.prepare("insert into Message_IdxTbl (Message_ID, Message_Date, Message_Subject) values (:i, :d, 'many')"));
    // Five more than one batch, so the first read stops with rows left over and the count shown is
    // the batch size, not the total.
    const int many = TStoredListModel::kBatch + 5;
    for (int i = 0; i < many; ++i) {
        q.bindValue(":i", QString("many-%1").arg(i));
        q.bindValue(":d", QDateTime(today, QTime(10, 0), Qt::UTC));
        ASSERT_TRUE(q.exec());
    }
    TSearchCriteria lots;
    lots.subject = "many";
    ASSERT_TRUE(ApplySearchCommand(*fx->store, window, fx->dialogs, lots));
    EXPECT_TRUE(window.status[kStoreStatusPanel].startsWith(QStringLiteral("検索結果: %1件以上（").arg(TStoredListModel::kBatch)))
        << window.status[2].toStdString();
    while (fx->store->FDTbl1->canFetchMore()) fx->store->FDTbl1->fetchMore();
    // Once the rest has been fetched the text gives the exact total and no longer says 以上.
    EXPECT_TRUE(SearchResultText(*fx->store->FDTbl1).startsWith(QStringLiteral("検索結果: %1件（").arg(many)));
}

TEST_P(SearchDialogTest, KeywordsWidenTheDialogAndEverythingIsKeptForTheNextRun)
{
    // Keywords already on file make the dialog open wide with the body pane showing. This has to
    // be written before the dialog is created.
    ASSERT_TRUE(SaveHistoryFile(QDir(folder).filePath(kKeywordListFile), {"請求書", "見積"}));
    // Moves the range back far enough to take in the row from 2020, which the default month would
    // leave out.
    params.setValue("FromDate", "2000/01/01");
    {
        TDBSelectFrm dlg(setup());
        dlg.show();
        EXPECT_EQ(dlg.width(), dlg.scaled(708));
        // Width_org keeps the narrow width even while the dialog is wide; closing the pane returns
        // to that width.
        EXPECT_EQ(dlg.Width_org, dlg.scaled(354));
        EXPECT_TRUE(dlg.BodyPane->isVisible());
        // The memo gets what is left beside the fixed part: before scaling, 708 - 408 = 300.
        EXPECT_EQ(dlg.KeywordMemo->width(), dlg.width() - dlg.scaled(408));
        EXPECT_EQ(dlg.PaneButton->text(), "←");
        EXPECT_EQ(dlg.PaneButton->toolTip(), "本文検索 画面閉じる");
        TypeAndEnter(dlg.SenderBox, "送信者");
        dlg.JoinOr->setChecked(true);
        dlg.OkClick();  // either keyword, from that sender
        // "today" has only 請求書 in its body and "old" only 見積, so joining with "or" finds both,
        // newest first. Joining with "and" would find neither.
        EXPECT_EQ(listedIds(), (QStringList{"today", "old"}));
    }
    {
        TDBSelectFrm dlg(setup());
        dlg.show();
        // This is a new dialog object and params did not change, so the sender history must have
        // come from the working folder.
        EXPECT_EQ(dlg.SenderHistory.entries, QStringList{"送信者"});
        EXPECT_EQ(dlg.KeywordMemo->toPlainText(), "請求書\n見積");
        dlg.PaneButtonClick();
        EXPECT_EQ(dlg.width(), dlg.scaled(354));
        EXPECT_FALSE(dlg.BodyPane->isVisible());
        EXPECT_EQ(dlg.PaneButton->text(), "→");
        dlg.ClearButton->click();
        dlg.done(2);
    }
    {
        TDBSelectFrm dlg(setup());
        // Opens narrow now that the last dialog had its pane closed and Clear clicked before it
        // ended; with keywords on file it opened wide.
        EXPECT_EQ(dlg.width(), dlg.scaled(354));
        dlg.PaneButtonClick();
        EXPECT_EQ(dlg.width(), dlg.scaled(708));
        EXPECT_TRUE(dlg.BodyPane->isVisibleTo(&dlg));
        // A line holding a tab (pasted out of a table) is kept as typed.
        dlg.KeywordMemo->setPlainText("請求\t2023\n見積");
        dlg.done(2);
    }
    TDBSelectFrm dlg(setup());
    // The previous dialog ended through done(2), not OK, and its memo was saved all the same. The
    // tab must come back as a tab, neither splitting the line nor turning into a blank.
    EXPECT_EQ(dlg.KeywordMemo->toPlainText(), "請求\t2023\n見積");
}

QB_INSTANTIATE_MODES(SearchDialogTest);
