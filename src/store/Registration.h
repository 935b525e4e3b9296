#pragma once
// Registering the current message (DBUpdate): the index row and the file row,
// written together in one transaction, inserted or, for a stored key,
// overwritten.
#include "message/CurrentMessage.h"

#include "store/bodyindex/BodyIndexWriter.h"
#include "store/fb/FbStatement.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <memory>
#include <QString>

class TDm_Ldb;

// What registration reads from the window at the moment it runs.
struct TRegistrationInput {
    THeaderRecord header;  // Edit1..Edit8 as shown
    int MDatType = 0;
    QString bodyText;  // the text view's lines joined with CR LF
    QString awk_MessageFile;
    QString MessageFile;
};

// "yyyy/mm/dd" optionally followed by a blank and "hh:nn:ss" (a date alone
// is midnight). Returns an invalid QDateTime (UTC spec) when the text does
// not convert.
QDateTime ConvertMessageDate(const QString& text);
// The general error report's wording for a date that does not convert.
QString DateConversionError(const QString& text);
// The refusal of a message without a date (a draft, a header lost): the
// store's key needs one, and "'' is not a valid date" would not say why.
inline const QString kNoDateText = QStringLiteral("日付 (Date ヘッダー) のないメールは登録できません");

// The report of a registration (or batch commit) the database refused.
QString IndexFailureText(const QString& databaseText);

// Cuts text to at most chars characters (code points), never splitting one.
QString CutToColumn(const QString& text, int chars);

enum class TRegisterResult {
    Inserted,     // both rows new
    Updated,      // the key was stored: its rows were overwritten
    NoMessageId,  // refused: "このメールデータはDB更新できません"
    BadDate,      // refused: no date, or the date does not convert
    FileError,    // refused: the message file cannot be read
    IndexFailed,  // "更新できませんでした(Message_IdxTbl)" + error text
    BlobFailed,   // "UPdate できませんでした(Message_DatTBL)"
};

struct TRegisterOutcome {
    TRegisterResult result = TRegisterResult::NoMessageId;
    QString message;  // the text shown for a refusal or failure
    bool ok() const { return result == TRegisterResult::Inserted || result == TRegisterResult::Updated; }
};

// Writes both rows or neither. Does not touch the window.
TRegisterOutcome RegisterMessage(TDm_Ldb& store, const TRegistrationInput& in);

// The four statements of registration on one attachment, each prepared on
// its first use and kept across transactions, and the body index's writer.
struct TRegistrationStatements {
    explicit TRegistrationStatements(isc_db_handle db)
        : db(db), indexInsert(db), indexUpdate(db), blobInsert(db), blobUpdate(db), bodyIndex(db) {}
    isc_db_handle db;
    TFbStatement indexInsert, indexUpdate, blobInsert, blobUpdate;
    TBodyIndexWriter bodyIndex;
    bool indexBodies = true;  // off: bodies are stored without a number, for a later reindex
};

// Registers many messages in one transaction, each under its own savepoint,
// so a run of thousands waits for the disk once per commit rather than once
// per message. Nothing is stored until commit(); destroying the batch
// without it takes everything back. For quillbox-cli import and the
// window's batch intake. The transaction is the batch's own, apart from the
// list's reads and any delete on the same connection, and waits for a row
// another client holds no longer than the store's lock timeout.
class TRegistrationBatch {
public:
    // A batch is due for its commit after this many messages or this long
    // after its first one, whichever comes first.
    static constexpr int kMessages = 200;
    static constexpr int kMilliseconds = 1000;

    explicit TRegistrationBatch(TDm_Ldb& store);
    ~TRegistrationBatch();
    TRegistrationBatch(const TRegistrationBatch&) = delete;
    TRegistrationBatch& operator=(const TRegistrationBatch&) = delete;

    // Both rows or neither, inside the open transaction.
    TRegisterOutcome add(const TRegistrationInput& in);
    // False with the database's text when the commit failed (nothing stored).
    bool commit(QString* error);
    int pending() const { return FPending; }
    bool due() const { return FPending >= kMessages || (FOpen && FOpened.elapsed() >= kMilliseconds); }

private:
    TDm_Ldb& FStore;
    std::unique_ptr<TFbTransaction> FTransaction;
    std::unique_ptr<TRegistrationStatements> FStatements;
    std::unique_ptr<TFbStatement> FMark, FRelease, FUndo;  // the per-message savepoint
    bool FOpen = false;
    QElapsedTimer FOpened;
    int FPending = 0;
};

// The index and file rows' statements, as fixed texts with named parameters.
namespace RegistrationSql {
extern const QString IndexInsert;
extern const QString IndexUpdate;
extern const QString BlobInsert;
extern const QString BlobUpdate;
}
