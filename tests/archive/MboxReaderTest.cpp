// Splitting mbox files: the bytes of each message as its mail program got
// them, for the forms mail programs write.
#include "archive/MboxReader.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
// Writes hand-made mbox bytes to a temporary file, reads them back through TMboxReader and
// compares the messages and the offsets of their "From " lines. Split serves the tests whose file
// must open, and its offsets list runs parallel to the messages it returns. The refusal test opens
// a reader itself, since there open has to fail, and the quoting test calls the two quoting
// functions without a file.
QList<QByteArray> Split(const QByteArray& mbox, QList<qint64>* offsets = nullptr)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("box");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(mbox);
    // The reader opens the file by its path, so buffered bytes have to be written out first.
    f.close();
    TMboxReader reader(path);
    QString error;
    EXPECT_TRUE(reader.open(&error)) << error.toStdString();
    QList<QByteArray> out;
    QByteArray m;
    qint64 at = 0;
    while (reader.next(&m, &at)) {
        out << m;
        if (offsets) offsets->append(at);
    }
    return out;
}

struct TCase {
    const char* what;
    QByteArray mbox;
    QList<QByteArray> messages;
};
} // namespace

TEST(MboxReaderTest, GivesEachMessageAsReceived)
{
    const QByteArray a = "From: a@x\nSubject: one\n\nbody one\n";
    // The body holds both a bare "From " line and one that is already quoted, so removing too many
    // or too few marks shows up.
    const QByteArray b = "From: b@x\nSubject: two\n\nFrom the start\n>From quoted once\n";
    // In the mboxcl2 case the length is exact: "line", "From inside" and ">From kept" with their
    // line breaks are 5 + 12 + 11 = 28 bytes. Change that body and the number must be counted
    // again.
    const TCase cases[] = {
        {"mboxrd: one > off each quoted line, the separator line dropped",
         "From a@x Mon Jan  1 00:00:00 2024\n" + a + "\n" + "From b@x Mon Jan  1 00:00:00 2024\n"
             "From: b@x\nSubject: two\n\n>From the start\n>>From quoted once\n\n",
         {a, b}},
        {"CR LF file",
         "From a@x Mon Jan  1 00:00:00 2024\r\nFrom: a@x\r\nSubject: one\r\n\r\nbody\r\n>From here\r\n\r\n"
         "From b@x Mon Jan  1 00:00:00 2024\r\nFrom: b@x\r\n\r\nlast\r\n\r\n",
         {"From: a@x\r\nSubject: one\r\n\r\nbody\r\nFrom here\r\n", "From: b@x\r\n\r\nlast\r\n"}},
        {"mboxcl2: a Content-Length that fits keeps an unquoted From line inside the body",
         "From a@x Mon Jan  1 00:00:00 2024\nFrom: a@x\nContent-Length: 28\n\nline\nFrom inside\n>From kept\n\n"
         "From b@x Mon Jan  1 00:00:00 2024\nFrom: b@x\n\nx\n\n",
         {"From: a@x\nContent-Length: 28\n\nline\nFrom inside\n>From kept\n", "From: b@x\n\nx\n"}},
        {"a Content-Length counting more than the body does not take in the next message",
         "From a@x Mon Jan  1 00:00:00 2024\nFrom: a@x\nContent-Length: 500\n\nshort\n\n"
         "From b@x Mon Jan  1 00:00:00 2024\nFrom: b@x\n\nx\n\n",
         {"From: a@x\nContent-Length: 500\n\nshort\n", "From: b@x\n\nx\n"}},
        {"a last message without the closing blank line, nor a line break",
         "From a@x Mon Jan  1 00:00:00 2024\n" + a + "\nFrom b@x Mon Jan  1 00:00:00 2024\nFrom: b@x\n\nend",
         {a, "From: b@x\n\nend"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<QByteArray> got = Split(c.mbox);
        // Fatal, because the loop below indexes both lists by the same number.
        ASSERT_EQ(got.size(), c.messages.size());
        for (int i = 0; i < got.size(); ++i) EXPECT_EQ(got.at(i).toStdString(), c.messages.at(i).toStdString());
    }
}

TEST(MboxReaderTest, OffsetsNameTheFromLines)
{
    const QByteArray first = "From a@x Mon Jan  1 00:00:00 2024\nFrom: a@x\n\none\n\n";
    QList<qint64> offsets;
    Split(first + "From b@x Mon Jan  1 00:00:00 2024\nFrom: b@x\n\ntwo\n\n", &offsets);
    // The first message with its "From " line and the blank separator takes 50 bytes, so the
    // second offset is 50: the separator counts towards the message before it.
    EXPECT_EQ(offsets, (QList<qint64>{0, first.size()}));
}

TEST(MboxReaderTest, QuotingIsUndoneExactly)
{
    // "Fromage" has no space after From, and "> From no" has one before it, so both must pass
    // unchanged. The lines already quoted have to gain a mark too, or undoing the quoting would
    // turn ">From y" into "From y".
    const QByteArray m = "From: a@x\n\nFrom x\n>From y\n>>From z\nFromage\n> From no\n";
    const QByteArray quoted = QuoteFromLines(m);
    EXPECT_EQ(quoted.toStdString(), "From: a@x\n\n>From x\n>>From y\n>>>From z\nFromage\n> From no\n");
    EXPECT_EQ(UnquoteFromLines(quoted), m);
}

TEST(MboxReaderTest, RefusesAFileThatIsNoMbox)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("x.eml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first line is a mail header, not a "From " line, and that alone must make open fail with
    // a text naming what it looked for.
    f.write("Subject: not an mbox\n\nx\n");
    f.close();
    TMboxReader reader(f.fileName());
    QString error;
    EXPECT_FALSE(reader.open(&error));
    EXPECT_TRUE(error.contains("From "));
}
