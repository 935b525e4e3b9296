// The roads in, run as a user runs them: quillbox-cli import over a
// generated maildir with Maildir++ subfolders and over a Thunderbird-shaped
// profile, both filled from the corpus; a stopped run that a second run
// finishes.
#include "../store/StoreTestSupport.h"
#include "archive/ArchiveImport.h"
#include "archive/MboxReader.h"
#include "message/MailReader.h"
#include "store/StoredMessages.h"

#include <QDir>
#include <QProcess>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <csignal>

namespace {
// Lays corpus or generated messages out as a maildir, a mail profile or an mbox file in the
// fixture's work folder, imports them and compares outcome words, row counts and stored bytes with
// what went in. StorableCorpus supplies messages with distinct keys, so the expected row counts
// follow from how many were taken. The tests that run the command line program close the fixture's
// store first and reopen it before querying; the test with a stop hook imports in this process
// with the store left open. Apart from the profile test, each then imports the same source again
// and expects earlier messages as duplicates.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that. A failed open ends this helper only, and the
// calling test runs on. The file is closed when f goes out of scope, so its bytes are on disk
// before an import reads them.
void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// id is already cut to the column's length, so it can be looked up as it stands. date is still the
// header's text and has to go through ConvertMessageDate before it serves as the other half of the
// key.
struct TCorpusMessage {
    QString file;
    QByteArray bytes;
    QString id, date;
};

// Corpus messages the store takes (an id and a date), each key once.
QList<TCorpusMessage> StorableCorpus(int count)
{
    const QStringList files = CorpusEmlFiles();
    QList<TCorpusMessage> out;
    QSet<QString> keys;
    for (const QString& f : files) {
        TCorpusMessage m{f, ReadAll(f), {}, {}};
        THeaderRecord h;
        // A message without an id or with a date that does not convert would be refused by the
        // store, and the counts the tests expect would be off.
        if (!ReadKeyFieldsOf(m.bytes, &h) || h.MessageId.trimmed().isEmpty() || !ConvertMessageDate(h.MessageDate).isValid())
            continue;
        const QString key = CutToColumn(h.MessageId, 256) + u'|' + h.MessageDate;
        if (keys.contains(key)) continue;
        keys << key;
        m.id = CutToColumn(h.MessageId, 256);
        m.date = h.MessageDate;
        out << m;
        // When the corpus runs out first, the list is shorter than count, which is why callers
        // assert its size before indexing into it.
        if (out.size() == count) break;
    }
    return out;
}

// An mbox as mail programs write it: "From " lines, quoting; crlf for a
// file of CR LF lines.
QByteArray MboxOf(const QList<QByteArray>& messages, bool crlf)
{
    QByteArray out;
    for (QByteArray m : messages) {
        // Going down to LF first keeps an existing CR LF from turning into CR CR LF: "a\r\nb\n"
        // becomes "a\nb\n" and then "a\r\nb\r\n". The loop variable is a copy, so the caller's
        // messages stay as they were.
        if (crlf) m = m.replace("\r\n", "\n").replace("\n", "\r\n");
        const QByteArray eol = crlf ? "\r\n" : "\n";
        // One line break after each message: the blank line before the next
        // "From ", or the end of a last line that had none.
        out += "From MAILER-DAEMON Mon Jan  1 00:00:00 2024" + eol + QuoteFromLines(m) + eol;
    }
    return out;
}

// quillbox-cli import on the fixture's store, which the test lets go of
// meanwhile (an embedded store has one process at a time).
QJsonArray ImportJson(TStoreFixture& fx, const QStringList& args, int* exitCode = nullptr)
{
    QStringList dbArgs{"--db", fx.path};
    if (!fx.host.isEmpty()) dbArgs << "--host" << fx.host;
    fx.store->close();
    const TRun r = Cli(fx.work.path(), QStringList{"import", "--json"} + dbArgs + args);
    // Reopened before any check, so that callers can query the fixture again as soon as this
    // returns.
    fx.store->open();
    if (exitCode) *exitCode = r.exitCode;
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &e);
    // The output is quoted on failure because unreadable JSON gives an empty array, and the
    // caller's own checks would then only show missing rows.
    EXPECT_EQ(e.error, QJsonParseError::NoError) << r.out.left(300).toStdString() << r.err.toStdString();
    return doc.array();
}

// Rows with the same file name fall together and the last one wins, so a size check on the map
// also shows that the names were distinct.
QMap<QString, QString> ResultsByName(const QJsonArray& rows)
{
    QMap<QString, QString> out;
    for (const QJsonValue& v : rows) out[v["file"].toString()] = v["result"].toString();
    return out;
}

QByteArray Stored(TDm_Ldb& store, const TCorpusMessage& m)
{
    TStoredFile f;
    QString error;
    EXPECT_EQ(ReadStoredFile(store, m.id, ConvertMessageDate(m.date), &f, &error), TFetchResult::Ok) << error.toStdString();
    return f.bytes;
}

} // namespace

class ArchiveRoadsTest : public StoreModeTest {};

TEST_P(ArchiveRoadsTest, MaildirWithSubfoldersIsStoredOnceAndASecondRunFindsDuplicates)
{
    const QList<TCorpusMessage> corpus = StorableCorpus(12);
    ASSERT_EQ(corpus.size(), 12);
    const QString root = fx->work.filePath("Maildir");
    QMap<QString, int> expected;  // file -> corpus index
    const QStringList folders{"", ".Sent", ".Work.Projects"};
    for (int i = 0; i < corpus.size(); ++i) {
        // The remainders by 3 and by 2 spread the messages over all six places, two in each: 0
        // goes to the root's cur, 1 to .Sent/new, 2 to .Work.Projects/cur, 3 to the root's new.
        const QString folder = QDir(root).filePath(folders.at(i % 3)) + (i % 2 ? "/new/" : "/cur/");
        const QString file = folder + QStringLiteral("17000000%1.M1P1.host:2,S").arg(i);
        Write(file, corpus.at(i).bytes);
        expected[file] = i;
    }
    // Writing the messages has already made cur and new in each of the three folders; tmp is the
    // part of a maildir folder still lacking.
    for (const QString& f : folders) QDir().mkpath(root + u'/' + f + "/tmp");
    QDir().mkpath(root + "/cur");
    QDir().mkpath(root + "/new");
    // The same message in a second folder, and one still being delivered.
    const QString copy = root + "/.Sent/cur/copy:2,S";
    Write(copy, corpus.at(0).bytes);
    Write(root + "/tmp/1700.M9P9.host", corpus.at(1).bytes);

    const QJsonArray first = ImportJson(*fx, {"--maildir", root});
    const QMap<QString, QString> results = ResultsByName(first);
    // Twelve messages and the one copy make 13 results. The file in the root's tmp must not appear
    // among them.
    EXPECT_EQ(results.size(), expected.size() + 1);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) EXPECT_EQ(results.value(it.key()), "inserted") << it.key().toStdString();
    // The original of this copy lies in the root's cur and was expected as inserted just above, so
    // this also pins that the root is read before .Sent.
    EXPECT_EQ(results.value(copy), "duplicate");
    EXPECT_EQ(fx->scalar("select count(*) from Message_DatTBL").toInt(), corpus.size());
    for (const TCorpusMessage& m : corpus)
        EXPECT_TRUE(Stored(*fx->store, m) == m.bytes) << m.file.toStdString() << " " << m.id.toStdString() << " " << m.date.toStdString();

    const QJsonArray second = ImportJson(*fx, {"--maildir", root});
    EXPECT_EQ(second.size(), first.size());
    for (const QJsonValue& v : second) EXPECT_EQ(v["result"].toString(), "duplicate") << v["file"].toString().toStdString();
    EXPECT_EQ(fx->scalar("select count(*) from Message_DatTBL").toInt(), corpus.size());
}

TEST_P(ArchiveRoadsTest, ThunderbirdProfileLocalAndImapFoldersWithoutExpungedMessages)
{
    const QList<TCorpusMessage> corpus = StorableCorpus(9);
    ASSERT_EQ(corpus.size(), 9);
    const QString profile = fx->work.filePath("abcd1234.default-release");
    const QString local = profile + "/Mail/Local Folders";
    const QString imap = profile + "/ImapMail/imap.example.org";
    // Thunderbird's own header, once deleted (0x0009: read and expunged).
    const QByteArray expunged = "X-Mozilla-Status: 0009\r\nX-Mozilla-Status2: 00000000\r\n" + corpus.at(2).bytes;
    // Status 0001 is read but not expunged, so this message must be taken. The status line is part
    // of the message, and the stored bytes are later compared with kept, not with the bare corpus
    // bytes.
    const QByteArray kept = "X-Mozilla-Status: 0001\r\n" + corpus.at(3).bytes;
    Write(local + "/Inbox", MboxOf({corpus.at(0).bytes, corpus.at(1).bytes, expunged, kept}, false));
    Write(local + "/Inbox.msf", "// mork");
    // Subfolders of Inbox live in a directory of its name plus .sbd, so the import has to go down
    // a level to find this one.
    Write(local + "/Inbox.sbd/Archive", MboxOf({corpus.at(4).bytes, corpus.at(5).bytes}, false));
    Write(local + "/Inbox.sbd/Archive.msf", "// mork");
    Write(imap + "/INBOX", MboxOf({corpus.at(6).bytes, corpus.at(7).bytes}, true));
    Write(imap + "/INBOX.msf", "// mork");
    // No index beside it: not a folder Thunderbird shows.
    Write(local + "/Unlisted", MboxOf({corpus.at(8).bytes}, false));

    const QJsonArray rows = ImportJson(*fx, {"--thunderbird", profile});
    // Four messages in Inbox, two in Archive and two in INBOX make eight, less the expunged one.
    EXPECT_EQ(rows.size(), 7);
    QStringList sources;
    for (const QJsonValue& v : rows) {
        EXPECT_EQ(v["result"].toString(), "inserted") << v["file"].toString().toStdString() << v["reason"].toString().toStdString();
        // Drops what follows the last colon, leaving the mbox path: "x/Inbox:120" gives "x/Inbox".
        // Counting from the end keeps colons within the path itself.
        sources << v["file"].toString().section(u':', 0, -2);
    }
    sources.removeDuplicates();
    // removeDuplicates keeps first occurrences, so the list also fixes the reading order: a folder
    // before its subfolders, local mail before IMAP.
    EXPECT_EQ(sources, (QStringList{local + "/Inbox", local + "/Inbox.sbd/Archive", imap + "/INBOX"}));
    EXPECT_EQ(fx->scalar("select count(*) from Message_DatTBL").toInt(), 7);
    for (int i : {0, 1, 4, 5}) EXPECT_EQ(Stored(*fx->store, corpus.at(i)), corpus.at(i).bytes) << i;
    EXPECT_EQ(Stored(*fx->store, corpus.at(3)).toStdString(), kept.toStdString());
    // The CR LF folder's messages come back with CR LF lines, unquoted.
    for (int i : {6, 7}) {
        QByteArray crlf = corpus.at(i).bytes;
        // The same two steps as in MboxOf, so the expected bytes match what was written into the
        // folder file.
        crlf = crlf.replace("\r\n", "\n").replace("\n", "\r\n");
        EXPECT_EQ(Stored(*fx->store, corpus.at(i)), crlf) << i;
    }
    EXPECT_EQ(fx->scalar("select count(*) from Message_IdxTbl where Message_ID = :id", {{"id", corpus.at(2).id}}).toInt(), 0);
}

TEST_P(ArchiveRoadsTest, AStoppedRunKeepsWhatItReportedAndTheNextRunGoesOn)
{
    const QList<TCorpusMessage> corpus = StorableCorpus(10);
    ASSERT_EQ(corpus.size(), 10);
    QList<QByteArray> messages;
    for (const TCorpusMessage& m : corpus) messages << m.bytes;
    const QString mbox = fx->work.filePath("all.mbox");
    Write(mbox, MboxOf(messages, false));

    // Each call builds a new intake, so the second run can know the first four messages only from
    // the store. A negative stopAfter never stops the run; with 4 the hook answers true once four
    // messages have been added.
    auto run = [&](int stopAfter, QStringList* words) {
        TArchiveIntake intake(*fx->store, {fx->fields, QStringLiteral("SYSDBA"), QString(), TStoreLogin{}}, fx->dialogs,
                              fx->work.path(), [&](const TArchiveIntake::TResult& r) { *words << OutcomeWord(r.outcome); });
        TArchiveRunHooks hooks;
        hooks.stopRequested = [&] { return stopAfter >= 0 && intake.added() >= stopAfter; };
        return RunArchiveImport(intake, {{TArchiveKind::Mbox, mbox}}, hooks);
    };
    QStringList first;
    const TArchiveRunResult stopped = run(4, &first);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(first, QStringList(4, "inserted"));
    EXPECT_EQ(fx->scalar("select count(*) from Message_DatTBL").toInt(), 4);

    QStringList second;
    const TArchiveRunResult finished = run(-1, &second);
    EXPECT_FALSE(finished.stopped);
    // The order counts as well: the four stored messages come first as duplicates, then the six
    // the first run never reached.
    EXPECT_EQ(second, QStringList(4, "duplicate") + QStringList(6, "inserted"));
    EXPECT_EQ(fx->scalar("select count(*) from Message_DatTBL").toInt(), 10);
}

// Ctrl+C in a terminal: quillbox-cli import stops after the message at
// hand, every message it reported as stored is stored, the store is valid,
// and the same import run again goes on from there.
TEST_P(ArchiveRoadsTest, AnInterruptStopsTheImportAndEveryReportedMessageIsStored)
{
    // With batches of 50 this makes 60 batches, which leaves time for the interrupt to arrive
    // between the first report and the end.
    constexpr int kCount = 3000;
    const QString maildir = fx->work.filePath("big");
    // Every message gets its own id and second: number 125 is dated 10:02:05, and the last, 2999,
    // 10:49:59.
    for (int i = 0; i < kCount; ++i)
        Write(QStringLiteral("%1/cur/%2.eml:2,S").arg(maildir).arg(i, 5, 10, QLatin1Char('0')),
              QStringLiteral("Message-ID: <m%1@example.jp>\r\nDate: Tue, 1 Aug 2023 10:%2:%3 +0900\r\n"
                             "Subject: n%1\r\n\r\nbody %1\r\n")
                  .arg(i)
                  .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                  .arg(i % 60, 2, 10, QLatin1Char('0'))
                  .toUtf8());
    QDir().mkpath(maildir + "/new");
    QStringList dbArgs{"--db", fx->path};
    if (!fx->host.isEmpty()) dbArgs << "--host" << fx->host;
    fx->store->close();

    // Started directly rather than through Cli, because the test needs the process id and the
    // output while the import is still running.
    QProcess p;
    p.setProcessEnvironment(CliEnvironment());
    p.start(QStringLiteral(QUILLBOX_BIN_DIR "/quillbox-cli"),
            QStringList{"--workdir", fx->work.path(), "import"} + dbArgs + QStringList{"--batch", "50", "--maildir", maildir});
    ASSERT_TRUE(p.waitForStarted());
    // A first commit has been reported: the run is under way.
    QByteArray out;
    // Also ends when the process exits or 30 seconds pass without output; the state check that
    // follows catches an import that is already over.
    while (!out.contains("inserted") && p.state() == QProcess::Running && p.waitForReadyRead(30000))
        out += p.readAllStandardOutput();
    ASSERT_EQ(p.state(), QProcess::Running) << "the import ended before it could be stopped: " << out.left(300).toStdString()
                                            << p.readAllStandardError().toStdString();
    kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    // Added to what the loop has read, so the count below covers the whole run.
    out += p.readAllStandardOutput();
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("stopped")) << err.toStdString();
    const int reported = static_cast<int>(out.count("inserted\t"));
    EXPECT_GT(reported, 0);
    EXPECT_LT(reported, kCount);
    EXPECT_EQ(out.count("refused"), 0) << out.left(500).toStdString();
    EXPECT_TRUE(StoreValidationErrors(fx->host, fx->path).isEmpty());

    fx->store->open();
    // Equality works both ways: no reported message is missing, and none was stored without being
    // reported.
    EXPECT_EQ(fx->scalar("select count(*) from Message_DatTBL").toInt(), reported);
    int exitCode = -1;
    const QMap<QString, QString> second = ResultsByName(ImportJson(*fx, {"--maildir", maildir}, &exitCode));
    EXPECT_EQ(exitCode, 0);
    // If 150 were reported before the stop, this run gives 150 duplicates and 2850 insertions.
    EXPECT_EQ(second.values().count("duplicate"), reported);
    EXPECT_EQ(second.values().count("inserted"), kCount - reported);
    EXPECT_EQ(fx->scalar("select count(*) from Message_DatTBL").toInt(), kCount);
}

// Tests written with TEST_P run only for an instantiated suite; without this line none of those
// above would run.
QB_INSTANTIATE_MODES(ArchiveRoadsTest);
