// GLib's headers name a member "signals", which Qt's keyword macro would
// rewrite: they come first.
#include <gsf/gsf.h>

#include "message/outlook/MsgFile.h"

#include "message/outlook/RtfHtml.h"
#include "tnef/CompressedRtf.h"
#include "core/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <mutex>

namespace {
// Reads Outlook .msg compound files through libgsf and writes their attachments back out to disk.
// Open and FromBytes both hand an input to FromInput, which opens the compound file, checks for a
// properties stream and has ReadMsgMessage build property sets for the message, its recipients and
// its attachments. Fixed-size values are loaded when a set is built, while strings, binaries and
// objects are fetched from the storage on request. The file's size travels along as the limit on
// what one stream may claim. Damage and write errors surface as TMsgError; an absent property
// gives an empty optional or the caller's fallback.
constexpr qint64 KChunk = 1 << 20;
// Attached items inside attached items: deeper nesting than this is
// refused rather than followed.
constexpr int KMaxDepth = 16;

const char* const KPropertiesStream = "__properties_version1.0";
const char* const KNameIdStorage = "__nameid_version1.0";

void InitGsf()
{
    // gsf_init and the log handlers are process-wide, so call_once lets Open and FromBytes both
    // come through here, from different threads too, with the setup done once.
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // libgsf reports damaged files on stderr as well as by its results;
        // the results are what this reader goes by.
        const auto levels = GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO);
        // The null entry stands for GLib's default domain, so messages logged without a domain are
        // dropped as well. The cast gives the list one element type; a bare nullptr would keep it
        // from being deduced.
        for (const char* domain : {"libgsf:msole", "libgsf", static_cast<const char*>(nullptr)})
            g_log_set_handler(domain, levels, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
}

QString Damaged(const QString& why) { return QStringLiteral("msgファイルが壊れています（%1）").arg(why); }

GsfInfile* AsInfile(const TGsfRef& ref) { return ref && GSF_IS_INFILE(ref.get()) ? GSF_INFILE(ref.get()) : nullptr; }

TGsfRef Child(const TGsfRef& storage, const char* name)
{
    // A stream can pass the GSF_IS_INFILE test too, so the child count decides: it is negative for
    // anything that is not a storage. The reference returned by the lookup is adopted by TGsfRef,
    // and a missing name yields an empty ref.
    GsfInfile* dir = AsInfile(storage);
    if (!dir || gsf_infile_num_children(dir) < 0) return {};
    return TGsfRef(gsf_infile_child_by_name(dir, name));
}

bool IsStorage(const TGsfRef& ref) { return AsInfile(ref) && gsf_infile_num_children(AsInfile(ref)) >= 0; }

// The whole of a stream, refused when it claims more than limit.
QByteArray ReadAll(const TGsfRef& ref, qint64 limit)
{
    GsfInput* in = GSF_INPUT(ref.get());
    const qint64 size = gsf_input_size(in);
    // Checked before the resize, so a false size in a damaged directory entry cannot trigger a
    // huge allocation.
    if (size < 0 || size > limit) throw TMsgError(Damaged(QStringLiteral("a stream claims more data than the file holds")));
    QByteArray out;
    out.resize(size);
    // A stream may have been read before through another reference to it, so its position is not
    // assumed to be at the start.
    gsf_input_seek(in, 0, G_SEEK_SET);
    for (qint64 at = 0; at < size;) {
        const qint64 n = qMin(KChunk, size - at);
        if (!gsf_input_read(in, size_t(n), reinterpret_cast<guint8*>(out.data() + at)))
            throw TMsgError(Damaged(QStringLiteral("a stream ends early")));
        at += n;
    }
    return out;
}

quint32 Le32(const char* p)
{
    // Going through unsigned char stops bytes from 0x80 up being sign-extended, and the cast on
    // the last byte keeps its shift out of an int's sign bit. The bytes 1F 00 01 30 give
    // 0x3001001F, the form of tag that fixed() compares.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (quint32(b[3]) << 24);
}

QString StreamName(quint16 id, quint16 type)
{
    // The hex digits must be upper case but the prefix lower case, so the whole name is raised and
    // the prefix then put back. Id 0x3001 with type 0x001F gives "__substg1.0_3001001F".
    return QStringLiteral("__substg1.0_%1%2")
        .arg(id, 4, 16, QLatin1Char('0'))
        .arg(type, 4, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QLatin1String("__SUBSTG"), QLatin1String("__substg"));
}

QString DecodeCodePage(const QByteArray& bytes, int codePage, int fallback)
{
    return TTextCodec::ForCodePage(codePage, fallback)->Decode(bytes);
}

QString Utf16(const QByteArray& bytes)
{
    // The halved size is a count of UTF-16 units, so an odd last byte is left out. Terminators
    // stored with the text are cut off, since QString would keep them as characters.
    QString s(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    while (s.endsWith(QChar(0))) s.chop(1);
    return s;
}

QByteArray WithoutTrailingNuls(QByteArray b)
{
    while (b.endsWith('\0')) b.chop(1);
    return b;
}

// The children of a storage whose names start with prefix, in the order of
// the number after it.
QVector<TGsfRef> NumberedChildren(const TGsfRef& storage, const QString& prefix)
{
    // The map sorts by number, whatever order the directory has: entries ending in #00000010 and
    // #00000002 come back as 2, then 16, the suffix being hexadecimal. For a repeated number the
    // first storage found is kept; a stream under such a name is passed over without taking the
    // number.
    QMap<quint32, TGsfRef> found;
    GsfInfile* dir = AsInfile(storage);
    const int count = dir ? gsf_infile_num_children(dir) : 0;
    for (int i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(gsf_infile_name_by_index(dir, i));
        if (!name.startsWith(prefix, Qt::CaseInsensitive)) continue;
        bool ok = false;
        const quint32 number = name.mid(prefix.size()).toUInt(&ok, 16);
        if (!ok || found.contains(number)) continue;
        TGsfRef child(gsf_infile_child_by_index(dir, i));
        if (IsStorage(child)) found.insert(number, child);
    }
    return found.values();
}

// Closes and drops an output however the copy ends.
struct TOutputGuard {
    GsfOutput* out;
    ~TOutputGuard()
    {
        // After a normal copy the output is already closed and this just drops the reference. When
        // an exception unwinds, the child is closed here before its parent is.
        if (!out) return;
        if (!gsf_output_is_closed(out)) gsf_output_close(out);
        g_object_unref(out);
    }
};

// Copies a storage tree into a new compound file. The properties stream of
// an attached item gets the top-level header (8 more reserved bytes).
void CopyTree(GsfInfile* from, GsfOutfile* to, int depth, bool fixHeader, qint64 limit)
{
    // Depth counts storages, not items: an item attached to another takes two levels, its
    // attachment storage and the object storage inside. Levels 0 to 16 are copied, and level 17
    // throws, which also bounds the recursion.
    if (depth > KMaxDepth) throw TMsgError(Damaged(QStringLiteral("attached items nest too deeply")));
    const int count = gsf_infile_num_children(from);
    for (int i = 0; i < count; ++i) {
        const char* name = gsf_infile_name_by_index(from, i);
        TGsfRef child(gsf_infile_child_by_index(from, i));
        if (!child || !name) throw TMsgError(Damaged(QStringLiteral("an entry cannot be read")));
        const bool dir = IsStorage(child);
        GsfOutput* out = gsf_outfile_new_child(to, name, dir);
        if (!out) throw TMsgError(QStringLiteral("ファイルを書き込めません"));
        TOutputGuard guard{out};
        bool ok = true;
        if (dir) {
            // fixHeader is not passed down: items deeper in the tree stay attached items in the
            // new file and keep their shorter header.
            CopyTree(AsInfile(child), GSF_OUTFILE(out), depth + 1, false, limit);
        } else if (fixHeader && depth == 0 && qstrcmp(name, KPropertiesStream) == 0) {
            QByteArray props = ReadAll(child, limit);
            // An attached item has 24 header bytes before its entries, a top-level message 32, the
            // offset FromInput reads from. A 56-byte stream with two entries becomes 64 bytes, its
            // first entry moving from 24 to 32. Without this, a reader would start in the middle
            // of an entry.
            if (props.size() >= 24) props.insert(24, QByteArray(8, '\0'));
            ok = gsf_output_write(out, size_t(props.size()), reinterpret_cast<const guint8*>(props.constData()));
        } else {
            GsfInput* in = GSF_INPUT(child.get());
            const qint64 size = gsf_input_size(in);
            if (size < 0 || size > limit)
                throw TMsgError(Damaged(QStringLiteral("a stream claims more data than the file holds")));
            gsf_input_seek(in, 0, G_SEEK_SET);
            for (qint64 copied = 0; ok && copied < size;) {
                const qint64 n = qMin(KChunk, size - copied);
                // With no buffer passed, libgsf returns a pointer to its own, valid until the next
                // read, so each piece is written out before the loop goes on.
                const guint8* data = gsf_input_read(in, size_t(n), nullptr);
                ok = data && gsf_output_write(out, size_t(n), data);
                copied += n;
            }
        }
        // The close stands first in the expression so that it runs even when the copy has already
        // failed. A child has to be closed before its parent storage is.
        ok = gsf_output_close(out) && ok;
        if (!ok) throw TMsgError(Damaged(QStringLiteral("a stream ends early")));
    }
}

} // namespace

int AnsiCodePageOfLocale(int lcid)
{
    // Zero means unknown and lets CodePage go on to its next source. A positive locale gets some
    // page in any case, 1252 by default.
    if (lcid <= 0) return 0;
    // The low ten bits are the primary language, the rest the regional variant: 0x0411 gives 0x11
    // and so 932. Chinese and 0x1A need the full value, because their variants differ in script.
    switch (lcid & 0x3FF) {
    case 0x11: return 932;                                   // Japanese
    case 0x04: return (lcid == 0x0804 || lcid == 0x1004) ? 936 : 950;  // Chinese
    case 0x12: return 949;                                   // Korean
    case 0x19: case 0x22: case 0x23: case 0x02: case 0x2F: return 1251;
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1B: case 0x24: return 1250;
    case 0x1A: return lcid == 0x0C1A ? 1251 : 1250;          // Serbian Cyrillic / Croatian
    case 0x08: return 1253;                                  // Greek
    case 0x1F: return 1254;                                  // Turkish
    case 0x0D: return 1255;                                  // Hebrew
    case 0x01: case 0x29: case 0x20: return 1256;            // Arabic script
    case 0x25: case 0x26: case 0x27: return 1257;            // Baltic
    case 0x2A: return 1258;                                  // Vietnamese
    case 0x1E: return 874;                                   // Thai
    default: return 1252;
    }
}

// Takes over the caller's reference without adding one, which suits libgsf functions that return a
// new object. A borrowed pointer passed here would be released once too often.
TGsfRef::TGsfRef(void* adopt) : FPtr(adopt) {}
TGsfRef::TGsfRef(const TGsfRef& o) : FPtr(o.FPtr)
{
    if (FPtr) g_object_ref(FPtr);
}
TGsfRef& TGsfRef::operator=(const TGsfRef& o)
{
    // The new object is referenced before the old one is released; in the other order, assigning a
    // ref to itself could free the object in between.
    if (o.FPtr) g_object_ref(o.FPtr);
    if (FPtr) g_object_unref(FPtr);
    FPtr = o.FPtr;
    return *this;
}
TGsfRef::~TGsfRef()
{
    if (FPtr) g_object_unref(FPtr);
}

TMsgPropertySet::TMsgPropertySet(TGsfRef storage, int headerSize, qint64 limit) : FStorage(std::move(storage)), FLimit(limit)
{
    const TGsfRef props = Child(FStorage, KPropertiesStream);
    // A set without a properties stream is still usable: fixed values read as absent, while
    // strings and objects are looked up in the storage as usual.
    if (!props || IsStorage(props)) return;
    const QByteArray bytes = ReadAll(props, limit);
    // Each entry is 16 bytes: the tag, four bytes skipped here, then eight bytes of value. The
    // bound drops an incomplete last entry: with a 32-byte header, 70 bytes give entries at 32 and
    // 48, and the last 6 are ignored. It also guarantees the eight bytes that Int32 and Time read.
    for (qsizetype at = headerSize; at + 16 <= bytes.size(); at += 16)
        FFixed.append({Le32(bytes.constData() + at), bytes.mid(at + 8, 8)});
}

const TMsgPropertySet::TFixed* TMsgPropertySet::fixed(quint16 id, quint16 type) const
{
    const quint32 tag = (quint32(id) << 16) | type;
    // The first entry wins if a tag is repeated. The pointer leads into FFixed and holds as long
    // as that list is unchanged.
    for (const TFixed& f : FFixed)
        if (f.tag == tag) return &f;
    return nullptr;
}

std::optional<qint32> TMsgPropertySet::Int32(quint16 id) const
{
    if (const TFixed* f = fixed(id, PtInt32)) return qint32(Le32(f->value.constData()));
    return std::nullopt;
}

std::optional<QDateTime> TMsgPropertySet::Time(quint16 id) const
{
    const TFixed* f = fixed(id, PtSysTime);
    if (!f) return std::nullopt;
    const quint64 ticks = Le32(f->value.constData()) | (quint64(Le32(f->value.constData() + 4)) << 32);
    // 100 ns since 1601; years from 4500 on are Outlook's "no date".
    constexpr qint64 KEpochDiffMs = 11644473600000LL;
    constexpr quint64 KYear4500 = 0x0CB34557A3DD4000ULL;
    if (ticks == 0 || ticks >= KYear4500) return std::nullopt;
    // Ticks become milliseconds before the epochs are shifted: 116444736000000000 / 10000 is
    // 11644473600000, which less the difference is 0, the start of 1970 in UTC.
    return QDateTime::fromMSecsSinceEpoch(qint64(ticks / 10000) - KEpochDiffMs, Qt::UTC);
}

TGsfRef TMsgPropertySet::stream(quint16 id, quint16 type) const
{
    TGsfRef s = Child(FStorage, StreamName(id, type).toLatin1().constData());
    if (!s || IsStorage(s)) return {};
    return s;
}

std::optional<QByteArray> TMsgPropertySet::Bytes(quint16 id, quint16 type) const
{
    const TGsfRef s = stream(id, type);
    if (!s) return std::nullopt;
    return ReadAll(s, FLimit);
}

std::optional<qint64> TMsgPropertySet::StreamSize(quint16 id, quint16 type) const
{
    const TGsfRef s = stream(id, type);
    if (!s) return std::nullopt;
    // The size the directory claims, with no data read and no check against FLimit.
    return qint64(gsf_input_size(GSF_INPUT(s.get())));
}

std::optional<QString> TMsgPropertySet::String(quint16 id, int codePage) const
{
    // Unicode text needs no code page, so it goes first. A Unicode stream that exists but is empty
    // also ends the search, giving an empty string and not the 8-bit one.
    if (auto u = Bytes(id, PtUnicode)) return Utf16(*u);
    if (auto a = Bytes(id, PtString8)) return DecodeCodePage(WithoutTrailingNuls(*a), codePage, codePage);
    return std::nullopt;
}

TGsfRef TMsgPropertySet::Object(quint16 id) const
{
    TGsfRef s = Child(FStorage, StreamName(id, PtObject).toLatin1().constData());
    return IsStorage(s) ? s : TGsfRef();
}

QString TMsgAttachment::DisplayName(int codePage) const
{
    // The order is the preference. An empty name counts like a missing one, so it does not hide a
    // later property that has text.
    for (quint16 id : {quint16(0x3001), quint16(0x3707), quint16(0x3704)}) {
        const QString name = Props.String(id, codePage).value_or(QString());
        if (!name.isEmpty()) return name;
    }
    return {};
}

bool TMsgAttachment::IsEmbeddedMessage() const { return Props.Int32(0x3705).value_or(0) == 5 && Props.Object(0x3701); }

void TMsgAttachment::SaveAsFile(const QString& path, const TGsfRef& nameIds) const
{
    const TGsfRef object = Props.Object(0x3701);
    if (object) {
        // An attached item (or OLE object) becomes a compound file of its own.
        GError* err = nullptr;
        GsfOutput* sink = gsf_output_stdio_new(QFile::encodeName(path).constData(), &err);
        if (err) g_error_free(err);
        if (!sink) throw TMsgError(QStringLiteral("ファイルを書き込めません: ") + path);
        GsfOutfile* out = gsf_outfile_msole_new(sink);
        // The compound file holds its own reference to the sink, so ours can go now, and releasing
        // out later releases the sink too.
        g_object_unref(sink);
        try {
            const bool embedded = IsEmbeddedMessage();
            CopyTree(AsInfile(object), out, 0, embedded, Props.Limit());
            // The table that gives named properties their ids is kept once, at the top of the
            // original file. An attached item saved alone would lose the meaning of those ids, so
            // the table is copied in unless the item brings its own.
            if (embedded && nameIds && !Child(object, KNameIdStorage)) {
                // The guard closes this storage at the end of the block, ahead of the close of out
                // below.
                TOutputGuard dir{gsf_outfile_new_child(out, KNameIdStorage, TRUE)};
                if (!dir.out) throw TMsgError(QStringLiteral("ファイルを書き込めません: ") + path);
                CopyTree(AsInfile(nameIds), GSF_OUTFILE(dir.out), 1, false, Props.Limit());
            }
        } catch (...) {
            gsf_output_close(GSF_OUTPUT(out));
            g_object_unref(out);
            QFile::remove(path);
            throw;
        }
        // The compound file's directory and allocation tables are written at close, so a full disk
        // may first show here and the result has to be checked.
        const bool ok = gsf_output_close(GSF_OUTPUT(out));
        g_object_unref(out);
        if (!ok) throw TMsgError(QStringLiteral("ファイルを書き込めません: ") + path);
        return;
    }
    // Plain data is fetched as a stream and not through Bytes, so a large attachment is copied in
    // pieces of KChunk and not held in memory whole. An empty stream leaves an empty file.
    const TGsfRef data = Child(Props.Storage(), StreamName(0x3701, PtBinary).toLatin1().constData());
    if (!data || IsStorage(data)) throw TMsgError(QStringLiteral("この添付ファイルにはデータがありません"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw TMsgError(QStringLiteral("ファイルを書き込めません: ") + file.errorString());
    GsfInput* in = GSF_INPUT(data.get());
    const qint64 size = gsf_input_size(in);
    gsf_input_seek(in, 0, G_SEEK_SET);
    for (qint64 at = 0; at < size;) {
        const qint64 n = qMin(KChunk, size - at);
        const guint8* bytes = gsf_input_read(in, size_t(n), nullptr);
        if (!bytes || file.write(reinterpret_cast<const char*>(bytes), n) != n) {
            file.remove();
            throw TMsgError(bytes ? QStringLiteral("ファイルを書き込めません: ") + file.errorString()
                                  : Damaged(QStringLiteral("attachment data ends early")));
        }
        at += n;
    }
}

int TMsgMessage::CodePage(int fallback) const
{
    if (const int cp = Props.Int32(0x3FFD).value_or(0); cp > 0) return cp;
    // The item's locale says which ANSI page its client wrote in; the
    // internet code page is only what the mail was sent in.
    if (const int cp = AnsiCodePageOfLocale(Props.Int32(0x3FF1).value_or(0)); cp > 0) return cp;
    // Reached when the locale is missing or not positive, because a positive one has already
    // produced a page above.
    if (const int cp = Props.Int32(0x3FDE).value_or(0); cp > 0) return cp;
    return fallback;
}

QString TMsgMessage::Body(int fallbackCodePage) const { return Props.String(0x1000, CodePage(fallbackCodePage)).value_or(QString()); }

QString TMsgMessage::HtmlBody(int fallbackCodePage) const
{
    const int codePage = CodePage(fallbackCodePage);
    if (auto u = Props.Bytes(0x1013, PtUnicode); u && !u->isEmpty()) return Utf16(*u);
    // 8-bit HTML, as binary or as a string, keeps the code page it was sent in.
    const int cpid = Props.Int32(0x3FDE).value_or(0);
    // Both types are decoded alike, binary first. An item with locale 0x0411 and 65001 in 0x3FDE,
    // and no 0x3FFD, has its 8-bit HTML decoded as 65001 while Body uses 932.
    for (quint16 type : {quint16(PtBinary), quint16(PtString8)}) {
        if (auto bytes = Props.Bytes(0x1013, type)) {
            const QString html = DecodeCodePage(WithoutTrailingNuls(*bytes), cpid > 0 ? cpid : codePage, fallbackCodePage);
            if (!html.isEmpty()) return html;
        }
    }
    // The last resort is HTML carried inside the compressed RTF body. RTF that fails to unpack or
    // holds no HTML gives an empty result, not an exception, so a caller can turn to Body.
    if (auto compressed = Props.Bytes(0x1009, PtBinary)) {
        QByteArray rtf;
        QString error, html;
        if (DecompressRtf(*compressed, &rtf, &error) && HtmlFromRtf(rtf, codePage, &html)) return html;
    }
    return {};
}

TMsgMessage ReadMsgMessage(const TGsfRef& storage, int headerSize, qint64 limit)
{
    TMsgMessage m;
    // headerSize depends on where the storage sits: 32 for the top of a file, 24 for an attached
    // item. Recipients and attachments have 8. A wrong value shifts each entry, and lookups then
    // find nothing or the wrong value.
    m.Props = TMsgPropertySet(storage, headerSize, limit);
    for (const TGsfRef& r : NumberedChildren(storage, QStringLiteral("__recip_version1.0_#")))
        m.Recipients.append(TMsgPropertySet(r, 8, limit));
    // Attachments get a property set each, but an item attached inside is not parsed here, so deep
    // nesting costs no recursion on opening.
    for (const TGsfRef& a : NumberedChildren(storage, QStringLiteral("__attach_version1.0_#")))
        m.Attachments.append({TMsgPropertySet(a, 8, limit)});
    return m;
}

std::unique_ptr<TMsgFile> TMsgFile::Open(const QString& path)
{
    InitGsf();
    // Only regular files: a device or a pipe must not make the read wait.
    if (!QFileInfo(path).isFile()) throw TMsgError(QStringLiteral("ファイルがありません: ") + path);
    GError* err = nullptr;
    GsfInput* input = gsf_input_stdio_new(QFile::encodeName(path).constData(), &err);
    QString why = err ? QString::fromUtf8(err->message) : QString();
    if (err) g_error_free(err);
    if (!input) throw TMsgError(QStringLiteral("ファイルを開けません: ") + why);
    // FromInput takes over the reference to input, so it must not be released here.
    return FromInput(input, gsf_input_size(input));
}

std::unique_ptr<TMsgFile> TMsgFile::FromBytes(const QByteArray& bytes)
{
    InitGsf();
    // The clone copies the bytes, so streams read later do not depend on the caller's array.
    GsfInput* input = gsf_input_memory_new_clone(reinterpret_cast<const guint8*>(bytes.constData()), bytes.size());
    if (!input) throw TMsgError(QStringLiteral("Outlookのメッセージファイル(.msg)ではありません"));
    return FromInput(input, bytes.size());
}

std::unique_ptr<TMsgFile> TMsgFile::FromInput(void* input, qint64 size)
{
    // Adopted before anything can throw, so the input is released on the error paths as well.
    TGsfRef source(input);
    GError* err = nullptr;
    GsfInfile* root = gsf_infile_msole_new(GSF_INPUT(input), &err);
    if (err) g_error_free(err);
    if (!root) throw TMsgError(QStringLiteral("Outlookのメッセージファイル(.msg)ではありません"));
    std::unique_ptr<TMsgFile> file(new TMsgFile);
    file->FRoot = TGsfRef(root);
    // Other documents use the compound format too; the properties stream at the root is what marks
    // this one as a message.
    const TGsfRef props = Child(file->FRoot, KPropertiesStream);
    if (!props || IsStorage(props))
        throw TMsgError(QStringLiteral("Outlookのメッセージファイル(.msg)ではありません（メッセージのプロパティがありません）"));
    // No stream of the file can hold more than the file itself.
    file->FMessage = ReadMsgMessage(file->FRoot, 32, size);
    const TGsfRef nameIds = Child(file->FRoot, KNameIdStorage);
    // The storage is optional: without it FNameIds stays empty and the file opens all the same.
    if (IsStorage(nameIds)) file->FNameIds = nameIds;
    return file;
}

QString TMsgFile::MessageClass() const { return FMessage.Props.String(0x001A, FMessage.CodePage(1252)).value_or(QString()); }

bool TMsgFile::IsMailItem() const
{
    const QString cls = MessageClass();
    // A prefix match ignoring case, so "ipm.contact.custom" is refused as well. Unknown classes,
    // and a message with no class at all, count as mail.
    for (const char* other : {"IPM.Contact", "IPM.DistList", "IPM.Task", "IPM.StickyNote", "IPM.Appointment", "IPM.Activity"})
        if (cls.startsWith(QLatin1String(other), Qt::CaseInsensitive)) return false;
    return true;
}
