#pragma once
// Real Firebird for the store tests: an embedded database in a temporary
// folder, or a database on the test server the test script starts
// (QUILLBOX_TEST_FB_HOST, QUILLBOX_TEST_FB_DIR, ISC_USER / ISC_PASSWORD).
#include "store/DmLdb.h"
#include "core/ScriptedDialogs.h"
#include "core/SettingsFields.h"
#include "store/StoreCommands.h"
#include "store/StoreHost.h"
#include "store/Registration.h"

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <set>

enum class TStoreMode { Embedded, Server };
std::string ModeName(const testing::TestParamInfo<TStoreMode>& info);

void EnsureCoreApplication();

// The corpus's .eml files (tests/corpus/eml and below), sorted by path.
QStringList CorpusEmlFiles();

// A fresh store with the schema, and a TDm_Ldb connected to it.
class TStoreFixture {
public:
    explicit TStoreFixture(TStoreMode mode);
    ~TStoreFixture();

    bool ready() const { return FReady; }
    QString failure() const { return FFailure; }
    TStoreMode mode;
    QTemporaryDir work;      // working folder (mail_dat, files)
    QString host;            // empty in embedded mode
    QString path;            // the database file (on the server's disk in server mode)
    TSettingsFields fields;
    TPlainStoreHost storeHost;
    TScriptedDialogs dialogs;
    std::unique_ptr<TDm_Ldb> store;

    // Runs a statement on a connection of its own (commits); false on error.
    bool exec(const QString& sql, QString* error = nullptr);
    // Runs a one-value select on the store's connection.
    QVariant scalar(const QString& sql, const QVariantMap& params = {});
    // Writes a file into the working folder.
    QString writeFile(const QString& name, const QByteArray& bytes);

private:
    bool FReady = false;
    QString FFailure;
};

// A message of the working folder's: its file holds the id.
TRegistrationInput StoreTestMessage(TStoreFixture& fx, const QString& id, const QString& date);

// A second database module on a store, reached as host (empty: embedded),
// as another client of the same database would be.
struct TSecondClient {
    TSettingsFields fields;
    TPlainStoreHost host;
    TScriptedDialogs dialogs;
    std::unique_ptr<TDm_Ldb> store;
    TSecondClient(const QString& h, const QString& path, const QString& user = QStringLiteral("SYSDBA"));
};

// gfix's validation of a store: empty when it found no damaged page,
// record or blob (warnings, such as pages a killed writer left unused, are
// allowed), else its summary.
QString StoreValidationErrors(const QString& host, const QString& path);

// The pages of a table on disk as the engine's statistics count them (its
// data pages and its indexes' leaf pages); -1 when fbstat cannot tell. The
// store must have no other attachment in embedded mode.
int TablePages(const QString& host, const QString& path, const QString& table);

// The fixture for tests that run in both modes.
class StoreModeTest : public testing::TestWithParam<TStoreMode> {
protected:
    void SetUp() override;
    std::unique_ptr<TStoreFixture> fx;
};

// A unique database path for the mode (not created).
QString FreshDatabasePath(TStoreMode mode, const QString& localFolder);
QString TestServerHost();

// A main window that records what the store's commands do to it.
class TRecordingWindow : public IStoreWindow {
public:
    QString title, shownId;
    QStringList enabled, checked, log;
    QString status[3];
    int mode = 0;
    QStringList readFiles;
    QByteArray lastReadBytes;

    QString windowTitle() const override { return title; }
    void setWindowTitle(const QString& t) override { title = t; }
    void publishWindowTitle() override {}
    void setCommandEnabled(const QString& n, bool on) override
    {
        enabled.removeAll(n);
        if (on) enabled << n;
    }
    bool commandEnabled(const QString& n) const override { return enabled.contains(n); }
    void setCommandChecked(const QString& n, bool on) override
    {
        checked.removeAll(n);
        if (on) checked << n;
    }
    void setStatusPanel(int p, const QString& t) override { status[p] = t; }
    int pmode() const override { return mode; }
    void setPmode(int v) override { mode = v; }
    void leaveOtherModes() override { log << "leaveOtherModes"; }
    void clearMessageView() override
    {
        log << "clear";
        shownId.clear();
    }
    QString shownMessageId() const override { return shownId; }
    void readMailFile(const QString& path) override;
    void readOutlookItem(const QString& path) override { readFiles << "msg:" + path; }
    QString mwkMessageFile() const override { return {}; }
    void showAlreadyShownPages() override { log << "pages"; }
    void showListWindow() override { log << "showList"; }
    void closeListWindow() override { log << "closeList"; }
    void applyListShortcuts() override {}
    void resetMsgReadCounter() override {}
};

// A run of quillbox-cli with the given working folder (TZ=Asia/Tokyo).
struct TRun {
    int exitCode = -1;
    QString out, err;
};
QProcessEnvironment CliEnvironment();
TRun Cli(const QString& workDir, const QStringList& args);
// The same with an environment of the caller's and bytes for its stdin.
TRun Cli(const QString& workDir, const QStringList& args, const QProcessEnvironment& env, const QByteArray& input = {});

#define QB_INSTANTIATE_MODES(Suite) \
    INSTANTIATE_TEST_SUITE_P(Modes, Suite, testing::Values(TStoreMode::Embedded, TStoreMode::Server), ModeName)

// A body-keyword search run both ways on one store: through the body index
// (when it can narrow) and by reading every body. The two must always
// find the same rows.
struct TBodySearchBothWays {
    std::set<QString> indexed, scanned;
    bool narrowed = false;  // whether the index took part
    bool found = false;     // whether it found the rows without reading bodies
};
TBodySearchBothWays SearchBodyBothWays(TDm_Ldb& store, const QStringList& lines, bool all);
