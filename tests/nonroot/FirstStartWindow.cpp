// The window's first start as the user who runs it, on his display: the
// personal working folder and its store are made under his home, a message
// is opened and registered. Run by run-as-user.sh only, since it works in
// the real home of whoever runs it.
#include "app/HtmlView.h"
#include "app/QlbxMain.h"
#include "app/MessageViewer.h"
#include "core/ScriptedDialogs.h"
#include "core/WorkingFolders.h"
#include "store/DmLdb.h"
#include "store/Registration.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QSqlQuery>
#include <gtest/gtest.h>

TEST(FirstStartWindow, OpensAMessageAndRegistersIt)
{
    const QString message = qEnvironmentVariable("QUILLBOX_NONROOT_MESSAGE");
    ASSERT_TRUE(QFileInfo::exists(message)) << message.toStdString();
    int argc = 1;
    char name[] = "quillbox";
    char* argv[] = {name, nullptr};
    RegisterHtmlViewSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    const TFolderCandidates folders = TFolderCandidates::fromEnvironment();
    const QString workDir = LocateWorkingFolder(folders);
    ASSERT_FALSE(QFileInfo::exists(SettingsFilePath(workDir))) << "not a first start: " << workDir.toStdString();
    TScriptedDialogs dialogs;
    {
        TFrmQlbx w({}, folders, &dialogs);
        w.FormCreate();
        w.show();
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
        ASSERT_TRUE(w.Dm_Ldb->connected()) << w.windowTitle().toStdString();
        EXPECT_TRUE(w.windowTitle().endsWith("QuillboxDB.fdb")) << w.windowTitle().toStdString();
        EXPECT_TRUE(QFileInfo::exists(workDir + "/QuillboxDB.fdb"));

        w.OpenMessageFiles({message});
        EXPECT_FALSE(w.viewer().headerBox(0)->text().isEmpty()) << "the message was not shown";
        w.DBUpdateExecute();
        ASSERT_TRUE(w.LastRegisterResult.has_value());
        EXPECT_EQ(*w.LastRegisterResult, TRegisterResult::Inserted) << dialogs.texts().join(" | ").toStdString();
        QSqlQuery count(w.Dm_Ldb->connection());
        ASSERT_TRUE(count.exec("select count(*) from MESSAGE_IDXTBL") && count.next());
        EXPECT_EQ(count.value(0).toInt(), 1);
        w.close();
    }
    EXPECT_TRUE(QFileInfo::exists(SettingsFilePath(workDir)));
}
