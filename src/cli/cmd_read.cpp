// quillbox-cli read: runs the viewer's reader on one file without a window
// and prints what the window would show.
#include "cli/CliContext.h"
#include "message/CurrentMessage.h"
#include "message/MailReader.h"
#include "core/WorkingFolders.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

// JSON is UTF-8 already: straight to stdout.
void WriteOut(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

void AppendJsonString(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    qsizetype run = 0;  // start of the stretch that needs no escaping
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(utf8.constData() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
        }
    }
    out.append(utf8.constData() + run, utf8.size() - run);
    out += '"';
}

// The message as one JSON object, keys in a fixed order. Written by hand:
// QJsonObject costs more than reading a small message.
QByteArray ToJson(const TCurrentMessage& msg, const TRecordingMessageView& view)
{
    const THeaderRecord& h = view.header;
    QByteArray out = "{";
    bool first = true;
    const auto key = [&](const char* name) {
        out += first ? "\n    \"" : ",\n    \"";
        first = false;
        out += name;
        out += "\": ";
    };
    const auto string = [&](const char* name, const QString& value) {
        key(name);
        AppendJsonString(out, value);
    };
    const auto captions = [&](const char* name, const QVector<TAttachmentEntry>& list) {
        key(name);
        out += '[';
        for (int i = 0; i < list.size(); ++i) {
            out += i ? ", " : "";
            AppendJsonString(out, list[i].caption);
        }
        out += ']';
    };
    string("MessageId", h.MessageId);
    string("MessageDate", h.MessageDate);
    string("AccountKey", h.AccountKey);
    string("SenderName", h.SenderName);
    string("SenderAddress", h.SenderAddress);
    string("RecieveName", h.RecieveName);
    string("RecieveAddress", h.RecieveAddress);
    string("MessageSubject", h.MessageSubject);
    key("MDatType");
    out += QByteArray::number(msg.MDatType);
    string("TextBody", view.textLines.join(QLatin1Char('\n')));
    string("HtmlBody", view.htmlShown ? view.html : QString());
    captions("Attachments", view.attachmentsI);
    captions("Attachments2", msg.AttachmentsII);
    key("JISFlg");
    out += msg.JISFlg ? "true" : "false";
    key("TnefFlg");
    out += msg.TnefFlg ? "true" : "false";
    out += "\n}";
    return out;
}

void PrintText(const TCurrentMessage& msg, const TRecordingMessageView& view)
{
    const THeaderRecord& h = view.header;
    const std::pair<const char*, QString> rows[] = {
        {"メッセージ ID:", h.MessageId},          {"受信日時:", h.MessageDate},
        {"アカウント キー:", h.AccountKey},       {"送信名(差出人):", h.SenderName},
        {"送信アドレス(差出人):", h.SenderAddress}, {"受信名(アカウント):", h.RecieveName},
        {"受信アドレス(宛先):", h.RecieveAddress}, {"題目(メール件名):", h.MessageSubject},
    };
    for (const auto& [label, value] : rows) Out(QString::fromUtf8(label) + QLatin1Char(' ') + value);
    Out(QStringLiteral("MDatType: %1  JISFlg: %2  TnefFlg: %3")
            .arg(msg.MDatType)
            .arg(msg.JISFlg ? "true" : "false", msg.TnefFlg ? "true" : "false"));
    for (const auto& e : view.attachmentsI) Out(QStringLiteral("添付ファイルⅠ: ") + e.caption);
    for (const auto& e : msg.AttachmentsII) Out(QStringLiteral("添付ファイルⅡ: ") + e.caption);
    if (!view.textLines.isEmpty()) {
        Out(QString());
        Out(view.textLines.join(QLatin1Char('\n')));
    }
    if (view.htmlShown) {
        Out(QString());
        Out(QStringLiteral("--- HTML ---"));
        Out(view.html);
    }
}

} // namespace

int CmdRead(TCliContext& ctx, const QStringList& args)
{
    if (args.isEmpty()) {
        Err("usage: quillbox-cli read [--json] FILE...");
        return 2;
    }
    for (const QString& path : args) {
        if (!QFileInfo(path).isFile()) {
            Err(QStringLiteral("read: not a file: ") + path);
            return 1;
        }
    }

    // The scratch folder exists while the program runs; a CLI run makes it
    // when it is missing and removes only what it made, so that it never
    // pulls mail_dat from under a running window.
    const QString mailDat = MailDatFolder(ctx.workDir);
    const bool madeMailDat = !QFileInfo::exists(mailDat) && QDir().mkpath(mailDat);

    // Several files are read one after another into the same current
    // message, as the window reads them.
    TCurrentMessage message;
    TRecordingMessageView view;
    TMailReader reader(message, ctx.params, view, ctx.dialogs, ctx.workDir);
    reader.setInterfaceWait(nullptr);  // no window to paint
    bool allCompleted = true;
    // One file: its object; several: an array of them in order, written as
    // each file is read so that a long run holds one message at a time.
    const bool array = ctx.json && args.size() > 1;
    if (array) WriteOut("[\n");
    for (int i = 0; i < args.size(); ++i) {
        const QString& path = args[i];
        message.awk_MessageFile = QFileInfo(path).absoluteFilePath();
        reader.ReadMailFile(message.awk_MessageFile);
        allCompleted = allCompleted && reader.completed();
        if (ctx.json) {
            QByteArray json = ToJson(message, view);
            if (array && i + 1 < args.size()) json += ',';
            WriteOut(json + '\n');
        } else {
            if (args.size() > 1) Out(QStringLiteral("==> %1 <==").arg(path));
            PrintText(message, view);
        }
    }
    if (array) WriteOut("]\n");

    if (madeMailDat) RemoveFolderTree(mailDat, ctx.dialogs);
    return allCompleted ? 0 : 1;
}
