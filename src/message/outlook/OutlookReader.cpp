/*
 * Reads one .msg item through the automation interface into the current message and the view.
 * read() works on a copy beside the original, stores application, namespace and item in the
 * session, then takes the headers, the name and address fields, the body and the attachment list.
 * Failing to open the item, or to read its transport headers, id or time, shows a dialog and ends
 * the read; later fields just become empty. The session keeps the item afterwards because
 * ListedAttachment fetches attachments from it by row. An item with an OpenPGP body can make
 * read() call itself once.
 */
#include "message/outlook/OutlookReader.h"

#include "core/Delay.h"
#include "core/Dialogs.h"
#include "core/ParameterList.h"
#include "message/Intake.h"
#include "message/MailReader.h"
#include "message/MessageText.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

namespace {
// The low half, 001f, asks for a Unicode string; the .msg reader falls back to 8-bit text when the
// item holds only that.
const QString kTransportHeaders = QStringLiteral("0x007d001f");
const QString kInternetMessageId = QStringLiteral("0x1035001f");
const QString kSenderName = QStringLiteral("0x0c1a001f");
const QString kSenderAddress = QStringLiteral("0x0c1f001f");
const QString kReceivedByName = QStringLiteral("0x0040001f");
const QString kReceivedByAddress = QStringLiteral("0x0076001f");
const QString kAttachExtension = QStringLiteral("0x3703001f");
const QString kAttachLongFileName = QStringLiteral("0x3707001f");

// The text between open and close when the first open comes before the first close.
std::optional<QString> Between(const QString& s, QChar open, QChar close)
{
    // Only the first of each mark counts: "a<b>c" gives "b", "<>" gives an empty string, and
    // ">x<y>" gives nothing because its first close precedes the open.
    const int a = s.indexOf(open), b = s.indexOf(close);
    if (a < 0 || b < 0 || a > b) return std::nullopt;
    return s.mid(a + 1, b - a - 1);
}

// "<" and ">", or, when the text has no "<", "＜" and "＞".
std::optional<QString> BetweenBrackets(const QString& s)
{
    // One "<" settles the kind of bracket: if its ">" is missing, full-width brackets are not
    // tried.
    if (s.contains(QLatin1Char('<'))) return Between(s, QLatin1Char('<'), QLatin1Char('>'));
    if (s.contains(QChar(0xFF1C))) return Between(s, QChar(0xFF1C), QChar(0xFF1E));
    return std::nullopt;
}

QString Unquote(const QString& s)
{
    // The length test keeps a lone quote mark from matching as both the start and the end.
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"'))) return s.mid(1, s.size() - 2);
    return s;
}

QString ExtensionOf(const QString& name)
{
    const QString suffix = QFileInfo(name).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

// A field of steps 7 to 12: empty when the item cannot answer.
template <typename F>
QString OrEmpty(F&& read)
{
    // A missing property is also a TOutlookError, so absent and damaged values both come back
    // empty. Other exceptions pass through.
    try {
        return read();
    } catch (const TOutlookError&) {
        return {};
    }
}
} // namespace

QString NameFromBrackets(const QString& text)
{
    // Text inside brackets is returned as it stands, even when empty; quotes are removed only when
    // there are no brackets.
    if (auto inner = BetweenBrackets(text)) return *inner;
    return Unquote(text);
}

QString OutlookUnstableText()
{
    return QStringLiteral("Outlookの動作環境が不安定です\r\nPCを再起動後、プログラムを実行してください");
}

QString OutlookOpenFailedText()
{
    return QStringLiteral("このメッセージが何度も表示する場合は\r\nOutlook起動後、再度実行してください(1)\r\n"
                          "あるいは、MsgファイルからのDB更新を検討してください\r\nOutlookはタスクトレイアイコンの状態でOKです");
}

void TOutlookSession::release()
{
    // Released in the reverse of the order they were obtained, so no object outlives the one it
    // came from. The row list goes too, as its numbers mean nothing without the item.
    ListedAttachments.clear();
    Item.reset();
    Namespace.reset();
    Application.reset();
}

std::unique_ptr<IOutlookAttachment> TOutlookSession::ListedAttachment(int row)
{
    // A row counts listed attachments from 0 and the stored value is the item's own number from 1:
    // if attachment 2 of 3 was skipped, row 1 gives attachment 3. A bad row gives null, but
    // Attachment() itself can still throw.
    if (!Item || row < 0 || row >= ListedAttachments.size()) return nullptr;
    return Item->Attachment(ListedAttachments[row]);
}

TOutlookReader::TOutlookReader(TCurrentMessage& message, TParameterList& params, IMessageView& view, Dialogs& dialogs,
                               IOutlookAutomation& automation, TOutlookSession& session)
    : FMessage(message), FParams(params), FView(view), FDialogs(dialogs), FAutomation(automation), FSession(session),
      FWait([](std::uint32_t ms) { Delay(ms); })
{
}

void TOutlookReader::wait(std::uint32_t ms)
{
    // An empty FWait skips the pauses.
    if (FWait) FWait(ms);
}

void TOutlookReader::ReadOutlookItem(const QString& path)
{
    // Cleared here and not in read(), which calls itself and must still find the flag set;
    // otherwise an encrypted item would be read again without end.
    FReread = false;
    FPath = path;
    read(path);
}

void TOutlookReader::read(const QString& path)
{
    FCompleted = false;
    const QFileInfo info(path);
    // "/mail/a.msg" is read through "/mail/tmp_a.msg", after any copy left from an earlier read is
    // removed.
    FMessage.mwk_MessageFile = info.path() + QStringLiteral("/tmp_") + info.fileName();
    QFile::remove(FMessage.mwk_MessageFile);
    // A plain copy: QFile::copy waits for the disk to sync every copy.
    QFile source(path);
    if (source.open(QIODevice::ReadOnly)) CopyStreamToFile(source, FMessage.mwk_MessageFile);
    ++FMessage.MsgReadCounter;
    ClearMessageView(FMessage, FView);
    // The old rows must go before new ones are appended, or a row would lead to an attachment
    // number of the previous item.
    FSession.ListedAttachments.clear();

    if (!ReadZoomParameters(FParams, FDialogs, &FZoom, &FZoomFixed)) return;
    FMessage.MDatType = MDatNone;

    // No Outlook runs here to attach to; "starting" one gives the reader of
    // .msg files.
    try {
        FSession.Application = FAutomation.AttachRunning();
    } catch (const TOutlookError&) {
        try {
            FSession.Application = FAutomation.Create();
        } catch (const TOutlookError&) {
            FSession.Application.reset();
        }
    }
    wait(100);
    if (!FSession.Application) {
        FDialogs.error(OutlookUnstableText());
        return;
    }
    wait(200);

    try {
        FSession.Namespace = FSession.Application->GetNameSpace(QStringLiteral("MAPI"));
        wait(200);
        FSession.Item = FSession.Namespace->OpenSharedItem(FMessage.mwk_MessageFile);
        wait(100);
    } catch (const TOutlookError& e) {
        FSession.Item.reset();
        FSession.Application.reset();
        wait(100);
        // The fixed text, then why this file could not be opened: with no
        // Outlook behind it, the reason is in the file.
        FDialogs.error(OutlookOpenFailedText() + QStringLiteral("\r\n\r\n") + e.text());
        return;
    }
    IOutlookMailItem& item = *FSession.Item;

    // The transport headers, message id and receive time end the read when
    // they cannot be read; an item that simply has none (one never sent
    // over the internet, a draft) is still shown, with the field empty.
    try {
        FMessage.RawLines.clear();
        // The inner catch takes only an absent property. Any other TOutlookError, such as one from
        // a damaged stream, goes on to the outer catch and ends the read.
        try {
            FMessage.RawLines.setLines(SplitLines(item.GetProperty(kTransportHeaders)));
        } catch (const TOutlookMissingProperty&) {
        }
        wait(100);
        THeaderRecord& h = FMessage.Header;
        try {
            h.MessageId = item.GetProperty(kInternetMessageId);
        } catch (const TOutlookMissingProperty&) {
            h.MessageId.clear();
        }
        try {
            const QDateTime t = item.ReceivedTime();
            h.MessageDate = FormatMessageDate(t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                                              t.time().minute(), t.time().second());
        } catch (const TOutlookMissingProperty&) {
            h.MessageDate.clear();
        }
        h.AccountKey.clear();
    } catch (const TOutlookError& e) {
        FDialogs.error(e.text());
        return;
    }
    readHeaderFields();
    FView.setHeaderFields(FMessage.Header);

    // A count that cannot be read is treated as none, so the body is still shown.
    const int count = [&] {
        try {
            return item.AttachmentCount();
        } catch (const TOutlookError&) {
            return 0;
        }
    }();
    // False means a nested read has already dealt with the message, and its outcome, FCompleted
    // included, must stand.
    if (count == 0) showWithoutAttachments();
    else if (!showWithAttachments()) return;

    if (!FView.isStoredMessageShown()) FView.enableCommand(QStringLiteral("DBUpdate"));
    FMessage.OlkFlg = true;
    FView.setStatusText(QStringLiteral("メッセージを表示しました"));
    FCompleted = true;
}

void TOutlookReader::readHeaderFields()
{
    IOutlookMailItem& item = *FSession.Item;
    THeaderRecord& h = FMessage.Header;
    h.SenderName = OrEmpty([&] { return NameFromBrackets(item.GetProperty(kSenderName)); });
    h.SenderAddress = OrEmpty([&] { return item.GetProperty(kSenderAddress); });
    // Must be read before the address, whose lookup below searches by this name and may replace
    // it. Unlike the sender's name, quotes inside the brackets are removed as well.
    h.RecieveName = OrEmpty([&] {
        const QString r = item.GetProperty(kReceivedByName);
        return Unquote(BetweenBrackets(r).value_or(r));
    });
    h.RecieveAddress = OrEmpty([&] {
        const QString a = item.GetProperty(kReceivedByAddress);
        const bool exchange = a.contains(QLatin1String("/O=FIRST"), Qt::CaseInsensitive) ||
                              a.contains(QLatin1String("/OU=EXCHANGE"), Qt::CaseInsensitive);
        if (!exchange) return a;
        // A directory address: the own account whose parameter names this
        // user and "Outlook" gives the internet address.
        if (h.RecieveName.isEmpty()) return QString();
        // "Sales Desk" is searched for as "SalesDesk" in MailAccount1 to MailAccount10, so the
        // account text must hold the name without spaces.
        QString compact = h.RecieveName;
        compact.remove(QLatin1Char(' ')).remove(QChar(0x3000));
        for (int n = 1; n <= 10; ++n) {
            const QString account = FParams.value(QStringLiteral("MailAccount%1").arg(n));
            if (!account.contains(compact, Qt::CaseInsensitive) || !account.contains(QLatin1String("Outlook"), Qt::CaseInsensitive))
                continue;
            // The first matching account ends the search, even without a bracketed address; the
            // result is then empty and the name stays. "SalesDesk Outlook <x>" gives address x and
            // the name "SalesDesk Outlook".
            const QString address = Between(account, QLatin1Char('<'), QLatin1Char('>')).value_or(QString());
            // The account's own name stands for the directory name, as it
            // does for a recipient found by address.
            if (!address.isEmpty()) h.RecieveName = QString(account).remove(QLatin1Char('<') + address + QLatin1Char('>')).trimmed();
            return address;
        }
        return QString();
    });
    // Runs once the address is settled, because the address is passed along with the name.
    ApplyOwnAccountName(FParams, &h.RecieveName, h.RecieveAddress);
    h.MessageSubject = OrEmpty([&] { return item.Subject(); });
}

QString TOutlookReader::plainBody(bool collapse)
{
    QString body = OrEmpty([&] { return FSession.Item->Body(); });
    if (collapse) {
        // Each replacement is a single pass, so longer runs shrink without vanishing: four line
        // breaks in a row become two. The first pass can leave a double break that the second then
        // shortens.
        body.replace(QLatin1String("\r\n\n"), QLatin1String("\r\n"));
        body.replace(QLatin1String("\r\n\r\n"), QLatin1String("\r\n"));
    }
    return body;
}

void TOutlookReader::showWithoutAttachments()
{
    FView.setActivePage(PageHtml);
    FView.showPageTab(PageHtml);
    if (FLeaveStayOnTop) FLeaveStayOnTop();
    FView.clearText();
    // The plain text is put in place first, so it remains when the item has no HTML body or that
    // body cannot be read.
    FMessage.TextBody = SplitLines(plainBody(false));
    FView.setTextLines(FMessage.TextBody);
    FMessage.MDatType = MDatText;
    const QString html = OrEmpty([&] { return FSession.Item->HtmlBody(); });
    if (!html.isEmpty()) {
        FMessage.MDatType = MDatHtml;
        FMessage.HtmlBody = html;
        FView.showHtmlBody(html, FZoom);
    }
}

bool TOutlookReader::showWithAttachments()
{
    IOutlookMailItem& item = *FSession.Item;
    const bool removeLf = FParams.value(QStringLiteral("RemoveLF")) == QLatin1String("1");
    // Every call fetches the body from the session's item again, so it shows what the item holds
    // at that moment.
    auto showBody = [&] {
        FMessage.TextBody = SplitLines(plainBody(removeLf));
        FView.setTextLines(FMessage.TextBody);
    };

    FView.clearText();
    FMessage.TextBody.clear();
    // For an encrypted message the body is held back here; it appears only if the loop below meets
    // an ".asc" attachment.
    if (!FMessage.RawLines.text().contains(QLatin1String("Content-Type: multipart/encrypted;"), Qt::CaseInsensitive)) {
        FMessage.MDatType = MDatText;
        showBody();
    }

    FView.clearAttachmentIcons();
    wait(100);
    FView.setActivePage(PageAttachmentsI);

    int count = 0;
    try {
        // On failure count stays 0 and the loop is skipped.
        count = item.AttachmentCount();
    } catch (const TOutlookError&) {
    }
    for (int i = 1; i <= count; ++i) {
        std::unique_ptr<IOutlookAttachment> attachment;
        QString name;
        try {
            attachment = item.Attachment(i);
            name = attachment->DisplayName();
        } catch (const TOutlookError&) {
            // One unreadable attachment is left out and the rest are still listed.
            continue;
        }
        if (name.isEmpty()) continue;
        const QString ext = OrEmpty([&] { return attachment->GetProperty(kAttachExtension); });
        // Decided by the extension property, not by the name. An attachment without that property
        // counts as an ordinary one.
        if (ext.toLower() != QLatin1String(".asc")) {
            const QString nameExt = ExtensionOf(name);
            FView.registerAttachmentIcon(nameExt.isEmpty() ? QStringLiteral(".dat") : nameExt);
            FView.enableCommand(QStringLiteral("OpenWithA1"));
            FView.enableCommand(QStringLiteral("OpenWith"));
            FView.rebuildAttachmentIcons();
            FView.showPageTab(PageAttachmentsI);
            // AttachmentsI and ListedAttachments must grow together, since a row in the view is
            // turned back into the item's number i through the second. An ".asc" at 1 followed by
            // a document at 2 gives row 0 the number 2.
            const int index = FMessage.AttachmentsI.size();
            FMessage.AttachmentsI.append({name, index, nullptr});
            FSession.ListedAttachments.append(i);
            FView.addAttachmentI(name, index);
            continue;
        }
        // An OpenPGP attachment that no mail program has opened yet.
        FMessage.MDatType = MDatPgp;
        FView.clearText();
        OrEmpty([&] { return attachment->GetProperty(kAttachLongFileName); });
        wait(200);
        showBody();
        // A copy, because showBody() inside the loop assigns FMessage.TextBody anew while these
        // lines are still being walked.
        const QStringList lines = FMessage.TextBody;
        for (const QString& line : lines) {
            if (!line.contains(QLatin1String("OpenPGP message"), Qt::CaseInsensitive)) continue;
            FMessage.MDatType = MDatPgp;
            wait(200);
            FView.clearText();
            showBody();
            wait(200);
            // Nothing decrypts the item between reads here, so it is read
            // again once per command, not for as long as it stays encrypted.
            if (FReread) continue;
            FDialogs.information(QStringLiteral("Gpgキーのパスワードを入力してください\r\nその後[OK]をクリックし、このダイアログを閉じてください"));
            // Set before the call, since the nested read tests it when it reaches the same line of
            // text.
            FReread = true;
            // This replaces the session's item, so the item reference held above is no longer
            // valid afterwards; the method must return without touching it. The original path is
            // used, which makes a fresh copy.
            read(FPath);
            if (FMessage.MsgReadCounter > 4) FDialogs.information(QStringLiteral("GPG環境が不安定です"));
            return false;
        }
    }
    return true;
}
