/*
 * Builds a throwaway Firebird store for each test, embedded or on the test server, and gives tests
 * ways to query it, run the command line on it and check its pages. StoreModeTest::SetUp() makes a
 * TStoreFixture, whose constructor picks a path, creates the database and opens the module; its
 * destructor undoes this in reverse. Setup errors are kept as text for SetUp() to report, while
 * the later helpers mostly raise test failures themselves.
 */
#include "StoreTestSupport.h"
#include "store/StoreValidation.h"

#include <QDirIterator>
#include <QThread>

#include "store/StoreSchema.h"
#include "store/SearchCondition.h"
#include "store/bodyindex/BodyIndexSearch.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

// Googletest appends this to the test's name, so it may hold just letters, digits and underscores
// and must differ for each mode.
std::string ModeName(const testing::TestParamInfo<TStoreMode>& info)
{
    return info.param == TStoreMode::Embedded ? "Embedded" : "Server";
}

void EnsureCoreApplication()
{
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_store";
    static char* argv[] = {name, nullptr};
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, hence the
    // statics. The object is left alive until the process ends, and later calls return at the
    // instance() check.
    new QCoreApplication(argc, argv);
}

QString TestServerHost()
{
    return qEnvironmentVariable("QUILLBOX_TEST_FB_HOST");
}

QString StoreValidationErrors(const QString& host, const QString& path)
{
    // A server takes a moment to let go of a killed client's attachment,
    // and validates only a database nobody else is attached to.
    TStoreValidation v;
    // Only the attachment message is worth another try: up to 50 rounds with 200 ms pauses, about
    // 10 seconds plus gfix's own time. Any other outcome leaves the loop at once, and after the
    // last round its result is the one judged.
    for (int tries = 0; tries < 50; ++tries) {
        v = ValidateStore(ConnectionTargetFor(host, path));
        if (v.ran || !v.output.contains(QLatin1String("secondary server attachments"))) break;
        QThread::msleep(200);
    }
    if (v.clean()) return {};
    return v.ran ? v.output : QStringLiteral("gfix did not run: ") + v.output;
}

int TablePages(const QString& host, const QString& path, const QString& table)
{
    QProcess p;
    // The login comes from ISC_USER / ISC_PASSWORD in server mode.
    p.start(QStringLiteral("fbstat"), {QStringLiteral("-r"), QStringLiteral("-t"), table,
                                       host.isEmpty() ? path : host + QLatin1Char(':') + path});
    // waitForFinished() also returns false when fbstat could not be started, so a missing tool
    // gives -1 too.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return -1;
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    int pages = 0;
    bool seen = false;
    static const QRegularExpression counts(QStringLiteral("(Data pages|leaf buckets): ([0-9,]+)"));
    for (auto m = counts.globalMatch(out); m.hasNext();) {
        // Commas go first because toInt() would turn "1,234" into 0. With "Data pages: 1,234" and
        // "leaf buckets: 5" the sum is 1239; seen tells a true total of 0 from output without any
        // counts.
        pages += m.next().captured(2).remove(QLatin1Char(',')).toInt();
        seen = true;
    }
    return seen ? pages : -1;
}

QString FreshDatabasePath(TStoreMode mode, const QString& localFolder)
{
    const QString name = QStringLiteral("store-%1.fdb").arg(QUuid::createUuid().toString(QUuid::Id128));
    if (mode == TStoreMode::Embedded) return localFolder + QLatin1Char('/') + name;
    return qEnvironmentVariable("QUILLBOX_TEST_FB_DIR") + QLatin1Char('/') + name;
}

// The constructor does not throw for a failed step: it stores FFailure and returns with FReady
// false. Path stays empty when the server settings are missing, which tells the destructor there
// is no database to remove; it is set before creation, so a half-made one is still cleaned up.
TStoreFixture::TStoreFixture(TStoreMode m) : mode(m)
{
    EnsureCoreApplication();
    if (mode == TStoreMode::Server) {
        host = TestServerHost();
        if (host.isEmpty() || qEnvironmentVariable("QUILLBOX_TEST_FB_DIR").isEmpty()) {
            // scripts/test.sh always starts a server: a missing one is a failure.
            FFailure = QStringLiteral("no test server: QUILLBOX_TEST_FB_HOST / QUILLBOX_TEST_FB_DIR not set (run scripts/test.sh)");
            return;
        }
    }
    path = FreshDatabasePath(mode, work.path());
    const TConnectionTarget target = ConnectionTargetFor(host, path);
    TStoreLogin login;
    if (mode == TStoreMode::Server) login = ResolveStoreLogin(TLoginKind::Database, host, QStringLiteral("SYSDBA"));
    QString error;
    if (!CreateStoreDatabase(target, login, &error)) {
        FFailure = QStringLiteral("cannot create %1: %2").arg(target.connectString(), error);
        return;
    }
    fields.Ldb_Host1 = host;
    fields.Ldb_Path1 = path;
    store = std::make_unique<TDm_Ldb>(fields, storeHost, dialogs);
    store->SetConnectionTarget();
    try {
        store->open();
    } catch (const std::exception& e) {
        FFailure = QString::fromStdString(e.what());
        return;
    }
    FReady = true;
}

TStoreFixture::~TStoreFixture()
{
    if (store) store->close();
    store.reset();
    // An embedded database lies in the work folder, which QTemporaryDir deletes with the fixture.
    if (mode == TStoreMode::Embedded || path.isEmpty()) return;
    // Drop the server's database through the server, which owns the file.
    QString name = QStringLiteral("drop-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    {
        // The inner block ends the life of db and q before removeDatabase(), which Qt requires: a
        // connection still referenced would be reported as in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
        const TStoreLogin login = ResolveStoreLogin(TLoginKind::Database, host, QStringLiteral("SYSDBA"));
        db.setDatabaseName(host + QLatin1Char(':') + path);
        db.setUserName(login.user);
        db.setPassword(login.password);
        if (db.open()) {
            QSqlQuery q(db);
            // Deleting a row of MON$ATTACHMENTS makes Firebird disconnect that client. The
            // condition spares this connection, which would otherwise end itself.
            q.exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    QFile::remove(path);  // the test runner shares the machine with the server
}

bool TStoreFixture::exec(const QString& sql, QString* error)
{
    QSqlQuery q(store->connection());
    const bool ok = q.exec(sql);
    if (!ok && error) *error = q.lastError().text();
    return ok;
}

QVariant TStoreFixture::scalar(const QString& sql, const QVariantMap& params)
{
    QSqlQuery q(store->connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        ADD_FAILURE() << q.lastError().text().toStdString();
        return {};
    }
    // Keys come without the colon: {"id", x} binds :id.
    for (auto it = params.cbegin(); it != params.cend(); ++it) q.bindValue(QLatin1Char(':') + it.key(), it.value());
    // A select without rows is a test failure too, so an expected 0 cannot pass just because the
    // invalid QVariant converts to 0.
    if (!q.exec() || !q.next()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return {};
    }
    return q.value(0);
}

QString TStoreFixture::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString p = work.path() + QLatin1Char('/') + name;
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) ADD_FAILURE() << "cannot write " << p.toStdString();
    return p;
}

void StoreModeTest::SetUp()
{
    fx = std::make_unique<TStoreFixture>(GetParam());
    // A fatal failure here makes googletest skip the test body, so tests may use fx->store without
    // checking it.
    ASSERT_TRUE(fx->ready()) << fx->failure().toStdString();
}

QProcessEnvironment CliEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TZ", "Asia/Tokyo");
    return env;
}

TRun Cli(const QString& workDir, const QStringList& args) { return Cli(workDir, args, CliEnvironment()); }

TRun Cli(const QString& workDir, const QStringList& args, const QProcessEnvironment& env, const QByteArray& input)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUILLBOX_BIN_DIR "/quillbox-cli"), QStringList{"--workdir", workDir} + args);
    if (!input.isEmpty()) p.write(input);
    // Closing comes after the write and lets pending bytes go out first; a child that reads stdin
    // to its end would otherwise wait until the timeout.
    p.closeWriteChannel();
    TRun r;
    if (!p.waitForFinished(300000)) {
        p.kill();
        // Waits for the killed process to be gone before QProcess is destroyed. The returned TRun
        // keeps exitCode -1.
        p.waitForFinished();
        ADD_FAILURE() << "quillbox-cli did not finish: " << args.join(' ').toStdString();
        return r;
    }
    // A crash gives -1, as its exitCode() has no meaning.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void TRecordingWindow::readMailFile(const QString& path)
{
    readFiles << path;
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    lastReadBytes = f.readAll();
}

TRegistrationInput StoreTestMessage(TStoreFixture& fx, const QString& id, const QString& date)
{
    TRegistrationInput in;
    in.header.MessageId = id;
    in.header.MessageDate = date;
    in.header.MessageSubject = QStringLiteral("件名 ") + id;
    in.header.SenderName = QStringLiteral("送信者");
    // The id without <, > and @ names the file: "<old@x>" gives oldx.eml holding "<old@x>". Ids
    // that differ only in these characters share one file, and a second call with the same id
    // rewrites it.
    in.awk_MessageFile = in.MessageFile = fx.writeFile(QString(id).remove('<').remove('>').remove('@') + ".eml", id.toUtf8());
    return in;
}

// Joins a database that must already exist: unlike the fixture, it neither creates one nor calls
// open().
TSecondClient::TSecondClient(const QString& h, const QString& path, const QString& user)
{
    fields.Ldb_Host1 = h;
    fields.Ldb_Path1 = path;
    store = std::make_unique<TDm_Ldb>(fields, host, dialogs);
    store->setDatabaseUser(user);
    store->SetConnectionTarget();
}

TBodySearchBothWays SearchBodyBothWays(TDm_Ldb& store, const QStringList& lines, bool all)
{
    TBodySearchBothWays both;
    TSearchCriteria c;
    c.bodyLines = lines;
    c.bodyAll = all;
    const TListFilter filter = BuildSearchFilter(c);
    TListFilter plain = filter;
    // Both filters keep the same conditions and params; without bodyLines the plain one gives the
    // index nothing to narrow by, so it serves as the reference result.
    plain.bodyLines.clear();
    const isc_db_handle db = store.attachment();
    // Preparing and reading share one transaction, so the candidates and the rows come from the
    // same one. Ids go into a set, so the comparison ignores order and counts a repeated id once.
    auto run = [&](const TListFilter& f, std::set<QString>* ids, bool* narrowed, bool* found = nullptr) {
        TFbTransaction tr(db);
        EXPECT_TRUE(tr.start(FbReadTpb()));
        QString sql, error;
        TCandidateUse used = TCandidateUse::None;
        EXPECT_TRUE(PrepareListQuery(tr, f, -1, false, true, &sql, &used, &error)) << error.toStdString();
        TFbStatement q(db);
        EXPECT_TRUE(q.prepare(tr, sql) && q.execute(tr, f.params)) << q.error().text.toStdString();
        while (q.fetch()) ids->insert(q.value(ColMessageId).toString());
        EXPECT_FALSE(q.error().isSet()) << q.error().text.toStdString();
        // Any other use than None on the plain run would read the bodies
        // twice (a count, then the rows).
        if (narrowed) *narrowed = used != TCandidateUse::None;
        if (found) *found = used == TCandidateUse::FoundLead || used == TCandidateUse::FoundFilter;
        tr.commit();
    };
    run(filter, &both.indexed, &both.narrowed, &both.found);
    // Starts as true so that the check below passes only if the run really reported None.
    bool plainNarrowed = true;
    run(plain, &both.scanned, &plainNarrowed);
    EXPECT_FALSE(plainNarrowed);
    return both;
}

QStringList CorpusEmlFiles()
{
    QStringList files;
    QDirIterator it(QStringLiteral(QUILLBOX_CORPUS_DIR "/eml"), {"*.eml"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    // QDirIterator promises no order; sorting keeps runs over the corpus repeatable.
    files.sort();
    return files;
}
