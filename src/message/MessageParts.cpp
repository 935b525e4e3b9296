/*
 * Finds the part of a parsed message that carries a given Content-ID by walking its parts until
 * the first match. Only the match is decoded, and the outputs stay untouched when nothing fits.
 */
#include "message/MessageParts.h"

#include "message/GMimeSupport.h"

namespace {
QString Bare(QString id)
{
    id = id.trimmed();
    if (id.startsWith('<') && id.endsWith('>')) id = id.mid(1, id.size() - 2);
    return id;
}
} // namespace

bool FindPartByContentId(GMimeMessage* message, const QString& cid, QByteArray* data, QString* mimeType)
{
    if (!message) return false;
    const QString wanted = Bare(cid);
    // An empty id would otherwise match a part whose Content-ID is just "<>".
    if (wanted.isEmpty()) return false;
    GMimePartIter* iter = g_mime_part_iter_new(GMIME_OBJECT(message));
    bool found = false;
    if (g_mime_part_iter_is_valid(iter)) {
        do {
            GMimeObject* part = g_mime_part_iter_get_current(iter);
            // continue still evaluates the loop condition, so the iterator moves on.
            if (!GMIME_IS_PART(part)) continue;
            const char* id = g_mime_object_get_content_id(part);
            if (!id || Bare(QString::fromUtf8(id)).compare(wanted, Qt::CaseInsensitive) != 0) continue;
            *data = DecodedPartBytes(part);
            *mimeType = PartMimeType(part);
            found = true;
        } while (!found && g_mime_part_iter_next(iter));
    }
    g_mime_part_iter_free(iter);
    return found;
}
