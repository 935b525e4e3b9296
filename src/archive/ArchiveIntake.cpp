/*
 * Turns raw messages into stored rows, leaving out those whose id and date are already known. The
 * constructor loads the stored keys; add() then either marks a message as a duplicate or writes it
 * to a scratch file, has the mail reader parse it and hands the result to the writer. The writer
 * answers through writerReported(), which settles the oldest waiting entry, and deliver() passes
 * settled entries to the caller in the order of add(). The key set, the entry queue and the
 * sequence numbers are shared by these steps. The totals are complete only after finish(), which
 * the destructor also calls.
 */
#include "archive/ArchiveIntake.h"

#include "core/FileNames.h"
#include "core/IniFile.h"
#include "core/SettingsFields.h"
#include "core/WorkingFolders.h"
#include "message/MailReader.h"
#include "message/MessageView.h"
#include "store/DmLdb.h"
#include "store/ImportRegistration.h"
#include "store/StoreSchema.h"
#include "store/fb/FbStatement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <deque>

namespace {
using TKey = QPair<QString, qint64>;  // message id as stored, date in ms

// The key registration would store the message under; false when it would
// refuse the message (no id, no date), which the full read then reports.
bool KeyOf(const THeaderRecord& h, TKey* key)
{
    // The trim serves this test alone: leading blanks stay in the id and so in the key.
    if (h.MessageId.trimmed().isEmpty()) return false;
    const QDateTime date = ConvertMessageDate(h.MessageDate);
    if (!date.isValid()) return false;
    // Cut first, because the stored id is cut too and a long one would not match its own row. The
    // cut can leave a blank at the end, so blanks go afterwards: with a width of 5, "abcd ef"
    // becomes "abcd " and then "abcd".
    QString id = CutToColumn(h.MessageId, StoreWidths::MessageId);
    // The engine compares text with trailing blanks ignored.
    while (id.endsWith(u' ')) id.chop(1);
    *key = {id, date.toMSecsSinceEpoch()};
    return true;
}

// The file name a message is stored under: the last part of what names it,
// as an .eml file, so the stored row says it is an e-mail file.
QString StoredFileName(const QString& name)
{
    QString base = name.section(u'/', -1);
    // A name that ends in a slash has an empty last part.
    if (base.isEmpty()) base = QStringLiteral("message");
    base = CleanFileName(base).replace(u'\\', u'_');
    if (base.startsWith(u'.')) base.prepend(u'_');
    // Four characters are kept free for ".eml", so the result fits the column whether or not the
    // ending has to be added.
    base = base.left(StoreWidths::FileName - 4);
    if (!base.endsWith(QLatin1String(".eml"), Qt::CaseInsensitive)) base += QStringLiteral(".eml");
    return base;
}

bool ReadStoredKeys(TDm_Ldb& store, QSet<TKey>* keys, QString* error)
{
    try {
        const isc_db_handle db = store.attachment();
        TFbTransaction tr(db);
        TFbStatement q(db);
        if (!tr.start(FbReadTpb())) {
            *error = tr.error().text;
            return false;
        }
        if (!q.prepare(tr, QStringLiteral("select Message_ID, Message_Date from Message_IdxTbl")) || !q.execute(tr)) {
            *error = q.error().text;
            return false;
        }
        while (q.fetch()) {
            // Trailing blanks go here as they do in KeyOf(). Both must build equal keys, or stored
            // messages would be taken for new ones.
            QString id = q.value(0).toString();
            while (id.endsWith(u' ')) id.chop(1);
            keys->insert({id, q.value(1).toDateTime().toMSecsSinceEpoch()});
        }
        // The loop ends in the same way after the last row and after an error; only this test
        // tells them apart. Keys read before an error stay in the set.
        if (q.error().isSet()) {
            *error = q.error().text;
            return false;
        }
        tr.commit();
        return true;
    } catch (const std::exception& e) {
        *error = QString::fromStdString(e.what());
        return false;
    }
}
} // namespace

QString OutcomeWord(TArchiveIntake::TOutcome outcome)
{
    switch (outcome) {
    case TArchiveIntake::TOutcome::Inserted: return QStringLiteral("inserted");
    case TArchiveIntake::TOutcome::Updated: return QStringLiteral("updated");
    case TArchiveIntake::TOutcome::Duplicate: return QStringLiteral("duplicate");
    default: return QStringLiteral("refused");
    }
}

struct TArchiveIntake::TImpl {
    // A message waiting for its report: the writer's messages are decided
    // in the order they were handed over, duplicates at once, and reports
    // leave in the order of add.
    struct TEntry {
        TResult result;
        bool decided = false;
        bool hasKey = false;
        TKey key;
        QString slot;  // its scratch folder, removed once the writer has reported it
    };

    TImpl(TDm_Ldb& store, Dialogs& dialogs, const QString& workDir, Reporter reporter)
        : store(store), dialogs(dialogs), workDir(workDir), reporter(std::move(reporter))
    {
    }

    // The front of writerOrder says which entry a report settles, so each message given to the
    // writer, by add() or refuse(), needs its number pushed there first.
    void writerReported(const TRegistrationRun::TResult& r)
    {
        if (writerOrder.empty()) return;
        // The sequence number less firstEntry is the place in the deque. It cannot be negative: an
        // undecided entry is not delivered, so it is still queued.
        TEntry& e = entries[writerOrder.front() - firstEntry];
        writerOrder.pop_front();
        e.decided = true;
        e.result.reason = r.reason;
        if (r.result == TRegisterResult::Inserted) e.result.outcome = TOutcome::Inserted;
        else if (r.result == TRegisterResult::Updated) e.result.outcome = TOutcome::Updated;
        else e.result.outcome = TOutcome::Refused;
        e.result.storeFailed = r.result == TRegisterResult::IndexFailed || r.result == TRegisterResult::BlobFailed;
        // A refused key is free again: a later copy may yet be stored.
        if (e.result.outcome == TOutcome::Refused && e.hasKey) keys.remove(e.key);
        if (!e.slot.isEmpty()) QDir(e.slot).removeRecursively();
        deliver();
    }

    // Stops at the first undecided entry. With 5 waiting, 6 a duplicate and 7 waiting, the
    // writer's report on 5 lets 5 and 6 out, and firstEntry becomes 7.
    void deliver()
    {
        while (!entries.empty() && entries.front().decided) {
            // The entry leaves the queue and is counted before the reporter runs, so the totals
            // read from there include this message.
            const TResult r = std::move(entries.front().result);
            entries.pop_front();
            ++firstEntry;
            switch (r.outcome) {
            case TOutcome::Inserted: ++inserted; break;
            case TOutcome::Updated: ++updated; break;
            case TOutcome::Duplicate: ++duplicates; break;
            case TOutcome::Refused: ++refused; break;
            }
            if (reporter) reporter(r);
        }
    }

    TDm_Ldb& store;
    Dialogs& dialogs;
    QString workDir;
    Reporter reporter;
    TParameterList params;
    QSet<TKey> keys;
    QString keysError;
    std::unique_ptr<QTemporaryDir> scratch;
    bool madeMailDat = false;
    std::unique_ptr<TImportRegistration> writer;
    std::deque<TEntry> entries;
    qint64 firstEntry = 0;  // sequence number of entries.front()
    qint64 nextEntry = 0;
    std::deque<qint64> writerOrder;  // the writer's messages not yet reported
    int inserted = 0, updated = 0, duplicates = 0, refused = 0;
};

TArchiveIntake::TArchiveIntake(TDm_Ldb& store, const TStoreAttachmentParams& params, Dialogs& dialogs,
                               const QString& workDir, Reporter reporter)
    : FImpl(std::make_unique<TImpl>(store, dialogs, workDir, std::move(reporter)))
{
    TIniFile ini;
    ini.load(SettingsFilePath(workDir));
    RestoreParameters(ini, FImpl->params);
    ReadStoredKeys(store, &FImpl->keys, &FImpl->keysError);

    // Each message is read from a file of its own, as the viewer reads one,
    // in a folder of this run inside mail_dat.
    const QString mailDat = MailDatFolder(workDir);
    // exists() comes first because mkpath() also succeeds on a folder that is already there. The
    // flag may be true only when this run made the folder, since the destructor removes it on that
    // ground.
    FImpl->madeMailDat = !QFileInfo::exists(mailDat) && QDir().mkpath(mailDat);
    FImpl->scratch = std::make_unique<QTemporaryDir>(QDir(mailDat).filePath(QStringLiteral("archive-XXXXXX")));

    // The callback keeps a bare pointer. It stays good because FImpl is not replaced and the class
    // cannot be copied.
    TImpl* impl = FImpl.get();
    FImpl->writer = std::make_unique<TImportRegistration>(
        store, params, dialogs, [impl](const TRegistrationRun::TResult& r) { impl->writerReported(r); });
}

// The order matters. Pending messages are finished while their scratch files exist, and the writer
// goes while the queues its callback uses are alive. The scratch folder follows, and last
// mail_dat, which rmdir() removes only when it is empty. The reporter can still be called from
// here, so what it refers to must outlive this object.
TArchiveIntake::~TArchiveIntake()
{
    finish();
    FImpl->writer.reset();
    FImpl->scratch.reset();
    if (FImpl->madeMailDat) QDir().rmdir(MailDatFolder(FImpl->workDir));
}

void TArchiveIntake::setParameters(const TParameterList& params) { FImpl->params = params; }

QString TArchiveIntake::keysError() const { return FImpl->keysError; }

// A message without a usable id or date is not a duplicate here, as in add(). Bytes already given
// to add() count as their own duplicate unless that message was refused.
bool TArchiveIntake::isDuplicate(const QByteArray& bytes) const
{
    THeaderRecord h;
    TKey key;
    return ReadKeyFieldsOf(bytes, &h) && KeyOf(h, &key) && FImpl->keys.contains(key);
}

namespace {
// Whether bytes hold a whole header block (its ending empty line).
bool HoldsHeaderBlock(const QByteArray& bytes)
{
    // A leading line break means an empty header block; the other two forms are the blank line
    // after LF and CRLF lines.
    return bytes.startsWith('\n') || bytes.startsWith("\r\n") || bytes.contains("\n\n") || bytes.contains("\n\r\n");
}
} // namespace

void TArchiveIntake::add(const QString& name, const QByteArray& head, const std::function<QByteArray()>& readAll)
{
    // A block cut off by the end of head may lack its id or date line, so nothing is decided from
    // it and the whole message is read.
    if (!HoldsHeaderBlock(head)) {
        add(name, readAll());
        return;
    }
    THeaderRecord h;
    TKey key;
    if (ReadKeyFieldsOf(head, &h) && KeyOf(h, &key) && FImpl->keys.contains(key)) {
        // This entry gets no slot and no place in writerOrder, as the writer does not hear of it.
        // It may still have to wait behind earlier messages.
        TImpl::TEntry entry;
        entry.result = {name, TOutcome::Duplicate, {}};
        entry.decided = true;
        FImpl->entries.push_back(std::move(entry));
        ++FImpl->nextEntry;
        FImpl->deliver();
        return;
    }
    add(name, readAll());
}

void TArchiveIntake::add(const QString& name, const QByteArray& bytes)
{
    TImpl& m = *FImpl;
    TImpl::TEntry entry;
    entry.result = {name, TOutcome::Refused, {}};
    {
        THeaderRecord h;
        if (ReadKeyFieldsOf(bytes, &h) && KeyOf(h, &entry.key)) {
            entry.hasKey = true;
            if (m.keys.contains(entry.key)) {
                entry.result.outcome = TOutcome::Duplicate;
                entry.decided = true;
                entry.hasKey = false;  // the key is the stored message's, not this one's
                m.entries.push_back(std::move(entry));
                ++m.nextEntry;
                m.deliver();
                return;
            }
            // The key is taken before the message is stored, so a second copy is a duplicate even
            // while the first is pending.
            m.keys.insert(entry.key);
        }
    }

    const qint64 seq = m.nextEntry++;
    // The number names the folder, so two messages that both become "message.eml" stay apart until
    // they are reported.
    const QString slot = m.scratch->filePath(QString::number(seq));
    const QString path = QDir(slot).filePath(StoredFileName(name));
    entry.slot = slot;
    // Both queues are filled before the writer is called, so a report finds its entry even if it
    // comes during that call.
    m.entries.push_back(std::move(entry));
    m.writerOrder.push_back(seq);

    QFile file(path);
    // flush() is tested because write() may only have filled QFile's buffer, and a full disk would
    // go unnoticed.
    if (!QDir().mkpath(slot) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        // The refusal goes through the writer rather than straight into the entry, so it keeps its
        // turn and writerOrder stays in step.
        m.writer->refuse(name, QStringLiteral("ファイル %1 を書けません。%2").arg(path, file.errorString()));
        return;
    }
    file.close();

    TCurrentMessage message;
    // The view collects what the reader would display; its header and text lines become the
    // registration's input below.
    TRecordingMessageView view;
    message.MessageFile = path;
    message.awk_MessageFile = path;
    TMailReader reader(message, m.params, view, m.dialogs, m.workDir);
    reader.setInterfaceWait(nullptr);
    reader.ReadMailFile(path);
    if (!reader.completed()) {
        m.writer->refuse(name, kUnreadableMessageText);
        return;
    }
    TRegistrationInput in;
    in.header = view.header;
    in.MDatType = message.MDatType;
    in.bodyText = view.textLines.join(QStringLiteral("\r\n"));
    in.awk_MessageFile = path;
    in.MessageFile = path;
    m.writer->add(name, in);
}

bool TArchiveIntake::finish(QString* error)
{
    if (!FImpl->writer) return true;
    const bool ok = FImpl->writer->finish(error);
    FImpl->deliver();
    return ok;
}

int TArchiveIntake::inserted() const { return FImpl->inserted; }
int TArchiveIntake::updated() const { return FImpl->updated; }
int TArchiveIntake::duplicates() const { return FImpl->duplicates; }
int TArchiveIntake::refused() const { return FImpl->refused; }
// Each add() takes one number, duplicates included, so this runs ahead of the sum of the four
// totals while messages wait.
int TArchiveIntake::added() const { return int(FImpl->nextEntry); }
