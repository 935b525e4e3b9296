/*
 * Tests fill public object trees through the static setters, which sort values by kind: 8-byte
 * values go into a map that becomes the property table, variable-length ones into a map of named
 * streams. write() walks those trees and gives each object a table stream followed by its named
 * streams. The table lists only the fixed values, so strings and binaries can be found by stream
 * name alone. Nothing is filled in for the caller: the message class is absent unless set, and the
 * table header stays zero.
 */
#pragma once
// Builds small .msg files for tests: a compound file (libgsf) with the
// property streams of a message, its recipients and attachments, holding
// exactly the properties a test names.
#include <gsf/gsf.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QString>
#include <QVector>

class TMsgFixture {
public:
    // The maps keep one value per key, so setting a property twice replaces the first value, and
    // the output order does not depend on the order of the calls.
    struct TObject {
        QMap<quint32, QByteArray> fixed;     // tag -> 8-byte value
        QMap<QString, QByteArray> streams;   // "__substg1.0_..." -> bytes
        // write() looks at this only for attachments, one level deep.
        QVector<TObject> children;           // an attached item (one at most)
    };
    TObject message;
    QVector<TObject> recipients;
    QVector<TObject> attachments;

    static void Unicode(TObject& o, quint16 id, const QString& text)
    {
        // "ab" becomes 6 bytes: two per UTF-16 unit and a two-byte terminator.
        QByteArray b(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        o.streams.insert(Name(id, 0x001F), b + QByteArray(2, '\0'));
    }
    static void String8(TObject& o, quint16 id, const QByteArray& bytes) { o.streams.insert(Name(id, 0x001E), bytes + '\0'); }
    static void Binary(TObject& o, quint16 id, const QByteArray& bytes) { o.streams.insert(Name(id, 0x0102), bytes); }
    static void Int32(TObject& o, quint16 id, qint32 v)
    {
        // Low byte first, upper half zero: 932 (0x3A4) is stored as A4 03 and six zero bytes.
        QByteArray b(8, '\0');
        for (int i = 0; i < 4; ++i) b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
        o.fixed.insert((quint32(id) << 16) | 0x0003, b);
    }
    static void Time(TObject& o, quint16 id, const QDateTime& t)
    {
        // Milliseconds since 1970 are moved to the 1601 epoch, then scaled to 100 ns units; 1970
        // itself gives 116444736000000000.
        const quint64 ticks = quint64(t.toMSecsSinceEpoch() + 11644473600000LL) * 10000;
        QByteArray b(8, '\0');
        for (int i = 0; i < 8; ++i) b[i] = char((ticks >> (8 * i)) & 0xFF);
        o.fixed.insert((quint32(id) << 16) | 0x0040, b);
    }
    static QString Name(quint16 id, quint16 type)
    {
        // toUpper() applies to the hex digits only: id 0x0037 with type 0x001F gives
        // "__substg1.0_0037001F".
        return QStringLiteral("__substg1.0_") + QStringLiteral("%1%2").arg(id, 4, 16, QLatin1Char('0')).arg(type, 4, 16, QLatin1Char('0')).toUpper();
    }

    bool write(const QString& path) const
    {
        gsf_init();
        GsfOutput* sink = gsf_output_stdio_new(QFile::encodeName(path).constData(), nullptr);
        if (!sink) return false;
        GsfOutfile* root = gsf_outfile_msole_new(sink);
        // The root keeps its own reference to the sink, so this one can go.
        g_object_unref(sink);
        // The table header's length depends on the place: 32 bytes for the top message, 8 for
        // recipients and attachments, 24 for an attached item.
        writeObject(root, message, 32);
        for (int i = 0; i < recipients.size(); ++i) {
            // Upper-casing is meant for the hex index, so the prefix is put back: index 10 ends in
            // "#0000000A".
            GsfOutput* dir = gsf_outfile_new_child(root, QStringLiteral("__recip_version1.0_#%1").arg(i, 8, 16, QLatin1Char('0')).toUpper().replace("__RECIP_VERSION", "__recip_version").toLatin1(), TRUE);
            writeObject(GSF_OUTFILE(dir), recipients[i], 8);
            gsf_output_close(dir);
            g_object_unref(dir);
        }
        for (int i = 0; i < attachments.size(); ++i) {
            GsfOutput* dir = gsf_outfile_new_child(root, QStringLiteral("__attach_version1.0_#%1").arg(i, 8, 16, QLatin1Char('0')).toUpper().replace("__ATTACH_VERSION", "__attach_version").toLatin1(), TRUE);
            writeObject(GSF_OUTFILE(dir), attachments[i], 8);
            for (const TObject& item : attachments[i].children) {
                GsfOutput* sub = gsf_outfile_new_child(GSF_OUTFILE(dir), "__substg1.0_3701000D", TRUE);
                writeObject(GSF_OUTFILE(sub), item, 24);
                gsf_output_close(sub);
                g_object_unref(sub);
            }
            gsf_output_close(dir);
            g_object_unref(dir);
        }
        // Children have to be closed before the root; only the root's result is reported.
        const bool ok = gsf_output_close(GSF_OUTPUT(root));
        g_object_unref(root);
        return ok;
    }

private:
    static void writeStream(GsfOutfile* dir, const QString& name, const QByteArray& bytes)
    {
        GsfOutput* out = gsf_outfile_new_child(dir, name.toLatin1().constData(), FALSE);
        gsf_output_write(out, bytes.size(), reinterpret_cast<const guint8*>(bytes.constData()));
        gsf_output_close(out);
        g_object_unref(out);
    }
    static void writeObject(GsfOutfile* dir, const TObject& o, int headerSize)
    {
        QByteArray props(headerSize, '\0');
        // Each entry is 16 bytes: tag, flags, value.
        for (auto it = o.fixed.begin(); it != o.fixed.end(); ++it) {
            QByteArray entry(8, '\0');
            for (int i = 0; i < 4; ++i) entry[i] = char((it.key() >> (8 * i)) & 0xFF);
            entry[4] = 6;  // readable, writable
            props += entry + it.value();
        }
        writeStream(dir, QStringLiteral("__properties_version1.0"), props);
        for (auto it = o.streams.begin(); it != o.streams.end(); ++it) writeStream(dir, it.key(), it.value());
    }
};
