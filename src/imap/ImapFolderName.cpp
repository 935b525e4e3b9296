/*
 * Encodes a mailbox name by copying printable ASCII and gathering everything else into runs, each
 * written out when ASCII resumes or the name ends.
 */
#include "imap/ImapFolderName.h"

QByteArray EncodeImapFolderName(const QString& name)
{
    QByteArray out;
    QByteArray run;  // UTF-16 big-endian bytes of the pending non-ASCII run
    auto flush = [&] {
        if (run.isEmpty()) return;
        QByteArray b64 = run.toBase64(QByteArray::OmitTrailingEquals);
        b64.replace('/', ',');
        out += '&' + b64 + '-';
        run.clear();
    };
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if (u >= 0x20 && u <= 0x7e) {
            flush();
            out += u == '&' ? QByteArray("&-") : QByteArray(1, char(u));
        } else {
            // U+65E5 adds the bytes 65 E5, which flush() writes as "&ZeU-".
            run += char(u >> 8);
            run += char(u & 0xff);
        }
    }
    flush();
    return out;
}
