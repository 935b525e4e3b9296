/*
 * Both functions write to a QSaveFile and leave commit() to the end, so returning before it leaves
 * the target alone. error may be null; it is set only on failure, with the path that failed in
 * front.
 */
#include "core/SafeFile.h"

#include <QFile>
#include <QSaveFile>

bool CopyFileReplacing(const QString& source, const QString& target, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error) *error = source + QStringLiteral(": ") + in.errorString();
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error) *error = target + QStringLiteral(": ") + out.errorString();
        return false;
    }
    constexpr qint64 kChunk = 1 << 20;
    // One 1 MiB buffer serves each read, so a large source is not held in memory whole.
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), kChunk);
        if (got < 0) {
            if (error) *error = source + QStringLiteral(": ") + in.errorString();
            // The part copied so far must not take the target's name.
            out.cancelWriting();
            return false;
        }
        if (got == 0) break;
        if (out.write(buffer.constData(), got) != got) break;  // commit() reports it
    }
    if (!out.commit()) {
        if (error) *error = target + QStringLiteral(": ") + out.errorString();
        return false;
    }
    return true;
}

bool WriteFileReplacing(const QString& target, const QByteArray& bytes, QString* error)
{
    QSaveFile out(target);
    // The tests run in order, so commit() is reached only after a full write.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        if (error) *error = target + QStringLiteral(": ") + out.errorString();
        return false;
    }
    return true;
}
