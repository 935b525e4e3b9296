/*
 * Checks that settings and list files keep their content through parsing, changing and writing.
 * The settings tests parse text or write keys, then look values up by section and key with a
 * default to fall back on. Several feed the output of text() or save() into a second TIniFile, so
 * the reader and the writer are held to the same rules. The tests that touch the disk work in a
 * temporary folder.
 */
#include "core/IniFile.h"
#include "core/ListFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(IniFile, SectionsAndKeysMatchWithoutCaseAndKeepTheirOrder)
{
    TIniFile ini;
    ini.parse("[Condition]\r\nHomePATH=/home/a\r\nTheme=2\r\n[window]\nLeft=x\n");
    EXPECT_EQ(ini.readString("condition", "HomePath", "-"), "/home/a");
    EXPECT_EQ(ini.readInteger("CONDITION", "theme", 0), 2);
    // Not a decimal integer: the default.
    EXPECT_EQ(ini.readInteger("Window", "Left", 50), 50);
    // A missing key gives the default too.
    EXPECT_EQ(ini.readInteger("Window", "Top", 50), 50);
    // Theme is 2, so a number other than 1 also reads as true.
    EXPECT_TRUE(ini.readBool("Condition", "Theme", false));

    ini.writeString("CONDITION", "homepath", "/home/b");
    ini.writeInteger("Window", "Top", 7);
    // An existing key keeps its first spelling and place, a new one goes to the end of its
    // section, and every line ends in CR LF whatever the input used.
    EXPECT_EQ(ini.text(), "[Condition]\r\nHomePATH=/home/b\r\nTheme=2\r\n\r\n[window]\r\nLeft=x\r\nTop=7\r\n\r\n");
}

TEST(IniFile, BlanksAroundKeysAndValuesAreTrimmedAndQuotesKeepTheirText)
{
    TIniFile ini;
    ini.parse(QStringLiteral("[MailDB]\r\n  Server = host \r\nDBPath=\"  /data/q.fdb \"\r\nUser=\t\r\n"));
    EXPECT_EQ(ini.readString("MailDB", "Server", "x"), "host");
    EXPECT_EQ(ini.readString("MailDB", "DBPath", "x"), "  /data/q.fdb ");
    // A key that is present but blank gives the empty string, not the default.
    EXPECT_EQ(ini.readString("MailDB", "User", "x"), "");
    // What is written reads back the same, outer blanks and quotes included.
    for (const QString& v : {QStringLiteral(" a "), QStringLiteral("\"q\""), QStringLiteral("b c")}) {
        TIniFile out;
        // Written bare, " a " would lose its blanks on reading and "q" its quotes, so the writer
        // has to protect such values.
        out.writeString("S", "K", v);
        TIniFile back;
        back.parse(out.text());
        EXPECT_EQ(back.readString("S", "K", "x"), v) << v.toStdString();
    }
}

TEST(IniFile, ALoneCarriageReturnEndsALine)
{
    // A file from an editor that ends lines with CR alone: every key is its
    // own, as in the list files, and what is read writes back unchanged.
    TIniFile ini;
    ini.parse(QStringLiteral("[Condition]\rZOOM=70\rZoomFixed=1\r\n[Window]\rLeft=5\r"));
    EXPECT_EQ(ini.readString("Condition", "ZOOM", "x"), "70");
    EXPECT_EQ(ini.readString("Condition", "ZoomFixed", "x"), "1");
    EXPECT_EQ(ini.readInteger("Window", "Left", 0), 5);
    TIniFile back;
    back.parse(ini.text());
    // Two written texts are compared because text() ends lines with CR LF and could not equal the
    // parsed input.
    EXPECT_EQ(back.text(), ini.text());
}

TEST(IniFile, JapaneseAndOtherTextSurvivesAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("quillbox.ini");
    TIniFile ini;
    // The last two characters each take two UTF-16 units in a QString, so this also covers
    // surrogate pairs.
    ini.writeString("DBGrid", "TitelCaption_1", "受信日時 𠮟 😀");
    ini.writeString("Condition", "Subject", "line\nbreak");
    ASSERT_TRUE(ini.save(path));
    TIniFile back(path);
    EXPECT_EQ(back.readString("dbgrid", "titelcaption_1", {}), "受信日時 𠮟 😀");
    // A line break in a value cannot start a new key.
    EXPECT_EQ(back.readString("Condition", "Subject", {}), "line break");
}

TEST(ListFile, Utf8WithByteOrderMarkAndCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("$RNK_Name.Txt");
    ASSERT_TRUE(SaveListFile(path, {"タグ1", "", "tag3"}));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The empty second entry is a bare CR LF. The line end after the last entry adds no extra
    // entry on loading.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF") + QString("タグ1").toUtf8() + "\r\n\r\ntag3\r\n");
    QStringList lines;
    ASSERT_TRUE(LoadListFile(path, &lines));
    EXPECT_EQ(lines, (QStringList{"タグ1", "", "tag3"}));
    EXPECT_FALSE(LoadListFile(dir.filePath("missing.txt"), &lines));
}
