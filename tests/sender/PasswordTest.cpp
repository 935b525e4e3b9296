#include "QStringPrint.h"
#include "sender/SmtpPassword.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <unistd.h>

namespace {
void AesEncryptBlock(const unsigned char* key, const unsigned char* in, unsigned char* out)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out, &len, in, 16);
    EVP_CIPHER_CTX_free(ctx);
}

// The "$SMTPPass_Code" form written from its definition: salt, key =
// SHA-256(salt), IV = E(zero block), CBC over whole blocks, a partial last
// block XORed with E(last ciphertext block).
QByteArray LegacyFile(const QByteArray& plain)
{
    unsigned char salt[8];
    RAND_bytes(salt, 8);
    unsigned char key[32];
    SHA256(salt, 8, key);
    unsigned char prev[16], zero[16] = {};
    AesEncryptBlock(key, zero, prev);
    QByteArray out(reinterpret_cast<const char*>(salt), 8);
    const auto* p = reinterpret_cast<const unsigned char*>(plain.constData());
    int i = 0;
    for (; i + 16 <= plain.size(); i += 16) {
        unsigned char x[16], c[16];
        for (int k = 0; k < 16; ++k) x[k] = p[i + k] ^ prev[k];
        AesEncryptBlock(key, x, c);
        out.append(reinterpret_cast<const char*>(c), 16);
        memcpy(prev, c, 16);
    }
    if (i < plain.size()) {
        unsigned char pad[16];
        AesEncryptBlock(key, prev, pad);
        for (int k = 0; i + k < plain.size(); ++k) out.append(char(p[i + k] ^ pad[k]));
    }
    return out;
}

TEST(LegacyPasswordFile, DecodesByTheFileRule)
{
    EXPECT_EQ(DecodeLegacyPassword(LegacyFile(""), 1252), QString());  // exactly 8 bytes
    EXPECT_EQ(DecodeLegacyPassword("short", 1252), QString());
    const QByteArray five = LegacyFile("p@ss5");
    ASSERT_EQ(five.size(), 13);  // the partial-block rule alone
    EXPECT_EQ(DecodeLegacyPassword(five, 1252), "p@ss5");
    // 37 bytes in code page 932: two whole blocks and a partial one
    const QByteArray sjis = QByteArray("\x83\x70\x83\x58\x83\x8F\x81\x5B\x83\x68") + "-and-twenty-seven-more-chars";
    const QByteArray longer = LegacyFile(sjis.left(37));
    ASSERT_EQ(longer.size(), 8 + 37);
    EXPECT_EQ(DecodeLegacyPassword(longer, 932), QStringLiteral("パスワード-and-twenty-seven-more-char"));
    // A different salt gives different bytes for the same password.
    EXPECT_NE(LegacyFile("p@ss5"), five);
}

// The real Secret Service: this test runs in its own D-Bus session with a
// gnome-keyring unlocked by CTest (see CMakeLists.txt).
TEST(CredentialStore, StoresAndReadsThroughTheKeyring)
{
    if (qEnvironmentVariableIsEmpty("QUILLBOX_TEST_KEYRING")) GTEST_SKIP() << "run through ctest (private keyring)";
    const TSmtpPasswordStore store(QStringLiteral("Quillbox-test"), QStringLiteral("SMTP"));
    QString error;
    ASSERT_TRUE(store.write(QStringLiteral("秘密 pass"), &error)) << error;
    QString got;
    ASSERT_EQ(store.read(&got, &error), TSmtpPasswordStore::TResult::Ok) << error;
    EXPECT_EQ(got, QStringLiteral("秘密 pass"));
    const TSmtpPasswordStore other(QStringLiteral("Quillbox-test"), QStringLiteral("nothing"));
    EXPECT_EQ(other.read(&got, &error), TSmtpPasswordStore::TResult::NotFound);

    // The store wins over an old file, and the file goes, said once.
    QTemporaryDir dir;
    const QString legacy = dir.filePath(kLegacyPasswordFile);
    auto writeLegacy = [&] {
        QFile f(legacy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(LegacyFile("old-file"));
    };
    writeLegacy();
    QString storeError, notice;
    EXPECT_EQ(LoadSmtpPassword(store, dir.path(), 1252, &storeError, &notice), QStringLiteral("秘密 pass"));
    EXPECT_FALSE(QFile::exists(legacy));
    EXPECT_EQ(notice, kLegacyPasswordRemoved);
    // A store without a password takes the file's, then the file goes.
    const TSmtpPasswordStore fresh(QStringLiteral("Quillbox-test"), QStringLiteral("moved"));
    writeLegacy();
    notice.clear();
    EXPECT_EQ(LoadSmtpPassword(fresh, dir.path(), 1252, &storeError, &notice), QStringLiteral("old-file"));
    EXPECT_TRUE(storeError.isEmpty()) << storeError;
    EXPECT_FALSE(QFile::exists(legacy));
    EXPECT_EQ(notice, kLegacyPasswordRemoved);
    ASSERT_EQ(fresh.read(&got, &error), TSmtpPasswordStore::TResult::Ok) << error;
    EXPECT_EQ(got, QStringLiteral("old-file"));
    notice.clear();
    EXPECT_EQ(LoadSmtpPassword(fresh, dir.path(), 1252, &storeError, &notice), QStringLiteral("old-file"));
    EXPECT_TRUE(notice.isEmpty()) << "said once";
}

// Where no store answers, the old file is the only copy of the password: it stays.
TEST(LegacyPasswordFile, StaysWhereNoStoreAnswers)
{
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS"), runtime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir dir;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    QFile f(dir.filePath(kLegacyPasswordFile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(LegacyFile("old-file"));
    f.close();
    QString storeError, notice;
    EXPECT_EQ(LoadSmtpPassword(TSmtpPasswordStore(QStringLiteral("Quillbox-test")), dir.path(), 1252, &storeError, &notice),
              QStringLiteral("old-file"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    qputenv("XDG_RUNTIME_DIR", runtime);
    if (bus.isEmpty()) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (runtime.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(storeError.isEmpty());
    EXPECT_TRUE(notice.isEmpty());
    EXPECT_TRUE(f.exists());
}

// The bytes are overwritten before the name goes: a second link to the file
// (or a block a later write does not reach) holds zeros, not the password.
TEST(LegacyPasswordFile, WipeOverwritesBeforeDeleting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kLegacyPasswordFile), link = dir.filePath("link");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray secret = LegacyFile("p@ss5");
    f.write(secret);
    f.close();
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_TRUE(WipeFile(path));
    EXPECT_FALSE(QFile::exists(path));
    QFile kept(link);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(secret.size(), '\0'));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
