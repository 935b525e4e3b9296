#pragma once
// The SMTP password between runs: kept in the desktop's credential store
// (Secret Service through QtKeychain), never in a file in the clear. An
// older installation's "$SMTPPass_Code" file is still read once so its
// password can move into the store at the next save.
#include <QByteArray>
#include <QString>

inline const QString kLegacyPasswordFile = QStringLiteral("$SMTPPass_Code");

// The "$SMTPPass_Code" form: 8 salt bytes, then the password encrypted with
// AES-256 in CBC mode under SHA-256(salt), the IV being the encryption of a
// zero block, and a final partial block XORed with the encryption of the
// last ciphertext block. The text is in codePage. Too short or broken: empty.
QString DecodeLegacyPassword(const QByteArray& file, int codePage);

// The credential store. Each call waits for the store's answer; the error
// text says why the store could not be used.
class TSmtpPasswordStore {
public:
    // The service and key the password is filed under.
    explicit TSmtpPasswordStore(QString service = QStringLiteral("Quillbox"), QString key = QStringLiteral("SMTP"))
        : FService(std::move(service)), FKey(std::move(key)) {}

    enum class TResult { Ok, NotFound, Unavailable };
    TResult read(QString* password, QString* error) const;
    bool write(const QString& password, QString* error) const;

private:
    QString FService, FKey;
};

// At start-up: the store's password, else the legacy file's, else empty.
// storeError is set when the store could not be asked.
QString LoadSmtpPassword(const TSmtpPasswordStore& store, const QString& workingFolder, int codePage, QString* storeError);
