// Reading stored files back, the export name, deletion in one transaction.
#include "store/Registration.h"
#include "StoreTestSupport.h"
#include "store/StoredMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
void Store(TStoreFixture& fx, const QString& id, const QString& date, const QByteArray& bytes, const QString& name)
{
    TRegistrationInput in;
    in.header.MessageId = id;
    in.header.MessageDate = date;
    in.header.MessageSubject = "s";
    in.awk_MessageFile = in.MessageFile = fx.writeFile(name, bytes);
    const TRegisterOutcome r = RegisterMessage(*fx.store, in);
    // ASSERT_TRUE returns from this helper alone: a failed registration marks the test as failed,
    // but the calling test goes on.
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
}
} // namespace

TEST(ExportName, TemplateTokensAndCleaning)
{
    const QDateTime when(QDate(2023, 4, 5), QTime(9, 7, 0), Qt::UTC);
    struct Case {
        const char* tmpl;
        const char* subject;
        const char* stored;
        const char* expected;
    };
    // The extension comes from the stored name, with its case kept, and none is added when the
    // stored name has none: noext gives plain. Tokens match in upper or lower case. An empty
    // subject that leaves nothing of the template falls back to the whole stored name, orig.msg.
    // Characters such as the slash, colon and asterisk become one underscore each, so a/b\c*?
    // turns into a_b_c__, while the emoji, a surrogate pair in a QString, comes through whole.
    const Case cases[] = {
        {"[Subject]_[DateTime]", "Report", "a.eml", "Report_202304050907.eml"},
        {"[date]-x", "Report", "a.eml", "20230405-x.eml"},
        {"[Subject]", "", "orig.msg", "orig.msg"},
        {"[SUBJECT] [subject]", "Re: a/b\\c*?", "a.eml", "Re_ a_b_c__ Re_ a_b_c__.eml"},
        {"[Subject]", "件名<\"|>😀", "a.EML", "件名____😀.EML"},
        {"plain", "x", "noext", "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportFileName(QString::fromUtf8(c.tmpl), QString::fromUtf8(c.subject), when, QString::fromUtf8(c.stored)),
                  QString::fromUtf8(c.expected))
            << c.tmpl;
    EXPECT_EQ(ExportFilter(".EML"), "emlファイル (*.eml)");
    EXPECT_EQ(ExportFilter(".msg"), "msgファイル (*.msg)");
    EXPECT_EQ(ExportFilter(".txt"), "textファイル (*.txt)");
    // Just the last path component survives, with either kind of slash as separator. Two dots name
    // no file, so "message" plus the given extension is used instead.
    EXPECT_EQ(ScratchFileName("../../../etc/passwd", ".eml"), "passwd");
    EXPECT_EQ(ScratchFileName("..\\..\\x.eml", ".eml"), "x.eml");
    EXPECT_EQ(ScratchFileName("..", ".eml"), "message.eml");
}

class StoredMessagesTest : public StoreModeTest {};

TEST_P(StoredMessagesTest, FetchWritesIntoTheScratchFolderOnly)
{
    Store(*fx, "<f@x>", "2023/04/05 09:07:00", "stored bytes", "m.eml");
    // A stored name carrying path parts still lands in mail_dat.
    ASSERT_TRUE(fx->exec("update Message_DatTBL set Message_FileName = '../../escape.eml'"));
    QString path, error;
    TStoredFile meta;
    ASSERT_EQ(FetchStoredFile(*fx->store, fx->work.path(), "<f@x>", ConvertMessageDate("2023/04/05 09:07:00"), &path,
                              &meta, &error),
              TFetchResult::Ok)
        << error.toStdString();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(fx->work.path() + "/mail_dat").absolutePath());
    EXPECT_EQ(QFileInfo(path).fileName(), "escape.eml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("stored bytes"));
    EXPECT_EQ(meta.fileExt, ".eml");

    // The same id but one second later: both halves of the key, id and date, have to match for a
    // row to be found.
    EXPECT_EQ(FetchStoredFile(*fx->store, fx->work.path(), "<f@x>", ConvertMessageDate("2023/04/05 09:07:01"), &path,
                              &meta, &error),
              TFetchResult::NoRow);
}

TEST_P(StoredMessagesTest, DeleteRemovesBothRowsOrNeither)
{
    Store(*fx, "<d1@x>", "2023/04/05", "1", "a.eml");
    Store(*fx, "<d2@x>", "2023/04/06", "2", "b.eml");
    QString error;
    // -1 is not a possible count, so the 1 and the 0 checked below must have been written by the
    // calls.
    int deleted = -1;
    ASSERT_TRUE(DeleteStoredMessage(*fx->store, "<d1@x>", ConvertMessageDate("2023/04/05"), &error, &deleted));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(fx->scalar("select count(*) from Message_DatTBL").toInt(), 1);
    EXPECT_EQ(fx->scalar("select count(*) from Message_IdxTbl").toInt(), 1);
    // A key that is not stored: nothing deleted, success.
    ASSERT_TRUE(DeleteStoredMessage(*fx->store, "<d1@x>", ConvertMessageDate("2023/04/05"), &error, &deleted));
    EXPECT_EQ(deleted, 0);

    // The index delete fails after the file delete: both rows stay.
    ASSERT_TRUE(fx->exec("CREATE EXCEPTION E_KEEP 'index row kept'"));
    // The trigger makes a delete from the index table raise E_KEEP, which forces a failure halfway
    // through the transaction.
    ASSERT_TRUE(fx->exec("CREATE TRIGGER T_KEEP FOR Message_IdxTbl BEFORE DELETE AS BEGIN EXCEPTION E_KEEP; END"));
    EXPECT_FALSE(DeleteStoredMessage(*fx->store, "<d2@x>", ConvertMessageDate("2023/04/06"), &error));
    EXPECT_TRUE(error.contains("index row kept")) << error.toStdString();
    // The file row is still there because the failed index delete undid the whole transaction, not
    // just its own step.
    EXPECT_EQ(fx->scalar("select count(*) from Message_DatTBL").toInt(), 1);
    EXPECT_EQ(fx->scalar("select count(*) from Message_IdxTbl").toInt(), 1);
}

// The attachment cut off from a second one, as a server stopping or a
// database shut down would: the next command connects again instead of
// failing on the dead handle until the program restarts. (A server that
// stays away: ServerSessionTest.)
TEST_P(StoredMessagesTest, KilledAttachmentIsMadeAgainByTheNextCommand)
{
    Store(*fx, "<l@x>", "2023/04/05", "1", "a.eml");
    TStoreFixture* f = fx.get();
    auto killOwnAttachment = [f] {
        // Asked anew on each call, because a store that has reconnected has a new attachment
        // number.
        const QVariant me = f->scalar("select CURRENT_CONNECTION from RDB$DATABASE");
        TPlainStoreHost host;
        TScriptedDialogs d;
        TSettingsFields fields = f->fields;
        TDm_Ldb other(fields, host, d);
        other.SetConnectionTarget();
        other.open();
        QSqlQuery q(other.connection());
        // Firebird ends the attachment whose row is deleted here. The statement runs from a second
        // module, whose own attachment has another number and stays up while it executes.
        return q.exec(QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = %1").arg(me.toLongLong()));
    };
    ASSERT_TRUE(killOwnAttachment());
    QString path, error;
    TStoredFile meta;
    EXPECT_EQ(FetchStoredFile(*f->store, f->work.path(), "<l@x>", ConvertMessageDate("2023/04/05"), &path, &meta, &error),
              TFetchResult::Ok) << error.toStdString();

    // Each kill is followed by a different kind of command: fetch, register, delete, then opening
    // the list. Each has to reconnect by itself, and the next kill relies on that, since it first
    // queries through the store's live connection.
    ASSERT_TRUE(killOwnAttachment());
    TRegistrationInput in;
    in.header.MessageId = "<after@x>";
    in.header.MessageDate = "2023/04/05";
    in.awk_MessageFile = in.MessageFile = f->writeFile("n.eml", "n");
    const TRegisterOutcome r = RegisterMessage(*f->store, in);
    EXPECT_TRUE(r.ok()) << r.message.toStdString();

    ASSERT_TRUE(killOwnAttachment());
    EXPECT_TRUE(DeleteStoredMessage(*f->store, "<l@x>", ConvertMessageDate("2023/04/05"), &error)) << error.toStdString();
    ASSERT_TRUE(killOwnAttachment());
    EXPECT_NO_THROW(f->store->FDTbl1->open());
    // "<l@x>" was deleted above, so "<after@x>" is the one row left.
    EXPECT_EQ(f->store->FDTbl1->rowCount(), 1);
}

QB_INSTANTIATE_MODES(StoredMessagesTest);
