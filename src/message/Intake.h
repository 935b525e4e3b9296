#pragma once
// Bringing messages in: the registration questions of a run over several
// files, copying a dropped message into the scratch folder, and turning the
// data of a drop into message files.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

class Dialogs;
class QIODevice;
class QMimeData;

// ".eml" or ".msg", case ignored.
bool IsMailFileName(const QString& name);

// The questions asked while several messages are read one after the other.
// The first question offers batch mode, but only while nothing has been
// asked or skipped yet; in confirmation mode each message gets its own
// question, counting down.
class TBatchQuestions {
public:
    TBatchQuestions(Dialogs& dialogs, int count) : FDialogs(dialogs), FCount(count), FRemaining(count) {}

    // Asks about the message now shown (fileName is shown in the question)
    // and counts it as dealt with. True when it is to be registered.
    bool decide(const QString& fileName);
    // A file that was refused or could not be read.
    void skip() { --FRemaining; }
    bool batch() const { return FBatch; }
    int remaining() const { return FRemaining; }

private:
    Dialogs& FDialogs;
    int FCount;
    int FRemaining;
    bool FBatch = false;
};

inline const QString kBatchQuestion =
    QStringLiteral("メールデータを確認せずに一括処理しますか? \r\n[はい]:一括処理\r\n[いいえ]：確認処理");

// Copies the source from its start into a new file at path through a buffer
// of at most 131072 bytes, until the source's size has been read or a read
// gives nothing. writes, when given, receives the size of every write.
bool CopyStreamToFile(QIODevice& source, const QString& path, QList<qint64>* writes = nullptr);

// One message of a drop: bytes handed over with the drop (a mail program's
// message, one message of an mbox), or a local file read only when its turn
// comes, so that a drop of many large files never sits in memory at once.
struct TDroppedItem {
    QString fileName;    // name given to it in mail_dat
    QByteArray data;     // its bytes, when they came with the drop
    QString sourcePath;  // the local file it stands for; read when handled
};

// Copies a dropped item to path: its bytes, or its local file streamed.
// False when there is nothing to read (no bytes, an unreadable or empty file).
bool CopyDroppedItem(const TDroppedItem& item, const QString& path);

// The messages a drop carries: message/rfc822 data, local ".eml"/".msg"
// files, or an mbox file (what Evolution hands over) split into messages.
// A drop of mailbox addresses only (imap:, mailbox: ...) gives nothing and
// sets *refusal to the text for the status bar.
QList<TDroppedItem> DroppedItems(const QMimeData& data, QString* refusal);
// Whether a drag carries anything DroppedItems can use.
bool CanAcceptDrop(const QMimeData& data);

// Splits an mbox file into messages, each named from its subject (or its
// position) with ".eml".
QList<TDroppedItem> SplitMbox(const QByteArray& mbox);
bool LooksLikeMbox(const QByteArray& head);
