// quillbox-cli import / list / export / delete on real files, in both modes,
// and an import killed part-way that must leave every listed message
// exportable.
#include "StoreTestSupport.h"
#include "store/bodyindex/BodyIndexSearch.h"
#include "core/IniFile.h"
#include "store/StoredListModel.h"
#include "store/StoredMessages.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <csignal>
#include <map>
#include <tuple>

namespace {
QJsonArray ListJson(const QString& workDir, const QStringList& dbArgs)
{
    const TRun r = Cli(workDir, QStringList{"list", "--json"} + dbArgs);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &e);
    EXPECT_EQ(e.error, QJsonParseError::NoError) << r.out.left(300).toStdString();
    return doc.array();
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList CorpusFiles(int count)
{
    const QStringList files = CorpusEmlFiles();
    // An even spread over the sources rather than the first folder only.
    QStringList picked;
    const int step = qMax(1, static_cast<int>(files.size()) / count);
    for (int i = 0; i < files.size() && picked.size() < count; i += step) picked << files.at(i);
    return picked;
}

// Exports every listed row and checks its bytes against the files imported
// under that file name; returns the number of rows checked.
int ExportEveryListedRow(const QString& workDir, const QStringList& dbArgs,
                         const std::multimap<QString, QByteArray>& byName)
{
    // An import killed before its store was made leaves no store at all.
    if (dbArgs.size() == 2 && !QFileInfo::exists(dbArgs.at(1))) return 0;
    const QJsonArray rows = ListJson(workDir, dbArgs);
    int checked = 0;
    for (const QJsonValue& v : rows) {
        const QJsonObject o = v.toObject();
        const QString out = workDir + "/exported.bin";
        QFile::remove(out);
        const TRun r = Cli(workDir, QStringList{"export", "--id", o["MESSAGE_ID"].toString(), "--date",
                                                o["MESSAGE_DATE"].toString(), "--out", out} + dbArgs);
        EXPECT_EQ(r.exitCode, 0) << o["MESSAGE_ID"].toString().toStdString() << r.err.toStdString();
        const QByteArray bytes = ReadAll(out);
        const auto range = byName.equal_range(o["MESSAGE_FILENAME"].toString());
        bool matched = false;
        for (auto it = range.first; it != range.second; ++it) matched = matched || it->second == bytes;
        EXPECT_TRUE(matched) << "exported bytes differ for " << o["MESSAGE_ID"].toString().toStdString();
        ++checked;
    }
    return checked;
}

// The same check through the library, which reads what export reads
// without a process per message.
// After a kill the body index holds every listed message and nothing else:
// searches through it find what reading every body finds.
void ExpectBodyIndexAgrees(const QString& host, const QString& dbPath, int listed)
{
    TSecondClient client(host, dbPath, qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA")));
    TDm_Ldb& store = *client.store;
    // Every stored body is numbered, and its number is among the index's
    // candidates for words every body holds.
    const isc_db_handle db = store.attachment();
    TFbTransaction tr(db);
    ASSERT_TRUE(tr.start(FbReadTpb()));
    TBodyCandidates every;
    QString error;
    ASSERT_TRUE(FindBodyCandidates(tr, {QStringLiteral("kill body")}, false, &every, &error)) << error.toStdString();
    EXPECT_TRUE(every.narrowed);
    TFbStatement numbers(db);
    ASSERT_TRUE(numbers.prepare(tr, "select Doc_No from Message_IdxTbl") && numbers.execute(tr));
    int rows = 0;
    while (numbers.fetch()) {
        ++rows;
        const QVariant n = numbers.value(0);
        ASSERT_TRUE(n.isValid()) << "a stored body without a number";
        EXPECT_TRUE(std::binary_search(every.docs.begin(), every.docs.end(), n.toLongLong())) << n.toLongLong();
    }
    tr.commit();
    EXPECT_EQ(rows, listed);
    const TBodySearchBothWays some = SearchBodyBothWays(store, {QStringLiteral("body 123"), QStringLiteral("body 42")}, false);
    EXPECT_TRUE(some.narrowed);
    EXPECT_EQ(some.indexed, some.scanned);
}

int ExportEveryRowInProcess(const QString& host, const QString& dbPath,
                            const std::multimap<QString, QByteArray>& byName)
{
    TSecondClient client(host, dbPath, qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA")));
    TDm_Ldb& store = *client.store;
    int checked = 0;
    QString error;
    const bool listed = ForEachStoredRow(store, [&](const TStoredRow& r) {
        TStoredFile file;
        QString why;
        EXPECT_EQ(ReadStoredFile(store, r.MessageId, r.MessageDate, &file, &why), TFetchResult::Ok)
            << r.MessageId.toStdString() << why.toStdString();
        const auto range = byName.equal_range(r.MessageFileName);
        bool matched = false;
        for (auto it = range.first; it != range.second; ++it) matched = matched || it->second == file.bytes;
        EXPECT_TRUE(matched) << r.MessageId.toStdString();
        ++checked;
    }, &error);
    EXPECT_TRUE(listed) << error.toStdString();
    return checked;
}

class StoreCliTest : public testing::TestWithParam<TStoreMode> {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        ASSERT_TRUE(work.isValid());
        if (GetParam() == TStoreMode::Server) {
            // The server's database is made by the fixture; the CLI reaches it over TCP.
            server = std::make_unique<TStoreFixture>(TStoreMode::Server);
            ASSERT_TRUE(server->ready()) << server->failure().toStdString();
            server->store->close();
            dbArgs = {"--db", server->path, "--host", server->host};
        } else {
            dbArgs = {"--db", work.path() + "/cli.fdb"};
            ASSERT_EQ(Cli(work.path(), QStringList{"init"} + dbArgs).exitCode, 0);
        }
    }
    QTemporaryDir work;
    std::unique_ptr<TStoreFixture> server;
    QStringList dbArgs;
};
} // namespace

TEST_P(StoreCliTest, ImportListExportDeleteOnCorpusFiles)
{
    const QStringList files = CorpusFiles(30);
    ASSERT_GE(files.size(), 20);
    const TRun imp = Cli(work.path(), QStringList{"import"} + dbArgs + files);
    const QStringList lines = imp.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), files.size()) << imp.err.toStdString();
    std::multimap<QString, QByteArray> byName;
    int stored = 0, refused = 0;
    for (int i = 0; i < files.size(); ++i) {
        const QString word = lines.at(i).section('\t', 0, 0);
        EXPECT_TRUE(word == "inserted" || word == "updated" || word == "refused") << lines.at(i).toStdString();
        EXPECT_EQ(lines.at(i).section('\t', 1, 1), files.at(i));
        if (word == "refused") ++refused;
        else ++stored;
        byName.emplace(QFileInfo(files.at(i)).fileName(), ReadAll(files.at(i)));
    }
    EXPECT_GT(stored, 10);
    EXPECT_EQ(imp.exitCode, refused > 0 ? 1 : 0);
    EXPECT_TRUE(imp.err.contains(QStringLiteral("[1/%1]").arg(files.size())));

    const QJsonArray rows = ListJson(work.path(), dbArgs);
    ASSERT_GT(rows.size(), 0);
    const QStringList keys{"MESSAGE_ID", "MESSAGE_DATE", "ACCOUNT_KEY", "SENDER_NAME", "SENDER_ADDRESS",
                           "RECIEVE_NAME", "RECIEVE_ADDRESS", "MESSAGE_SUBJECT", "MESSAGE_FILENAME", "MAILBODY"};
    QStringList got = rows.first().toObject().keys(), want = keys;
    got.sort();
    want.sort();
    EXPECT_EQ(got, want);
    for (int i = 1; i < rows.size(); ++i)  // newest first; the date text sorts as the date
        EXPECT_GE(rows.at(i - 1)["MESSAGE_DATE"].toString(), rows.at(i)["MESSAGE_DATE"].toString());
    EXPECT_EQ(ExportEveryListedRow(work.path(), dbArgs, byName), rows.size());

    // Importing the same files again only updates.
    const TRun again = Cli(work.path(), QStringList{"import"} + dbArgs + files);
    EXPECT_FALSE(again.out.contains("inserted\t")) << again.out.toStdString();
    EXPECT_EQ(ListJson(work.path(), dbArgs).size(), rows.size());

    const QJsonObject first = rows.first().toObject();
    const QStringList key{"--id", first["MESSAGE_ID"].toString(), "--date", first["MESSAGE_DATE"].toString()};
    TRun del = Cli(work.path(), QStringList{"delete"} + key + dbArgs);
    EXPECT_EQ(del.exitCode, 0) << del.err.toStdString();
    EXPECT_TRUE(del.out.startsWith("deleted\t")) << del.out.toStdString();
    EXPECT_EQ(ListJson(work.path(), dbArgs).size(), rows.size() - 1);
    // A key that is no longer stored fails as export does.
    del = Cli(work.path(), QStringList{"delete", "--json"} + key + dbArgs);
    EXPECT_EQ(del.exitCode, 1);
    EXPECT_TRUE(del.out.isEmpty()) << del.out.toStdString();
    EXPECT_FALSE(del.err.isEmpty());
    const TRun exp = Cli(work.path(), QStringList{"export"} + key + QStringList{"--out", work.path() + "/x"} + dbArgs);
    EXPECT_EQ(exp.exitCode, 1);

    // Bad input: a bad date, a batch that is no count, a missing file.
    EXPECT_EQ(Cli(work.path(), QStringList{"delete", "--id", "x", "--date", "yesterday"} + dbArgs).exitCode, 2);
    for (const QString& batch : {QStringLiteral("0"), QStringLiteral("ten"), QStringLiteral("100001")}) {
        const TRun bad = Cli(work.path(), QStringList{"import", "--batch", batch} + dbArgs + files);
        EXPECT_EQ(bad.exitCode, 2) << batch.toStdString();
        EXPECT_TRUE(bad.err.contains("--batch")) << bad.err.toStdString();
        EXPECT_TRUE(bad.out.isEmpty());
    }
    const TRun missing = Cli(work.path(), QStringList{"import"} + dbArgs + QStringList{work.path() + "/none.eml"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.startsWith("refused\t"));
}

TEST_P(StoreCliTest, MessageWithoutIdIsRefusedAndUnicodeRoundTrips)
{
    const QString noId = work.path() + "/noid.eml";
    const QString uni = work.path() + "/uni.eml";
    QFile a(noId);
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.write("From: a@example.org\r\nDate: Wed, 05 Apr 2023 09:07:00 +0900\r\nSubject: no id\r\n\r\nbody\r\n");
    a.close();
    QFile b(uni);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write(QByteArray("Message-ID: <uni@example.org>\r\nFrom: =?UTF-8?B?") + QByteArray("𠮟る人😀").toBase64() +
            "?= <s@example.org>\r\nDate: Wed, 05 Apr 2023 09:07:00 +0900\r\nSubject: =?UTF-8?B?" +
            QByteArray("件名 𠮟 😀").toBase64() +
            "?=\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: 8bit\r\n\r\n本文 𠮟 😀\r\n");
    b.close();
    const TRun r = Cli(work.path(), QStringList{"import"} + dbArgs + QStringList{noId, uni});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("refused\t%1\tこのメールデータはDB更新できません").arg(noId))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("inserted\t" + uni)) << r.out.toStdString();
    const QJsonArray rows = ListJson(work.path(), dbArgs);
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject o = rows.first().toObject();
    EXPECT_EQ(o["MESSAGE_SUBJECT"].toString(), QStringLiteral("件名 𠮟 😀"));
    EXPECT_EQ(o["SENDER_NAME"].toString(), QStringLiteral("𠮟る人😀"));
    EXPECT_TRUE(o["MAILBODY"].toString().contains(QStringLiteral("本文 𠮟 😀")));
    EXPECT_EQ(o["MESSAGE_DATE"].toString(), "2023/04/05 09:07:00");
}

QB_INSTANTIATE_MODES(StoreCliTest);

// Kills of an import, as a crash, an out-of-memory kill or a power cut would
// end it: after each, the engine's own validation finds no damaged page,
// record or blob (pages a killed writer left unused are only warnings), every
// listed message exports its file's bytes and the body index agrees.
enum class TImportPhase { First, Again };
using TKillCase = std::tuple<TStoreMode, TImportPhase>;

class StoreCliKill : public testing::TestWithParam<TKillCase> {};

TEST_P(StoreCliKill, EveryKillLeavesAValidStore)
{
    const auto [mode, phase] = GetParam();
    EnsureCoreApplication();
    QTemporaryDir work;
    const QString mails = work.path() + "/mails";
    QDir().mkpath(mails);
    QStringList files;
    std::multimap<QString, QByteArray> byName;
    // Bodies of a few kilobytes up to ones longer than a page, so that the
    // rows' blobs take pages of their own.
    QRandomGenerator random(7);
    for (int i = 0; i < 400; ++i) {
        const QString name = QStringLiteral("m%1.eml").arg(i, 4, 10, QChar('0'));
        QByteArray m = QStringLiteral("Message-ID: <kill-%1@example.org>\r\nFrom: Sender %1 <s%1@example.org>\r\n"
                                      "To: r@example.org\r\nDate: Wed, 05 Apr 2023 %2:%3:%4 +0900\r\n"
                                      "Subject: kill test %1\r\n\r\n")
                           .arg(i)
                           .arg(10 + i / 3600, 2, 10, QChar('0'))
                           .arg((i / 60) % 60, 2, 10, QChar('0'))
                           .arg(i % 60, 2, 10, QChar('0'))
                           .toUtf8();
        m += QStringLiteral("kill body %1 ").arg(i).toUtf8();
        const int words = 200 + random.bounded(3500);
        for (int w = 0; w < words; ++w) {
            const int letters = 2 + random.bounded(7);
            for (int l = 0; l < letters; ++l) m += char('a' + random.bounded(26));
            m += ' ';
        }
        m += "\r\n";
        QFile f(mails + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(m);
        f.close();
        files << mails + "/" + name;
        byName.emplace(name, m);
    }

    // A store of its own for each first import; the stores a re-import
    // meets hold every message already.
    std::unique_ptr<TStoreFixture> server;
    if (mode == TStoreMode::Server) {
        server = std::make_unique<TStoreFixture>(TStoreMode::Server);
        ASSERT_TRUE(server->ready()) << server->failure().toStdString();
        server->store->close();
    }
    const QString host = server ? server->host : QString();
    QString dbPath;
    QStringList dbArgs;
    auto newStore = [&] {
        dbPath = server ? FreshDatabasePath(mode, work.path()) : work.path() + "/kill.fdb";
        if (!server) QFile::remove(dbPath);
        dbArgs = server ? QStringList{"--db", dbPath, "--host", host} : QStringList{"--db", dbPath};
        const TRun init = Cli(work.path(), QStringList{"init"} + dbArgs);
        EXPECT_EQ(init.exitCode, 0) << init.err.toStdString();
    };
    newStore();

    // A whole import, unkilled, sets the span the kills are spread over.
    QElapsedTimer whole;
    whole.start();
    const TRun first = Cli(work.path(), QStringList{"import"} + dbArgs + files);
    ASSERT_EQ(first.exitCode, 0) << first.err.right(500).toStdString();
    qint64 span = whole.elapsed();
    if (phase == TImportPhase::Again) {
        whole.restart();
        ASSERT_EQ(Cli(work.path(), QStringList{"import"} + dbArgs + files).exitCode, 0);
        span = whole.elapsed();
    }
    span = qMax<qint64>(span, 500);

    bool sawPartial = false;
    for (int round = 0; round < 10; ++round) {
        if (phase == TImportPhase::First) newStore();
        QProcess p;
        p.setProcessEnvironment(CliEnvironment());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral(QUILLBOX_BIN_DIR "/quillbox-cli"),
                QStringList{"--workdir", work.path(), "import", "--batch", "100"} + dbArgs + files);
        ASSERT_TRUE(p.waitForStarted());
        // Anywhere in the run, its start and its last commits included.
        const qint64 at = span / 20 + random.bounded(span * 9 / 10);
        p.waitForFinished(static_cast<int>(at));
        if (p.state() == QProcess::Running) ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        p.waitForFinished();

        const QString damage = StoreValidationErrors(host, dbPath);
        EXPECT_TRUE(damage.isEmpty()) << "round " << round << ":\n" << damage.toStdString();
        // What the kill left is whole: every stored message exports its
        // file's bytes and the body index agrees with the bodies.
        const int checked = ExportEveryRowInProcess(host, dbPath, byName);
        ExpectBodyIndexAgrees(host, dbPath, checked);
        if (phase == TImportPhase::Again) {
            EXPECT_EQ(checked, files.size()) << round;
        }
        sawPartial = sawPartial || (checked > 0 && checked < files.size());
    }
    if (phase == TImportPhase::First) {
        EXPECT_TRUE(sawPartial) << "no kill landed in the middle of an import";
    }
    // The last store takes the whole import after its kill.
    const TRun full = Cli(work.path(), QStringList{"import"} + dbArgs + files);
    EXPECT_EQ(full.exitCode, 0) << full.err.right(500).toStdString();
    EXPECT_EQ(ExportEveryRowInProcess(host, dbPath, byName), files.size());
    EXPECT_TRUE(StoreValidationErrors(host, dbPath).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Kills, StoreCliKill,
                         testing::Combine(testing::Values(TStoreMode::Embedded, TStoreMode::Server),
                                          testing::Values(TImportPhase::First, TImportPhase::Again)),
                         [](const testing::TestParamInfo<TKillCase>& info) {
                             return std::string(std::get<0>(info.param) == TStoreMode::Server ? "Server" : "Embedded") +
                                    (std::get<1>(info.param) == TImportPhase::First ? "FirstImport" : "ReImport");
                         });

// import files into the store the settings name; one that is missing there
// is reported, not made anew behind the user's back.
TEST(StoreCliMissingStore, ImportIntoAMissingConfiguredStoreCreatesNothing)
{
    EnsureCoreApplication();
    QTemporaryDir work;
    const QString configured = work.path() + "/unmounted/mail.fdb";
    TIniFile ini;
    ini.writeString("MailDB", "Server", "");
    ini.writeString("MailDB", "DBPath", configured);
    ini.save(work.path() + "/quillbox.ini");
    QFile m(work.path() + "/m.eml");
    ASSERT_TRUE(m.open(QIODevice::WriteOnly));
    m.write("Message-ID: <m@x>\r\nDate: Tue, 1 Aug 2023 10:00:00 +0900\r\nSubject: s\r\n\r\nbody\r\n");
    m.close();
    const TRun r = Cli(work.path(), {"import", m.fileName()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(configured)) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(configured));
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/unmounted"));
    // Nor where --db names a file that is not there: only init makes one.
    const QString named = work.path() + "/typo.fdb";
    const TRun typo = Cli(work.path(), {"import", "--db", named, m.fileName()});
    EXPECT_EQ(typo.exitCode, 1);
    EXPECT_TRUE(typo.err.contains(named)) << typo.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(named));
    // Every other store command says the same, with the step that helps.
    const QStringList others[] = {{"list"}, {"search", "--subject", "s"}, {"check"}, {"reindex"},
                                  {"export", "--id", "m@x", "--date", "2023/08/01", "--out", work.path() + "/o.eml"},
                                  {"delete", "--id", "m@x", "--date", "2023/08/01"}};
    for (const QStringList& command : others) {
        const TRun r = Cli(work.path(), command + QStringList{"--db", named});
        EXPECT_EQ(r.exitCode, 1) << command.first().toStdString();
        EXPECT_TRUE(r.err.contains("quillbox-cli init")) << command.first().toStdString() << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(named)) << command.first().toStdString();
    }

    // A first start (no DBPath) still gets its store in the working folder.
    QTemporaryDir fresh;
    const TRun first = Cli(fresh.path(), {"import", m.fileName()});
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(fresh.path() + "/QuillboxDB.fdb"));
}
