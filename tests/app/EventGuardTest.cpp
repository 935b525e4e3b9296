// An error that no command caught reaches the general error report, and the
// program goes on handling events.
#include "app/GuardedApplication.h"
#include "core/ScriptedDialogs.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(EventGuard, AnErrorThrownInASlotIsReportedAndTheProgramGoesOn)
{
    int argc = 1;
    char name[] = "test_eventguard";
    char* argv[] = {name, nullptr};
    TGuardedApplication app(argc, argv);
    TScriptedDialogs dialogs;
    app.setErrorReport(&dialogs);

    QPushButton button(QStringLiteral("sort"));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        if (++clicks == 1) throw std::runtime_error("Error reading data from the connection.");
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, "error");
    EXPECT_EQ(dialogs.shown[0].text, "Error reading data from the connection.");

    // Still running: the next click and a timer are handled as usual.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    QTRY_VERIFY_WITH_TIMEOUT(fired, 2000);
    EXPECT_TRUE(fired);

    // Something that is not a standard error still gets a readable line.
    QTimer::singleShot(0, [] { throw 42; });
    QTRY_COMPARE_WITH_TIMEOUT(app.uncaughtErrors(), 2, 2000);
    EXPECT_EQ(dialogs.shown.size(), 2);
    EXPECT_FALSE(dialogs.shown.last().text.isEmpty());
}
