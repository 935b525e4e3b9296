// The .msg reader: every corpus item read or refused with a reason, the
// corpus items against the JSON dumps and .eml conversions made of them by
// other readers, compressed RTF and HTML inside RTF, and damaged files.
#include "MsgFixture.h"

#include "message/MailReader.h"
#include "message/AttachmentCommands.h"
#include "message/outlook/MsgFile.h"
#include "message/outlook/MsgOutlook.h"
#include "message/outlook/RtfHtml.h"
#include "core/ParameterList.h"
#include "core/ScriptedDialogs.h"
#include "tnef/CompressedRtf.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
const QString kMsgCorpus = QStringLiteral(QUILLBOX_CORPUS_DIR "/msg");

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

std::unique_ptr<IOutlookMailItem> OpenItem(const QString& path)
{
    TMsgOutlook outlook(1252);
    return outlook.Create()->GetNameSpace("MAPI")->OpenSharedItem(path);
}

// "Tue, 05 Mar 2019 07:22:33 GMT" as seconds since the epoch.
qint64 DumpTime(const QString& text)
{
    QDateTime t = QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    t.setTimeZone(QTimeZone::utc());
    return t.toSecsSinceEpoch();
}

QStringList Captions(IOutlookMailItem& item)
{
    QStringList names;
    for (int i = 1; i <= item.AttachmentCount(); ++i) names << item.Attachment(i)->DisplayName();
    return names;
}

} // namespace

TEST(MsgCorpus, EveryItemReadsOrIsRefusedAsNotMail)
{
    int read = 0, refused = 0;
    QDirIterator it(kMsgCorpus, {"*.msg"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        try {
            auto item = OpenItem(file);
            // Every reading operation answers or fails with the interface's error.
            for (const char* tag : {"0x007d001f", "0x1035001f", "0x0c1a001f", "0x0c1f001f", "0x0040001f", "0x0076001f"}) {
                try {
                    item->GetProperty(tag);
                } catch (const TOutlookMissingProperty&) {
                }
            }
            item->Subject();
            item->Body();
            item->HtmlBody();
            Captions(*item);
            ++read;
        } catch (const TOutlookError& e) {
            // Only items that are not mail are refused, and they say so.
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("メールのアイテムではありません"))) << file.toStdString() << ": " << e.what();
            ++refused;
        }
    }
    EXPECT_GT(read, 90);
    EXPECT_EQ(read + refused, 122);
}

// The JSON dumps beside the items: header fields, bodies, times, and the
// attachments by name and size; an attached item saved as a .msg of its own
// and read again matches its own dump.
TEST(MsgCorpus, MatchesTheJsonDumps)
{
    const QString folder = kMsgCorpus + "/HiraokaHyperTools_msgreader/";
    QTemporaryDir tmp;
    int compared = 0;
    QDirIterator it(folder, {"*.json"}, QDir::Files);
    while (it.hasNext()) {
        const QString json = it.next();
        const QJsonObject d = QJsonDocument::fromJson(ReadAll(json)).object();
        QString base = QFileInfo(json).completeBaseName();
        const bool inner = base.endsWith("-attachments0");
        if (inner) base.chop(QStringLiteral("-attachments0").size());
        const QString msg = folder + base + ".msg";
        if (!QFileInfo::exists(msg)) continue;
        SCOPED_TRACE(json.toStdString());
        if (d["messageClass"].toString() != "IPM.Note") {
            EXPECT_THROW(OpenItem(msg), TOutlookError);
            continue;
        }
        auto item = OpenItem(msg);
        if (inner) {
            const QString saved = tmp.path() + "/inner.msg";
            ASSERT_NO_THROW(item->Attachment(1)->SaveAsFile(saved));
            item = OpenItem(saved);
        }
        EXPECT_EQ(item->Subject(), d["subject"].toString());
        if (d.contains("body")) EXPECT_EQ(item->Body(), d["body"].toString());
        if (d.contains("headers")) EXPECT_EQ(item->GetProperty("0x007d001f"), d["headers"].toString());
        if (d["senderAddressType"].toString() == "SMTP") EXPECT_EQ(item->GetProperty("0x0c1f001f"), d["senderEmail"].toString());
        if (d.contains("senderName")) EXPECT_EQ(item->GetProperty("0x0c1a001f"), d["senderName"].toString());
        if (d.contains("messageDeliveryTime"))
            EXPECT_EQ(item->ReceivedTime().toSecsSinceEpoch(), DumpTime(d["messageDeliveryTime"].toString()));
        const QJsonArray atts = d["attachments"].toArray();
        ASSERT_EQ(item->AttachmentCount(), atts.size());
        for (int i = 0; i < atts.size(); ++i) {
            const QJsonObject a = atts[i].toObject();
            auto att = item->Attachment(i + 1);
            EXPECT_EQ(att->DisplayName(), a["name"].toString());
            if (!a.contains("contentLength")) continue;
            const QString out = tmp.path() + "/att.bin";
            att->SaveAsFile(out);
            EXPECT_EQ(QFileInfo(out).size(), a["contentLength"].toInt());
        }
        ++compared;
    }
    EXPECT_GE(compared, 15);
}

// The .eml conversions: the same message id, subject and attachment bytes.
TEST(MsgCorpus, MatchesTheEmlConversions)
{
    QTemporaryDir tmp;
    for (const char* name : {"plain_jpeg_attached", "charset", "gpg_signed"}) {
        SCOPED_TRACE(name);
        const QString base = kMsgCorpus + "/mvz_email-outlook-message-perl/" + name;
        auto item = OpenItem(base + ".msg");

        TCurrentMessage eml;
        TRecordingMessageView view;
        TParameterList params;
        TScriptedDialogs dialogs;
        TMailReader reader(eml, params, view, dialogs, tmp.path());
        reader.setInterfaceWait(nullptr);
        eml.awk_MessageFile = base + ".eml";
        reader.ReadMailFile(eml.awk_MessageFile);

        EXPECT_EQ(item->GetProperty("0x1035001f"), eml.Header.MessageId);
        EXPECT_EQ(item->Subject(), eml.Header.MessageSubject);
        // The e-mail reader also lists unnamed inline parts; every item
        // attachment is among its entries, with the same bytes.
        const QStringList captions = Captions(*item);
        for (int i = 0; i < captions.size(); ++i) {
            if (captions[i].isEmpty()) continue;  // not listed by the item reader either
            GMimeObject* part = FindAttachmentPart(eml, captions[i]);
            ASSERT_TRUE(part) << captions[i].toStdString();
            const QString fromMsg = tmp.path() + "/msg.bin", fromEml = tmp.path() + "/eml.bin";
            item->Attachment(i + 1)->SaveAsFile(fromMsg);
            QString error;
            ASSERT_TRUE(SavePartToFile(part, fromEml, &error)) << error.toStdString();
            EXPECT_EQ(ReadAll(fromMsg), ReadAll(fromEml));
            EXPECT_GT(QFileInfo(fromMsg).size(), 0);
        }
    }
}

// The RTF bodies beside the items are their decompressed PR_RTF_COMPRESSED.
TEST(CompressedRtf, DecompressesTheCorpusBodies)
{
    const QString folder = kMsgCorpus + "/HiraokaHyperTools_msgreader/";
    int compared = 0;
    QDirIterator it(folder, {"*.rtf"}, QDir::Files);
    while (it.hasNext()) {
        const QString rtfFile = it.next();
        const QString msg = folder + QFileInfo(rtfFile).completeBaseName() + ".msg";
        if (!QFileInfo::exists(msg)) continue;
        SCOPED_TRACE(rtfFile.toStdString());
        auto file = TMsgFile::Open(msg);
        const auto compressed = file->Message().Props.Bytes(0x1009, PtBinary);
        ASSERT_TRUE(compressed);
        QByteArray rtf;
        QString error;
        ASSERT_TRUE(DecompressRtf(*compressed, &rtf, &error)) << error.toStdString();
        EXPECT_EQ(rtf, ReadAll(rtfFile));
        ++compared;
    }
    EXPECT_GE(compared, 8);

    // The uncompressed form.
    QByteArray rtf;
    QString error;
    ASSERT_TRUE(DecompressRtf(ReadAll(kMsgCorpus + "/Sicos1977_MSGReader/rtf/MELA.bin"), &rtf, &error));
    EXPECT_EQ(rtf, ReadAll(kMsgCorpus + "/Sicos1977_MSGReader/rtf/MELA.rtf"));
}

TEST(CompressedRtf, DamagedInputStaysBounded)
{
    auto file = TMsgFile::Open(kMsgCorpus + "/HiraokaHyperTools_msgreader/test1.msg");
    const QByteArray good = *file->Message().Props.Bytes(0x1009, PtBinary);
    QByteArray full, rtf;
    QString error;
    ASSERT_TRUE(DecompressRtf(good, &full, &error));

    // Cut off: what was decoded so far, never more.
    ASSERT_TRUE(DecompressRtf(good.left(good.size() / 2), &rtf, &error));
    EXPECT_TRUE(full.startsWith(rtf));
    EXPECT_LT(rtf.size(), full.size());

    // A header claiming 4 GB of output and of input.
    QByteArray claim = good;
    for (int i = 0; i < 8; ++i) claim[i] = char(0xFF);
    ASSERT_TRUE(DecompressRtf(claim, &rtf, &error));
    EXPECT_LE(rtf.size(), good.size() * 17);

    EXPECT_FALSE(DecompressRtf(QByteArray("LZFu"), &rtf, &error));
    QByteArray unknown = good;
    unknown[8] = 'X';
    EXPECT_FALSE(DecompressRtf(unknown, &rtf, &error));
    EXPECT_FALSE(error.isEmpty());
}

// HTML kept inside RTF comes back as the HTML; other RTF gives none.
TEST(RtfHtml, RecoversEncapsulatedHtml)
{
    const QString folder = kMsgCorpus + "/Sicos1977_MSGReader/rtf/";
    for (const char* name : {"Issue347", "Issue332"}) {
        SCOPED_TRACE(name);
        QString html;
        ASSERT_TRUE(HtmlFromRtf(ReadAll(folder + name + ".rtf"), 1252, &html));
        QString expected = QString::fromUtf8(ReadAll(folder + name + ".html"));
        // Line breaks between tags are the one liberty writers take.
        html.remove('\r').remove('\n');
        expected.remove('\r').remove('\n');
        EXPECT_EQ(html, expected);
    }
    QString html;
    EXPECT_FALSE(HtmlFromRtf(ReadAll(kMsgCorpus + "/HiraokaHyperTools_msgreader/test1.rtf"), 1252, &html));
    EXPECT_TRUE(html.isEmpty());

    // \ansicpg932 text in \'hh pairs, \u with its fallback, and \htmlrtf fencing.
    ASSERT_TRUE(HtmlFromRtf("{\\rtf1\\ansi\\ansicpg932\\fromhtml1 {\\fonttbl{\\f0 MS Gothic;}}"
                            "{\\*\\htmltag <p>}\\'93\\'fa\\'96\\'7b\\u8364?{\\htmlrtf \\par rendering only\\htmlrtf0 }"
                            "{\\*\\htmltag </p>}}",
                            1252, &html));
    EXPECT_EQ(html, QStringLiteral("<p>日本€</p>"));

    // 8-bit text in a font of another charset is read in that charset's page.
    ASSERT_TRUE(HtmlFromRtf("{\\rtf1\\ansi\\ansicpg932\\fromhtml1 {\\fonttbl{\\f0 MS Gothic;}{\\f1\\fcharset129 Gulim;}}"
                            "{\\f1 \\'be\\'c8}\\'82\\'a0}",
                            1252, &html));
    EXPECT_EQ(html, QStringLiteral("안あ"));

    // Nesting far past any real document: read to the end, the deep part dropped.
    const QByteArray deep = QByteArray("{\\rtf1\\fromhtml1 {\\*\\htmltag <i>}") + QByteArray(200000, '{') + "x" +
                            QByteArray(200000, '}') + "{\\*\\htmltag </i>}}";
    ASSERT_TRUE(HtmlFromRtf(deep, 1252, &html));
    EXPECT_EQ(html, "<i></i>");

    // Parameters out of range refuse the document, as in the templates'
    // reader; \bin within the document is skipped.
    for (const QByteArray& rtf : {QByteArray("{\\rtf1\\fromhtml1 {\\*\\htmltag <i>}\\bin2147483647 ab}"),
                                  QByteArray("{\\rtf1\\fromhtml1 \\bin9 ab}"),
                                  QByteArray("{\\rtf1\\fromhtml1 \\u99999999999?}")}) {
        EXPECT_FALSE(HtmlFromRtf(rtf, 1252, &html)) << rtf.constData();
        EXPECT_TRUE(html.isEmpty());
    }
    ASSERT_TRUE(HtmlFromRtf("{\\rtf1\\fromhtml1 {\\*\\htmltag <i>}\\bin2 {}{\\*\\htmltag </i>}}", 1252, &html));
    EXPECT_EQ(html, "<i></i>");
}

namespace {
// A compound file of one message whose body stream spans several big
// sectors; returns its bytes and where the body's sector chain starts.
QByteArray ItemWithLongBody(const QString& dir, quint32* bodyStart, quint32* bodyEntry)
{
    TMsgFixture fx;
    TMsgFixture::String8(fx.message, 0x0037, "long body");
    TMsgFixture::String8(fx.message, 0x1000, QByteArray(20000, 'x'));
    const QString path = dir + "/long.msg";
    EXPECT_TRUE(fx.write(path));
    const QByteArray bytes = ReadAll(path);
    // Find the body's directory entry by its name.
    const quint32 dirStart = *reinterpret_cast<const quint32*>(bytes.constData() + 0x30);
    const QString name = QStringLiteral("__substg1.0_1000001E");
    for (int e = 0; e < 4 * 64; ++e) {
        const qsizetype at = (qsizetype(dirStart) + 1) * 512 + e * 128;
        if (at + 128 > bytes.size()) break;
        const QString entryName(reinterpret_cast<const QChar*>(bytes.constData() + at), name.size());
        if (entryName == name) {
            *bodyEntry = quint32(at);
            *bodyStart = *reinterpret_cast<const quint32*>(bytes.constData() + at + 0x74);
            return bytes;
        }
    }
    ADD_FAILURE() << "body entry not found";
    return bytes;
}

// Opens and reads everything an item offers; the error text when it fails.
QString ReadEverything(const QString& path)
{
    try {
        auto item = OpenItem(path);
        item->Subject();
        item->Body();
        item->HtmlBody();
        Captions(*item);
        return {};
    } catch (const TOutlookError& e) {
        return e.text();
    }
}
} // namespace

// Damaged and foreign files fail with a reason, promptly, never hanging or
// allocating what a header claims.
TEST(MsgFileDamage, FailsClearly)
{
    QTemporaryDir tmp;
    const QByteArray real = ReadAll(kMsgCorpus + "/mvz_email-outlook-message-perl/plain_jpeg_attached.msg");
    quint32 bodyStart = 0, bodyEntry = 0;
    const QByteArray longItem = ItemWithLongBody(tmp.path(), &bodyStart, &bodyEntry);
    ASSERT_GT(bodyEntry, 0u);

    QByteArray cyclic = longItem;  // the body's chain loops back to its start
    {
        const quint32 fatSector = *reinterpret_cast<const quint32*>(cyclic.constData() + 0x4C);
        const qsizetype fat = (qsizetype(fatSector) + 1) * 512;
        const quint32 second = *reinterpret_cast<const quint32*>(cyclic.constData() + fat + bodyStart * 4);
        *reinterpret_cast<quint32*>(cyclic.data() + fat + second * 4) = bodyStart;
    }
    QByteArray oversized = longItem;  // the body claims 2 GB
    *reinterpret_cast<quint32*>(oversized.data() + bodyEntry + 0x78) = 0x7FFFFFF0;

    TMsgFixture noProps;
    const QString noPropsPath = tmp.path() + "/noprops.msg";
    {
        gsf_init();
        GsfOutput* sink = gsf_output_stdio_new(QFile::encodeName(noPropsPath).constData(), nullptr);
        GsfOutfile* root = gsf_outfile_msole_new(sink);
        g_object_unref(sink);
        GsfOutput* s = gsf_outfile_new_child(root, "WordDocument", FALSE);
        gsf_output_write(s, 5, reinterpret_cast<const guint8*>("hello"));
        gsf_output_close(s);
        g_object_unref(s);
        gsf_output_close(GSF_OUTPUT(root));
        g_object_unref(root);
    }

    const struct {
        const char* name;
        QByteArray bytes;
        bool mayRead;  // damage that only loses a body may leave a readable item
    } cases[] = {
        {"empty", QByteArray(), false},
        {"text", QByteArray("From: a@example.jp\r\nSubject: not an item\r\n\r\nbody\r\n"), false},
        {"header only", real.left(512), false},
        {"cut in the middle", real.left(real.size() / 2), true},
        {"cut at 1536", real.left(1536), false},
        {"cyclic chain", cyclic, true},
        {"oversized claim", oversized, true},
        {"no properties", ReadAll(noPropsPath), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tmp.path() + "/case.msg";
        ASSERT_TRUE(WriteAll(path, c.bytes) || c.bytes.isEmpty());
        QElapsedTimer t;
        t.start();
        const QString error = ReadEverything(path);
        EXPECT_LT(t.elapsed(), 5000);
        if (!c.mayRead) EXPECT_FALSE(error.isEmpty());
    }

    // The damaged body itself is refused with the reader's reason.
    ASSERT_TRUE(WriteAll(tmp.path() + "/o.msg", oversized));
    try {
        auto file = TMsgFile::Open(tmp.path() + "/o.msg");
        EXPECT_THROW(file->Message().Props.Bytes(0x1000, PtString8), TMsgError);
    } catch (const TMsgError& e) {
        EXPECT_FALSE(e.text().isEmpty());
    }
    ASSERT_TRUE(WriteAll(tmp.path() + "/c.msg", cyclic));
    try {
        auto file = TMsgFile::Open(tmp.path() + "/c.msg");
        const auto body = file->Message().Props.Bytes(0x1000, PtString8);
        ADD_FAILURE() << "a looping chain was read as " << (body ? body->size() : -1) << " bytes";
    } catch (const TMsgError& e) {
        EXPECT_FALSE(e.text().isEmpty());
    }
}
