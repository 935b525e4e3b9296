#include "QStringPrint.h"
#include "sender/RtfDocument.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
QString Plain(const QByteArray& rtf, int cp = 1252)
{
    TRtfDocument doc;
    EXPECT_TRUE(ReadRtf(rtf, &doc, cp));
    return doc.plainText();
}

TEST(RtfReader, TextOfWhatEditorsWrite)
{
    struct Case {
        QByteArray rtf;
        QString text;
    } cases[] = {
        // Shift_JIS bytes through the font's charset, a character split over two \'hh
        {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fnil\\fcharset128 \\'82\\'6c\\'82\\'72 Gothic;}}\\f0 \\'8e\\'52\\'93\\'63\\par}",
         QStringLiteral("山田")},
        // the document's code page when the font names none
        {"{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fnil Gothic;}}\\f0 \\'8e\\'52\\'93\\'63}", QStringLiteral("山田")},
        // \uN with its fallback skipped, \uc2 counting \'hh as one, negative N
        {"{\\rtf1\\ansi\\uc1 \\u23665?\\uc2 \\u30000\\'81\\'40x\\uc1\\u-10179?\\u-8701?}", QStringLiteral("山田x😃")},
        // unknown and \* destinations skipped, escapes, tab, line and paragraph
        {"{\\rtf1{\\*\\generator Writer;}{\\info{\\title T}}{\\*\\unknown zz}a\\{b\\}c\\\\\\tab d\\line e\\par f\\par}",
         QStringLiteral("a{b}c\\\td\ne\nf")},
        // a group's end restores the format without touching the text
        {"{\\rtf1 {\\b bold} plain{\\i it}}", QStringLiteral("bold plainit")},
        // binary data is skipped whole
        {"{\\rtf1 x{\\*\\blip\\bin3 {}\\}y}", QStringLiteral("xy")},
    };
    for (const Case& c : cases) EXPECT_EQ(Plain(c.rtf), c.text) << c.rtf.constData();
}

TEST(RtfReader, FormatsAndTables)
{
    TRtfDocument doc;
    ASSERT_TRUE(ReadRtf("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}{\\colortbl;\\red255\\green0\\blue0;}"
                        "\\f1\\fs28\\b\\cf1 A\\b0\\i B\\plain\\ul C\\ulnone D}",
                        &doc));
    ASSERT_EQ(doc.runs.size(), 4);
    EXPECT_EQ(doc.runs[0].text, "A");
    EXPECT_TRUE(doc.runs[0].format.bold);
    EXPECT_EQ(doc.runs[0].format.halfPoints, 28);
    EXPECT_EQ(doc.runs[0].format.color, 0xFF0000);
    EXPECT_EQ(doc.runs[0].format.font, "Courier New");
    EXPECT_TRUE(doc.runs[1].format.italic);
    EXPECT_FALSE(doc.runs[1].format.bold);
    EXPECT_TRUE(doc.runs[2].format.underline);
    EXPECT_EQ(doc.runs[2].format.color, -1);
    EXPECT_FALSE(doc.runs[3].format.underline);
}

TEST(RtfReader, RefusesWhatIsNotRtf)
{
    TRtfDocument doc;
    QString error;
    EXPECT_FALSE(ReadRtf("plain text", &doc, 1252, &error));
    EXPECT_TRUE(doc.runs.isEmpty());
    EXPECT_TRUE(error.isEmpty()) << "not RTF is no damage";
}

// Parameters out of range refuse the document (the templates with \bin
// 2147483647 moved the read position past the end); the same in range reads.
TEST(RtfReader, RefusesParametersOutOfRange)
{
    const QDir fixtures(QUILLBOX_FIXTURES_DIR "/rtf-damaged");
    QList<QByteArray> damaged;
    for (const QString& name : fixtures.entryList({"*.rtf"}, QDir::Files, QDir::Name)) {
        QFile f(fixtures.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        damaged << f.readAll();
    }
    ASSERT_EQ(damaged.size(), 3);
    damaged += QList<QByteArray>{
        "{\\rtf1 x\\bin5 ab}",                 // more bytes claimed than follow
        "{\\rtf1 x\\bin-1 ab}",                // a negative count
        "{\\rtf1 x\\bin99999999999 ab}",       // past 32 bits
        "{\\rtf1 \\fs2147483648 x}",           // one past the largest parameter
        "{\\rtf1 \\f-2147483649 x}",           // one below the smallest
        "{\\rtf1 \\u70000?}",                  // no UTF-16 unit
        "{\\rtf1 \\uc1\\u-40000?}",
    };
    for (const QByteArray& rtf : damaged) {
        TRtfDocument doc;
        QString error;
        EXPECT_FALSE(ReadRtf(rtf, &doc, 932, &error)) << rtf.constData();
        EXPECT_TRUE(error.startsWith(QStringLiteral("RTFが壊れています"))) << error;
        EXPECT_TRUE(doc.runs.isEmpty());
    }
    // The largest values still read; a colour component past 255 stays in its byte.
    EXPECT_EQ(Plain("{\\rtf1 x{\\*\\blip\\bin2 ab}y\\fs2147483647\\f-2147483648 z\\u-32768?\\u65535?}"),
              QStringLiteral("xyz") + QChar(0x8000) + QChar(0xFFFF));
    TRtfDocument doc;
    ASSERT_TRUE(ReadRtf("{\\rtf1{\\colortbl;\\red0\\green300\\blue0;}\\cf1 g}", &doc));
    EXPECT_EQ(doc.runs.value(0).format.color, 0x00FF00);
}

TEST(RtfWriter, ReadsBackWithTheSameTextAndFormat)
{
    TRtfDocument doc;
    TRtfFormat bold;
    bold.bold = true;
    bold.color = 0x0080FF;
    bold.font = QStringLiteral("ＭＳ ゴシック");
    TRtfFormat plain;
    plain.halfPoints = 20;
    doc.append(QStringLiteral("[$ToName]様\n"), plain);
    doc.append(QStringLiteral("{本文} \\ 𠮟 😃\ttab") + QChar(5), bold);  // a control character too (found by fuzzing)
    doc.append(QString(QChar(0x2028)) + QStringLiteral(" 改行\n"), plain);
    const QByteArray rtf = WriteRtf(doc);
    for (char c : rtf) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "RTF is written in ASCII";
    TRtfDocument back;
    ASSERT_TRUE(ReadRtf(rtf, &back));
    EXPECT_EQ(back.plainText(), doc.plainText());
    ASSERT_EQ(back.runs.size(), doc.runs.size());
    for (int i = 0; i < doc.runs.size(); ++i) {
        EXPECT_EQ(back.runs[i].text, doc.runs[i].text);
        EXPECT_EQ(back.runs[i].format, doc.runs[i].format) << i;
    }
}

// The body of a TNEF message from the corpus, decompressed from its
// compressed-RTF property by the writer of the stream.
TEST(RtfReader, CorpusBodyGivesItsText)
{
    QFile rtf(QUILLBOX_CORPUS_DIR "/tnef/apache_poi/quick-contents/message.rtf");
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    EXPECT_EQ(Plain(rtf.readAll()).simplified(),
              QStringLiteral("These are five files. Five files from Hell! (Well Outlook actually)"));
}
} // namespace
