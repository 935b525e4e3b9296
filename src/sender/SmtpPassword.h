#pragma once
// The SMTP password between runs: kept in the desktop's credential store
// (Secret Service through QtKeychain), never in a file in the clear. An
// older installation's "$SMTPPass_Code" file is read once, its password
// moved into the store, and the file, which anyone can decrypt with the
// salt it holds, is overwritten and deleted.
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

// The store's password, else the legacy file's, else empty. storeError is
// set when the store could not be asked. Once the store holds the password,
// the legacy file is overwritten and deleted, and notice (when given) says so.
QString LoadSmtpPassword(const TSmtpPasswordStore& store, const QString& workingFolder, int codePage, QString* storeError,
                         QString* notice = nullptr);

inline const QString kLegacyPasswordRemoved =
    QStringLiteral("古いパスワードファイル「$SMTPPass_Code」を削除しました（パスワードは資格情報ストアにあります）");

// Overwrites the file's bytes with zeros, forces them to disk, deletes it.
bool WipeFile(const QString& path);
