// Replacing a file the user keeps: complete or not at all.
#include "core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

TEST(SafeFile, AFailedCopyLeavesTheOldTargetAndNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("saved.eml");
    Write(target, "old message");
    QString error;
    EXPECT_FALSE(CopyFileReplacing(dir.filePath("gone.eml"), target, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(CopyFileReplacing(dir.path(), target, &error));  // a folder is no message file
    EXPECT_EQ(Read(target), "old message");
    EXPECT_FALSE(WriteFileReplacing(dir.filePath("no/such/folder/x.eml"), "x", &error));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"saved.eml"});

    // A copy larger than one buffer arrives whole.
    QByteArray big(3 * (1 << 20) + 17, 'm');
    big[12345] = 'x';
    Write(dir.filePath("big.eml"), big);
    ASSERT_TRUE(CopyFileReplacing(dir.filePath("big.eml"), target, &error)) << error.toStdString();
    EXPECT_EQ(Read(target), big);
}
