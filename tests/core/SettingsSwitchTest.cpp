/*
 * Switches the settings between a personal and a shared folder and checks both the result and the
 * files left behind. Each test lays out files under a temporary folder, scripts the answers to the
 * questions, and passes the folder now in use, which sets the direction of the switch. The result
 * then tells the caller which folder to work in, whether to restart and whether the user
 * cancelled.
 */
#include "core/ScriptedDialogs.h"
#include "core/SettingsSwitch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Makes the parent folder first, because the candidate folders do not exist until something is put
// in them. The assertion needs a void function and leaves only this helper when it fails.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The marker tells a missing file from an empty one.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The temporary folder must stay declared before the candidates, whose paths are built from it.
// These are only names at first, so a test decides which folders exist.
struct Folders {
    QTemporaryDir dir;
    TFolderCandidates c{dir.filePath("personal"), dir.filePath("shared"), dir.filePath("config")};
};
} // namespace

// The caption names the action on offer, not the present state: without a personal folder it
// offers the switch to personal settings.
TEST(SettingsSwitch, CaptionFollowsThePersonalFolder)
{
    Folders f;
    EXPECT_EQ(SettingsSwitchCaption(f.c), "個別設定にする");
    QDir().mkpath(f.c.personal);
    EXPECT_EQ(SettingsSwitchCaption(f.c), "共通設定にする");
}

TEST(SettingsSwitch, ToSharedAnsweringNoRestartsAndLeavesSharedFilesAlone)
{
    Folders f;
    WriteFile(f.c.personal + "/quillbox.ini", "personal");
    WriteFile(f.c.shared + "/quillbox.ini", "shared");
    TScriptedDialogs d;
    // One answer serves for two texts, as the second is only the restart notice. Answering No also
    // removes the personal folder.
    d.answers = {Dialogs::Answer::No};
    const TSwitchResult r = SwitchSettings(f.c, f.c.personal, d);
    EXPECT_FALSE(r.cancelled);
    EXPECT_TRUE(r.restart);
    EXPECT_FALSE(r.commonConfigFlg);
    EXPECT_EQ(r.workingFolder, f.c.shared);
    EXPECT_EQ(ReadFile(f.c.shared + "/quillbox.ini"), "shared");
    EXPECT_FALSE(QFileInfo::exists(f.c.personal));
    EXPECT_EQ(d.texts(), (QStringList{"現在の設定を共通設定にコピーしますか？「No」のときは、すでにある共通設定になります",
                                      "プログラムを再起動します"}));
}

TEST(SettingsSwitch, ToSharedAnsweringYesCopiesAndCarriesOn)
{
    Folders f;
    WriteFile(f.c.personal + "/quillbox.ini", "personal");
    WriteFile(f.c.personal + "/$RNK_Name.Txt", "tags");
    WriteFile(f.c.shared + "/quillbox.ini", "shared");
    TScriptedDialogs d;
    d.answers = {Dialogs::Answer::Yes};
    // Yes overwrites the shared file with the personal one and brings the tag list along, and no
    // restart is needed.
    const TSwitchResult r = SwitchSettings(f.c, f.c.personal, d);
    EXPECT_FALSE(r.restart);
    EXPECT_TRUE(r.commonConfigFlg);
    EXPECT_EQ(ReadFile(f.c.shared + "/quillbox.ini"), "personal");
    EXPECT_EQ(ReadFile(f.c.shared + "/$RNK_Name.Txt"), "tags");
    EXPECT_EQ(r.workingFolder, f.c.shared);

    // Closing the question another way changes nothing.
    WriteFile(f.c.personal + "/quillbox.ini", "again");
    d.answers = {Dialogs::Answer::Cancel};
    EXPECT_TRUE(SwitchSettings(f.c, f.c.personal, d).cancelled);
    EXPECT_TRUE(QFileInfo::exists(f.c.personal + "/quillbox.ini"));
}

TEST(SettingsSwitch, ToSharedWithoutSharedFolderAsksNothing)
{
    Folders f;
    WriteFile(f.c.personal + "/quillbox.ini", "personal");
    TScriptedDialogs d;
    // Nothing was written to the shared folder, so it does not exist. There is nothing to choose
    // between, and the program's own configuration folder becomes the working folder.
    const TSwitchResult r = SwitchSettings(f.c, f.c.personal, d);
    EXPECT_TRUE(d.shown.isEmpty());
    EXPECT_EQ(r.workingFolder, f.c.programConfig);
    EXPECT_FALSE(r.restart);
}

TEST(SettingsSwitch, ToPersonalCopiesFromSharedOrStartsFromInitialSettings)
{
    Folders f;
    WriteFile(f.c.shared + "/quillbox.ini", "shared");
    WriteFile(f.c.programConfig + "/quillbox.ini", "initial");
    WriteFile(f.c.programConfig + "/$MSK_List.Txt", "masks");
    TScriptedDialogs d;
    d.answers = {Dialogs::Answer::Yes};
    TSwitchResult r = SwitchSettings(f.c, f.c.shared, d);
    EXPECT_EQ(r.workingFolder, f.c.personal);
    EXPECT_EQ(ReadFile(f.c.personal + "/quillbox.ini"), "shared");
    EXPECT_EQ(d.texts(), QStringList{"共通設定からコピーしますか？「No」のときは初期設定になります"});

    // Back to shared (keeping the shared files), then to personal from the initial settings.
    QDir(f.c.personal).removeRecursively();
    // The personal folder was removed just before, so this switch builds it anew. With No, both
    // files come from the program's configuration folder, although the shared folder still has its
    // own quillbox.ini.
    d.answers = {Dialogs::Answer::No};
    r = SwitchSettings(f.c, f.c.shared, d);
    EXPECT_EQ(ReadFile(f.c.personal + "/quillbox.ini"), "initial");
    EXPECT_EQ(ReadFile(f.c.personal + "/$MSK_List.Txt"), "masks");
    EXPECT_FALSE(r.restart);
}
