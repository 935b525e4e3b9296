#pragma once
// What gpg wrote: the decrypted-output parser and the text rules for output
// that is not a MIME message with parts.
#include "message/GMimeSupport.h"

#include <QString>
#include <QStringList>
#include <QVector>

inline const QString kPgpMessageMarker = QStringLiteral("-----BEGIN PGP MESSAGE-----");

// The decrypted-output parser: holds the last output loaded, with its parts.
class TDecryptedOutput {
public:
    // Loads the file; false (and empty) when it cannot be read.
    bool load(const QString& path);
    void clear();

    GMimeMessage* message() const { return FMessage.get(); }
    // The leaf parts in order; empty for output without parts.
    const QVector<GMimeObject*>& parts() const { return FParts; }
    bool hasParts() const { return !FParts.isEmpty(); }
    // The body of output without parts as text lines: the text after the
    // header block, or the whole output when it does not start with a
    // header (plain text encrypted as it stands).
    const QStringList& bodyLines() const { return FBodyLines; }

    // The attachment part whose file name is exactly name; null when none.
    GMimeObject* attachmentPart(const QString& name) const;

private:
    TGObjectRef<GMimeMessage> FMessage;
    QVector<GMimeObject*> FParts;
    QStringList FBodyLines;
};

// The caption a list II entry gets for an attachment part of the output.
QString OutputPartCaption(GMimeObject* part);

// The header part of a file as a message parser would take it: the lines up
// to the first empty line. An armoured file has the marker there.
QString HeaderPartText(const QString& path);
bool IsArmouredFile(const QString& path);

// The base64 text part between the first two lines that contain delimiter
// (case ignored), decoded as UTF-8 with blank lines collapsed when removeLF;
// the body lines unchanged when there is no delimiter line or no "base64".
// A decoded text comes back as one entry with its line breaks inside.
QStringList ExtractBase64TextPart(const QStringList& bodyLines, const QString& delimiter, bool removeLF);

// The delimiter of output without parts: a multipart/alternative boundary
// named in the body, or defaultDelimiter.
QString OutputDelimiter(const QStringList& bodyLines, const QString& defaultDelimiter);

// name with its extension replaced by ext (".txt"), or ext appended.
QString ChangeFileExt(const QString& name, const QString& ext);
