#include "tnef/CompressedRtf.h"

#include <cstring>

namespace {
constexpr quint32 KCompressed = 0x75465A4C;    // "LZFu"
constexpr quint32 KUncompressed = 0x414C454D;  // "MELA"
constexpr int KHeaderSize = 16;
constexpr int KDictionarySize = 4096;

// The dictionary starts out holding this text, so that the usual RTF
// preamble compresses to references.
constexpr char KPreload[] =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
constexpr int KPreloadSize = sizeof KPreload - 1;
static_assert(KPreloadSize == 207);

quint32 Le32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (quint32(b[3]) << 24);
}
} // namespace

bool DecompressRtf(const QByteArray& compressed, QByteArray* rtf, QString* error)
{
    rtf->clear();
    if (compressed.size() < KHeaderSize) {
        *error = QStringLiteral("compressed RTF: header cut off");
        return false;
    }
    const char* p = compressed.constData();
    const quint32 compSize = Le32(p);
    const quint32 rawSize = Le32(p + 4);
    const quint32 type = Le32(p + 8);
    // The data ends where the header says, or at the end of the value
    // when it claims more than there is.
    const qint64 end = qMin<qint64>(compressed.size(), qint64(compSize) + 4);

    if (type == KUncompressed) {
        // Writers disagree on what the size field counts here; the raw size holds.
        const qint64 n = qMin<qint64>(rawSize, compressed.size() - KHeaderSize);
        *rtf = compressed.mid(KHeaderSize, n);
        return true;
    }
    if (type != KCompressed) {
        *error = QStringLiteral("compressed RTF: unknown form");
        return false;
    }

    unsigned char dict[KDictionarySize];
    std::memset(dict, 0, sizeof dict);
    std::memcpy(dict, KPreload, KPreloadSize);
    int writeAt = KPreloadSize;
    const auto* in = reinterpret_cast<const unsigned char*>(p);
    qint64 at = KHeaderSize;
    rtf->reserve(qMin<qint64>(rawSize, (end - at) * 17));
    while (at < end) {
        const unsigned char control = in[at++];
        for (int bit = 0; bit < 8; ++bit) {
            if (!(control & (1 << bit))) {
                if (at >= end) goto cutOff;
                const unsigned char c = in[at++];
                rtf->append(char(c));
                dict[writeAt] = c;
                writeAt = (writeAt + 1) % KDictionarySize;
            } else {
                if (at + 2 > end) goto cutOff;
                const int ref = (in[at] << 8) | in[at + 1];
                at += 2;
                const int offset = ref >> 4;
                const int length = (ref & 0xF) + 2;
                // A reference to the write position marks the end of the data.
                if (offset == writeAt) return true;
                for (int i = 0; i < length; ++i) {
                    const unsigned char c = dict[(offset + i) % KDictionarySize];
                    rtf->append(char(c));
                    dict[writeAt] = c;
                    writeAt = (writeAt + 1) % KDictionarySize;
                }
            }
            if (quint32(rtf->size()) >= rawSize) {
                rtf->truncate(rawSize);
                return true;
            }
        }
    }
cutOff:
    // Writers do not always end with the closing reference; what was
    // decoded up to the end of the data is the text.
    return true;
}
