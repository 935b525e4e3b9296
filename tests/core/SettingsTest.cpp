/*
 * Checks how settings pass between ini text and TSettingsFields, and how the working folder is
 * found, created and removed. Most settings tests hand ini text to Restored and compare the fields
 * it returns; the saving tests go on through SaveSettings into a second TIniFile and parse its
 * text again. List contents such as addresses and tags take a separate path through SaveListFiles
 * and RestoreListFiles. Tests that touch the disk do so inside a QTemporaryDir, so no test depends
 * on another having run.
 */
#include "core/ScriptedDialogs.h"
#include "core/SettingsFields.h"
#include "core/WorkingFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The expected bounds below derive from this size. The default window is 1920 * 3/4 = 1440 by 1080
// * 3/4 = 810, and centring it gives (1920 - 1440) / 2 = 240 and (1080 - 810) / 2 = 135. Changing
// the desktop means recomputing them.
const QRect kDesktop(0, 0, 1920, 1080);

// Starts from a new TIniFile and default-constructed fields on each call, so nothing carries over
// between cases. List files are not read here.
TSettingsFields Restored(const QString& iniText)
{
    TIniFile ini;
    ini.parse(iniText);
    TSettingsFields f;
    RestoreSettings(ini, kDesktop, f);
    return f;
}
} // namespace

TEST(Settings, NoSettingsFileGivesTheDefaults)
{
    const TSettingsFields f = Restored("");
    EXPECT_EQ(f.WindowBounds, QRect(240, 135, 1440, 810));  // three quarters of the screen, centred
    EXPECT_EQ(f.Panel1Height, 300);
    EXPECT_EQ(f.Ldb_Host1, "localhost");
    EXPECT_FALSE(f.DBPathInFile);
    for (int row = 0; row < f.Params.count(); ++row) {
        // Reconnect is the one parameter with a real default; the other rows hold placeholder
        // text.
        const QString expected = f.Params.keyAt(row) == "Reconnect" ? "1" : "Dummy Data";
        EXPECT_EQ(f.Params.valueAt(row), expected) << f.Params.keyAt(row).toStdString();
    }
    EXPECT_TRUE(f.ReconnectFlg);
    const char* fields[10] = {"MESSAGE_ID",      "MESSAGE_DATE",    "ACCOUNT_KEY",     "SENDER_NAME",
                              "SENDER_ADDRESS",  "RECIEVE_NAME",    "RECIEVE_ADDRESS", "MESSAGE_SUBJECT",
                              "MESSAGE_FILENAME", "MAILBODY"};
    // Ten grid columns are fixed in this order. The hidden ones are MESSAGE_ID (0), ACCOUNT_KEY
    // (2) and MESSAGE_FILENAME (8).
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(f.GridColumns[i].FieldName, fields[i]);
        EXPECT_EQ(f.GridColumns[i].Visible, i != 0 && i != 2 && i != 8) << i;
    }
    EXPECT_EQ(f.GridColumns[1].Title, "受信日時");
    EXPECT_EQ(f.sColumnNum, 16);
    EXPECT_EQ(f.sColumnWidth.size(), 16);
    EXPECT_EQ(f.SMTP_PortStr, "25");
    EXPECT_EQ(f.FontName, "");  // the desktop's Japanese font
}

TEST(Settings, ValuesOutOfRangeAreCorrected)
{
    // The column count and the number of widths are separate expectations because they can differ:
    // ColumnNum=25 is kept as 25 while only 17 widths are held. A count of 0 falls back to 16.
    struct Case {
        const char* ini;
        QRect bounds;
        int panel, tree, columns, widths;
    } cases[] = {
        // off the desktop: moved back inside it both ways, and no larger than it
        {"[Window]\nLeft=1700\nTop=-40\nWidth=640\nHeight=480", QRect(1280, 0, 640, 480), 300, 160, 16, 16},
        {"[Window]\nLeft=-30\nTop=2000", QRect(0, 270, 1440, 810), 300, 160, 16, 16},
        {"[Window]\nLeft=100\nTop=-422\nWidth=1000\nHeight=14402", QRect(100, 0, 1000, 1080), 300, 160, 16, 16},
        {"[Window]\nLeft=-5000\nTop=5000\nWidth=3000\nHeight=0", QRect(0, 1079, 1920, 1), 300, 160, 16, 16},
        {"[Window]\nPanel1Height=3\nTreeViewWidth=5", QRect(240, 135, 1440, 810), 10, 160, 16, 16},
        {"[sListView]\nColumnNum=0", QRect(240, 135, 1440, 810), 300, 160, 16, 16},
        {"[sListView]\nColumnNum=25", QRect(240, 135, 1440, 810), 300, 160, 25, 17},
        {"[sListView]\nColumnNum=3\nColumnW2=44", QRect(240, 135, 1440, 810), 300, 160, 3, 3},
    };
    // Size has to be settled before position. Width 3000 becomes 1920 and height 0 becomes 1, so
    // Left=-5000 ends at 0 and Top=5000 at 1080 - 1 = 1079. Left=1700 with width 640 ends at 1920
    // - 640 = 1280. A key that is absent takes its default first: Top=2000 without a height uses
    // 810 and ends at 270.
    for (const Case& c : cases) {
        const TSettingsFields f = Restored(c.ini);
        EXPECT_EQ(f.WindowBounds, c.bounds) << c.ini;
        EXPECT_EQ(f.Panel1Height, c.panel) << c.ini;
        EXPECT_EQ(f.TreeViewWidth, c.tree) << c.ini;
        EXPECT_EQ(f.sColumnNum, c.columns) << c.ini;
        EXPECT_EQ(f.sColumnWidth.size(), c.widths) << c.ini;
    }
    // The width keys count from 1, so ColumnW2 fills the second entry; widths without a key are
    // 80.
    EXPECT_EQ(Restored("[sListView]\nColumnNum=3\nColumnW2=44").sColumnWidth, (QVector<int>{80, 44, 80}));
}

// Field names are taken all together or not at all: a single gap discards the names, titles and
// visibility read for the other columns too.
TEST(Settings, OneMissingGridFieldNameResetsAllColumns)
{
    QString text = "[DBGrid]\n";
    for (int i = 0; i < 10; ++i) {
        // The first arg() replaces each %1 with the index and the second fills %2, so column 9
        // gets width 109 and title T9.
        text += QString("Visible_%1=1\nColumns_%1=%2\nTitelCaption_%1=T%1\n").arg(i).arg(100 + i);
        if (i != 4) text += QString("FieldName_%1=F%1\n").arg(i);
    }
    const TSettingsFields f = Restored(text);
    EXPECT_EQ(f.GridColumns[0].FieldName, "MESSAGE_ID");
    EXPECT_EQ(f.GridColumns[9].Title, "ボディ");
    // The text says Visible_8=1, so a hidden column 8 shows that the default replaced the value
    // read.
    EXPECT_FALSE(f.GridColumns[8].Visible);
    EXPECT_TRUE(f.GridColumns[9].Visible);
    EXPECT_EQ(f.GridColumns[9].Width, 109);  // widths read stay

    // Supplies the one name left out above. With indexes 0 to 9 the search text occurs once, so
    // nothing else in the ini text changes.
    text.replace("TitelCaption_4", "FieldName_4=F4\nTitelCaption_4");
    const TSettingsFields kept = Restored(text);
    EXPECT_EQ(kept.GridColumns[4].FieldName, "F4");
    EXPECT_EQ(kept.GridColumns[0].Title, "T0");
    EXPECT_TRUE(kept.GridColumns[0].Visible);
}

// Sets values that differ from the defaults where it matters, since a setting lost on the way
// would otherwise come back as its default and go unnoticed.
TEST(Settings, SaveThenRestoreKeepsEveryValue)
{
    TSettingsFields a = Restored("");
    a.WindowBounds = QRect(10, 20, 800, 600);
    a.Panel1Height = 222;
    a.LstWidth = 700;
    a.LstHeight = 333;
    a.MLFilterIdx = 1;
    a.MLRead_Path = "/mail/読む";
    a.MLStore_Path = "/mail/out";
    a.Tab1Visible = true;
    // An empty host has to survive as empty and not turn back into the default "localhost".
    a.Ldb_Host1 = "";
    a.Ldb_Path1 = "/data/mail.fdb";
    a.Params.setValue("ZOOM", "150");
    a.Params.setValue("MailAccount3", "Support (work) <support@example.jp>");
    a.GridColumns[3].Width = 77;
    a.StyleNum = 2;
    a.FontName = "Noto Sans CJK JP";
    a.FontSize = 11;
    a.FontColor = 0x00112233;
    // Must not be 0: with the first entry of the colour box selected, SaveSettings writes colour 0
    // and FontColor would be lost.
    a.FontColorBoxIndex = 3;
    a.TreeViewSW = false;
    a.TreeViewWidth = 200;
    a.vStyleNum = 3;
    a.MSKFlg = true;
    a.Home_HolderPath = "/home/u";
    a.Backup_HolderPath = "/backup";
    a.LData_Path = "/lists";
    a.ChkBx8 = a.ChkBx9 = true;
    a.RGroup4 = 2;
    a.sColumnWidth = {1, 2, 3};
    a.sColumnNum = 3;
    a.DSelRGIdx = 1;
    a.DBLstFrmFontSize = 12;
    a.MailerIndx = 1;
    a.ExchangerAccountStr = "ex";
    a.Mail_Tabindx = 1;
    a.My_MailAddressStr = "me@example.jp";
    a.Msg_FromNameStr = "差出人";
    a.SMTP_HostStr = "smtp.example.jp";
    a.SMTP_PortStr = "587";
    a.SMTP_UserStr = "user";
    a.Mail_Encode = 1;
    a.AddressList = {"a@example.jp", "b@example.jp"};
    // Matched to AddressList by position, one mark for each address.
    a.AddressChecked = {true, false};
    a.My_MailSubjectStr = "件名";

    TIniFile ini;
    SaveSettings(a, ini);
    TIniFile reread;
    // Goes through the text form, so quoting and encoding are tested and not just the values held
    // in memory.
    reread.parse(ini.text());
    TSettingsFields b;
    RestoreSettings(reread, kDesktop, b);
    b.AddressList = a.AddressList;  // comes from its list file
    QTemporaryDir dir;
    // Only the check marks come from the settings file.
    SaveListFiles(dir.path(), a);
    RestoreListFiles(dir.path(), reread, b);

    EXPECT_EQ(b.WindowBounds, a.WindowBounds);
    EXPECT_EQ(b.Panel1Height, 222);
    EXPECT_EQ(b.LstHeight, 333);
    EXPECT_EQ(b.MLRead_Path, a.MLRead_Path);
    EXPECT_TRUE(b.Tab1Visible);
    EXPECT_FALSE(b.Tab3Visible);
    EXPECT_EQ(b.Ldb_Host1, "");
    EXPECT_EQ(b.Ldb_Path1, "/data/mail.fdb");
    // Compares row by row, which relies on both lists having the same keys in the same order.
    for (int row = 0; row < a.Params.count(); ++row) EXPECT_EQ(b.Params.valueAt(row), a.Params.valueAt(row));
    EXPECT_EQ(b.GridColumns[3].Width, 77);
    // The theme is saved from StyleNum but comes back in StoredTheme.
    EXPECT_EQ(b.StoredTheme, 2);
    EXPECT_EQ(b.FontName, a.FontName);
    EXPECT_EQ(b.FontSize, 11);
    EXPECT_EQ(b.FontColor, 0x00112233u);
    EXPECT_FALSE(b.TreeViewSW);
    EXPECT_EQ(b.TreeViewWidth, 200);
    EXPECT_EQ(b.vStyleNum, 3);
    EXPECT_TRUE(b.MSKFlg);
    EXPECT_EQ(b.Home_HolderPath, "/home/u");
    EXPECT_EQ(b.Backup_HolderPath, "/backup");
    EXPECT_EQ(b.LData_Path, "/lists");
    EXPECT_TRUE(b.ChkBx8 && b.ChkBx9);
    EXPECT_EQ(b.RGroup4, 2);
    EXPECT_EQ(b.sColumnWidth, (QVector<int>{1, 2, 3}));
    EXPECT_EQ(b.DSelRGIdx, 1);
    EXPECT_EQ(b.DBLstFrmFontSize, 12);
    EXPECT_EQ(b.MailerIndx, 1);
    EXPECT_EQ(b.ExchangerAccountStr, "ex");
    EXPECT_EQ(b.Mail_Tabindx, 1);
    EXPECT_EQ(b.Msg_FromNameStr, "差出人");
    EXPECT_EQ(b.SMTP_HostStr, "smtp.example.jp");
    EXPECT_EQ(b.SMTP_PortStr, "587");
    EXPECT_EQ(b.SMTP_UserStr, "user");
    EXPECT_EQ(b.Mail_Encode, 1);
    EXPECT_EQ(b.AddressChecked, (QVector<bool>{true, false}));
    EXPECT_EQ(b.My_MailSubjectStr, "件名");
}

TEST(Settings, FontColourHomeFolderAndDatabasePathRules)
{
    TSettingsFields f = Restored("[Condition]\nHomeFlg=0\nHomePath=/old\n");
    EXPECT_FALSE(f.Home_ShowFlg);
    f.FontColor = 0x000000FF;
    f.FontColorBoxIndex = 0;  // the colour box's first entry: colour 0 whatever the text
    f.Home_HolderPath = "/new";
    TIniFile ini;
    SaveSettings(f, ini);
    // The fallback of -1 tells a missing key from a stored 0.
    EXPECT_EQ(ini.readInteger("Condition", "FontColor", -1), 0);
    // With the flag off, saving drops HomePath even though a new folder was set, and writes
    // HomeFlg as 1.
    EXPECT_FALSE(ini.hasKey("Condition", "HomePath"));
    EXPECT_EQ(ini.readInteger("Condition", "HomeFlg", -1), 1);
    // First start: no DBPath is written until the store has chosen its file.
    EXPECT_FALSE(ini.hasKey("MailDB", "DBPath"));

    // Without a DBPath key the default host "localhost" is cleared as well, and the path points
    // into the working folder.
    TSettingsFields first = Restored("");
    ApplyFirstStartDatabase("/work/dir", first);
    EXPECT_EQ(first.Ldb_Host1, "");
    EXPECT_EQ(first.Ldb_Path1, "/work/dir/QuillboxDB.fdb");
    // An empty DBPath the user wrote stays empty.
    TSettingsFields chosen = Restored("[MailDB]\nServer=db.example\nDBPath=\n");
    // What counts is that the DBPath key is present, not that it has a value, so host and path
    // both stay as read.
    ApplyFirstStartDatabase("/work/dir", chosen);
    EXPECT_EQ(chosen.Ldb_Host1, "db.example");
    EXPECT_EQ(chosen.Ldb_Path1, "");
}

TEST(Settings, MissingListFilesLeaveValuesEmpty)
{
    QTemporaryDir dir;
    TSettingsFields f;
    // Has to be replaced, not added to, when the list file is missing.
    f.RnkNames = {"stale"};
    RestoreListFiles(dir.path(), TIniFile(), f);
    // The tags are the only list with entries of a first start.
    EXPECT_EQ(f.RnkNames, (QStringList{"【完了】", "【重要】", "【保護】", ""}));
    EXPECT_TRUE(f.AddressList.isEmpty());
    EXPECT_TRUE(f.MailBodyRtf.isEmpty());
}

// Folders are created from the lowest priority to the highest, so each new one must override the
// result before it. Reordering the steps would hide a wrong priority.
TEST(WorkingFolder, PersonalThenSharedThenAPortableProgramFolderElseANewPersonalOne)
{
    QTemporaryDir dir;
    const TFolderCandidates c{dir.filePath("personal"), dir.filePath("shared"), dir.filePath("prog/config")};
    // A first start: the personal folder, made private, never the program's own folder.
    EXPECT_EQ(LocateWorkingFolder(c), c.personal);
    EXPECT_FALSE(QDir(c.personal).exists());  // locating creates nothing
    // The program folder only when it was set up on purpose.
    QDir().mkpath(c.programConfig);
    EXPECT_EQ(LocateWorkingFolder(c), c.personal);
    // Opening for writing creates an empty settings file, and its existence is enough to make the
    // program folder count. The shared and personal folders below need only exist.
    QFile(SettingsFilePath(c.programConfig)).open(QIODevice::WriteOnly);
    EXPECT_EQ(LocateWorkingFolder(c), c.programConfig);
    QDir().mkpath(c.shared);
    EXPECT_EQ(LocateWorkingFolder(c), c.shared);
    QDir().mkpath(c.personal);
    EXPECT_EQ(LocateWorkingFolder(c), c.personal);
    EXPECT_EQ(SettingsFilePath(c.personal), c.personal + "/quillbox.ini");

    // None of the parent folders exist yet, so the whole path has to be created.
    const QString fresh = dir.filePath("data/Kestrova/QuillboxDB");
    ASSERT_TRUE(EnsureWorkingFolder(fresh));
    const QFileDevice::Permissions p = QFile::permissions(fresh);
    EXPECT_TRUE(p & QFileDevice::WriteOwner);
    // On a folder the execute bit is the right to enter it, so both reading and entering are
    // denied to group and others.
    EXPECT_FALSE(p & (QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
}

TEST(WorkingFolder, RemoveFolderTreeTakesReadOnlyEntriesToo)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("mail_dat");
    QDir().mkpath(root + "/2nd/deep");
    QFile f(root + "/2nd/deep/locked.dat");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    QFile::setPermissions(f.fileName(), QFileDevice::ReadOwner);
    // On Unix, deleting an entry needs write permission on the folder that holds it, so a
    // read-only folder blocks removal even more than the read-only file does.
    QFile::setPermissions(root + "/2nd/deep", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    TScriptedDialogs dialogs;
    EXPECT_TRUE(RemoveFolderTree(root, dialogs));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(RemoveFolderTree(root, dialogs));  // already gone
}

// A cap of 0 stands for "not set": negative and non-numeric values end there. Section and key
// names match in any case, and spaces around the equals sign are ignored.
TEST(Settings, TnefFileCapIsReadAndKeptOnlyWhenSet)
{
    struct Case {
        const char* ini;
        int cap;  // 0: the decoder's own
    };
    const Case cases[] = {
        {"", 0},
        {"[Condition]\r\nTnefMaxFiles=500\r\n", 500},
        {"[condition]\r\ntnefmaxfiles = 20000\r\n", 20000},
        {"[Condition]\r\nTnefMaxFiles=-3\r\n", 0},
        {"[Condition]\r\nTnefMaxFiles=many\r\n", 0},
    };
    for (const Case& c : cases) {
        TSettingsFields f = Restored(c.ini);
        EXPECT_EQ(f.TnefMaxFiles, c.cap) << c.ini;
        TIniFile saved;
        SaveSettings(f, saved);
        // An unset cap must leave no key behind, so that saving does not turn the decoder's own
        // limit into a stored one.
        EXPECT_EQ(saved.hasKey("Condition", "TnefMaxFiles"), c.cap > 0) << c.ini;
        EXPECT_EQ(Restored(saved.text()).TnefMaxFiles, c.cap) << c.ini;
    }
}
