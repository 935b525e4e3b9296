#pragma once
// Where every archive road (a maildir, an mbox, a mail program's profile,
// an IMAP folder) hands its messages, one at a time: each is read as the
// viewer reads a file and registered through the same writer as
// quillbox-cli import, so the rows, the body index and the refusals are the
// same whichever road it came by.
//
// A message whose key (message id and date, as registration computes them)
// is stored already, or was met earlier in the run, is a duplicate: it is
// reported so and not written again, and only its header block is parsed,
// so a second run over a stored archive costs little more than reading it.
#include "core/ParameterList.h"
#include "store/ParallelRegistration.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class TDm_Ldb;
class Dialogs;

class TArchiveIntake {
public:
    enum class TOutcome { Inserted, Updated, Duplicate, Refused };
    struct TResult {
        QString name;      // what names the message to the user: "FILE:offset", "DIR/cur/xyz", "INBOX;UID=42"
        TOutcome outcome;
        QString reason;    // empty unless refused (the same texts as import's refusals)
        // Refused by the database (a row or a commit it did not take), not
        // for the message itself: another run may yet store it.
        bool storeFailed = false;
    };
    // Called once per message, in the order added, and only after the
    // commit that decided it (a Duplicate at once, it needs no commit).
    using Reporter = std::function<void(const TResult&)>;
    TArchiveIntake(TDm_Ldb& store, const TStoreAttachmentParams& params, Dialogs& dialogs,
                   const QString& workDir, Reporter reporter);
    ~TArchiveIntake();
    TArchiveIntake(const TArchiveIntake&) = delete;
    TArchiveIntake& operator=(const TArchiveIntake&) = delete;

    // One message's bytes exactly as the source holds them (these bytes are what is stored).
    void add(const QString& name, const QByteArray& bytes);
    // The same for a message read only when it is needed: head is its
    // start (or all of it), readAll gives the whole. A message whose header
    // block ends within head and whose key is stored is reported as a
    // duplicate without reading further, so a second run over a large
    // maildir reads a few kilobytes of each file.
    void add(const QString& name, const QByteArray& head, const std::function<QByteArray()>& readAll);
    // Commits what is pending; false with the database's text.
    bool finish(QString* error = nullptr);
    int inserted() const;
    int updated() const;
    int duplicates() const;
    int refused() const;
    int added() const;  // messages handed to add so far

    // The parameter list the reader uses (own account names); by default
    // the one in workDir's settings file. Before the first add.
    void setParameters(const TParameterList& params);
    // Whether the key of these bytes is one already stored or met in this
    // run (the duplicate test of add, without adding).
    bool isDuplicate(const QByteArray& bytes) const;
    // Why the stored keys could not be read at the start (then every
    // message is registered, and a stored one is updated); empty normally.
    QString keysError() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The word of an outcome in report lines: "inserted", "updated",
// "duplicate", "refused".
QString OutcomeWord(TArchiveIntake::TOutcome outcome);
