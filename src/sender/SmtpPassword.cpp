/*
 * Fetches the SMTP password from the credential store and moves one left in the legacy encrypted
 * file into that store. LoadSmtpPassword asks the store first, decodes the file when the store
 * gives no password, and wipes it once the store has returned or accepted one. The store calls
 * start an asynchronous QtKeychain job and wait for it in a local event loop, so other events of
 * the thread are handled meanwhile.
 */
#include "sender/SmtpPassword.h"

#include "core/ListFile.h"
#include "core/WorkingFolders.h"
#include "core/TextCodec.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <qt6keychain/keychain.h>
#include <unistd.h>

namespace {
// Runs AES-256 on a single 16-byte block; the chaining between blocks is left to
// DecodeLegacyPassword. Padding is off because a padded decryption would hold the block back and
// give len 0.
bool AesBlock(const unsigned char* key, const unsigned char* in, unsigned char* out, bool encrypt)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    const bool ok = ctx && EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) == 1
                    && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 && EVP_CipherUpdate(ctx, out, &len, in, 16) == 1 && len == 16;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}
} // namespace

QString DecodeLegacyPassword(const QByteArray& file, int codePage)
{
    if (file.size() <= 8) return {};
    unsigned char key[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(file.constData()), 8, key);
    unsigned char prev[16] = {}, zero[16] = {};
    if (!AesBlock(key, zero, prev, true)) return {};
    const auto* c = reinterpret_cast<const unsigned char*>(file.constData()) + 8;
    const int n = int(file.size()) - 8;
    QByteArray plain(n, '\0');
    auto* p = reinterpret_cast<unsigned char*>(plain.data());
    int i = 0;
    // A 28-byte file has n = 20: one whole block is decrypted here and 4 bytes are left for the
    // tail.
    for (; i + 16 <= n; i += 16) {
        unsigned char block[16];
        if (!AesBlock(key, c + i, block, false)) return {};
        for (int k = 0; k < 16; ++k) p[i + k] = block[k] ^ prev[k];
        // The next block is chained to this ciphertext, not to its plain text. After the loop prev
        // feeds the tail; with n below 16 it still holds the IV.
        memcpy(prev, c + i, 16);
    }
    if (i < n) {
        unsigned char pad[16];
        // Encrypts although this is decoding: the tail was XORed with this pad, so the same pad
        // undoes it and no full block is needed.
        if (!AesBlock(key, prev, pad, true)) return {};
        for (int k = 0; i + k < n; ++k) p[i + k] = c[i + k] ^ pad[k];
    }
    OPENSSL_cleanse(key, sizeof key);
    const QString text = TTextCodec::ForCodePage(codePage, 1252)->Decode(plain);
    plain.fill('\0');
    return text;
}

namespace {
// The Secret Service lives on the session bus; without one there is nothing
// to ask (and asking would try to start a bus).
bool SessionBusKnown(QString* error)
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"))) return true;
    if (error) *error = QStringLiteral("no D-Bus session bus");
    return false;
}
} // namespace

TSmtpPasswordStore::TResult TSmtpPasswordStore::read(QString* password, QString* error) const
{
    if (!SessionBusKnown(error)) return TResult::Unavailable;
    QKeychain::ReadPasswordJob job(FService);
    // The job lives on the stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.setKey(FKey);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    if (job.error() == QKeychain::NoError) {
        *password = job.textData();
        return TResult::Ok;
    }
    // The store answered but has no entry; LoadSmtpPassword moves the legacy password on this
    // result, not on Unavailable.
    if (job.error() == QKeychain::EntryNotFound) return TResult::NotFound;
    if (error) *error = job.errorString();
    return TResult::Unavailable;
}

bool TSmtpPasswordStore::write(const QString& password, QString* error) const
{
    if (!SessionBusKnown(error)) return false;
    QKeychain::WritePasswordJob job(FService);
    job.setAutoDelete(false);
    job.setKey(FKey);
    job.setTextData(password);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    if (job.error() == QKeychain::NoError) return true;
    if (error) *error = job.errorString();
    return false;
}

bool WipeFile(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadWrite)) {
        // ReadWrite does not truncate, so the zeros land on the file's existing bytes.
        const QByteArray zeros(f.size(), '\0');
        f.write(zeros);
        // Empties Qt's buffer into the system first, as fsync covers just what has got there.
        f.flush();
        ::fsync(f.handle());
        f.close();
    }
    return QFile::remove(path);
}

QString LoadSmtpPassword(const TSmtpPasswordStore& store, const QString& workingFolder, int codePage, QString* storeError,
                         QString* notice)
{
    const QString legacy = PathJoin(workingFolder, kLegacyPasswordFile);
    QString password;
    QString error;
    const TSmtpPasswordStore::TResult found = store.read(&password, &error);
    if (storeError) *storeError = error;
    // The notice is set only when a file was there and has been deleted.
    auto removeLegacy = [&] {
        if (QFileInfo::exists(legacy) && WipeFile(legacy) && notice) *notice = kLegacyPasswordRemoved;
    };
    if (found == TSmtpPasswordStore::TResult::Ok) {
        removeLegacy();
        return password;
    }
    QByteArray bytes;
    if (!LoadWholeFile(legacy, &bytes)) return {};
    password = DecodeLegacyPassword(bytes, codePage);
    // A store that answered takes the password now; where none answers, the
    // file stays, as it is the only place the password is kept.
    if (found == TSmtpPasswordStore::TResult::NotFound && !password.isEmpty() && store.write(password, storeError)) removeLegacy();
    return password;
}
