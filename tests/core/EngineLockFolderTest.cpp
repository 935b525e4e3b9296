// The engine's lock folder: the user's own private folder, never one that
// someone else made or that is open to others, and never over the user's
// own FIREBIRD_LOCK.
#include "core/EngineLockFolder.h"
#include "core/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Sets or clears variables for one test and puts them back afterwards (the
// program's own lock folder is in effect for the rest of the run).
class TEnvironment {
public:
    ~TEnvironment()
    {
        for (auto it = FSaved.cbegin(); it != FSaved.cend(); ++it) {
            if (it.value().isNull()) qunsetenv(it.key().constData());
            else qputenv(it.key().constData(), it.value());
        }
    }
    void set(const char* name, const QString& value)
    {
        save(name);
        if (value.isNull()) qunsetenv(name);
        else qputenv(name, QFile::encodeName(value));
    }

private:
    void save(const char* name)
    {
        if (!FSaved.contains(name)) FSaved.insert(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
    }
    QMap<QByteArray, QByteArray> FSaved;
};

QString MakeFolder(const QString& path, mode_t mode)
{
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

int ModeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}
} // namespace

TEST(EngineLockFolder, TheUsersOwnSettingIsKept)
{
    TEnvironment env;
    QTemporaryDir tmp;
    env.set("FIREBIRD_LOCK", "/srv/locks/firebird");
    env.set("XDG_RUNTIME_DIR", MakeFolder(tmp.filePath("run"), 0700));
    EXPECT_EQ(UseOwnEngineLockFolder(), "/srv/locks/firebird");
    EXPECT_EQ(qEnvironmentVariable("FIREBIRD_LOCK"), "/srv/locks/firebird");
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("run/firebird")));
}

TEST(EngineLockFolder, UnderThePrivateRuntimeFolderElseAFolderOfOursInTemp)
{
    TEnvironment env;
    QTemporaryDir tmp;
    env.set("TMPDIR", MakeFolder(tmp.filePath("tmp"), 0777));
    const QString fallback = tmp.filePath(QStringLiteral("tmp/quillbox-%1").arg(::getuid()));
    struct Case {
        const char* what;
        QString runtime;  // XDG_RUNTIME_DIR; null: unset
        QString expected;
    } cases[] = {
        {"private runtime folder", MakeFolder(tmp.filePath("run"), 0700), tmp.filePath("run/firebird")},
        {"runtime folder open to others", MakeFolder(tmp.filePath("open"), 0755), fallback + "/firebird"},
        {"no runtime folder", QString(), fallback + "/firebird"},
    };
    for (const Case& c : cases) {
        env.set("FIREBIRD_LOCK", QString());
        env.set("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(UseOwnEngineLockFolder(), c.expected) << c.what;
        EXPECT_EQ(qEnvironmentVariable("FIREBIRD_LOCK"), c.expected) << c.what;
        EXPECT_EQ(ModeOf(c.expected), 0700) << c.what;
    }
    EXPECT_EQ(ModeOf(fallback), 0700);
}

TEST(EngineLockFolder, AFolderSomeoneElseMadeIsNeverUsed)
{
    TEnvironment env;
    QTemporaryDir tmp;
    env.set("TMPDIR", MakeFolder(tmp.filePath("tmp"), 0777));
    env.set("XDG_RUNTIME_DIR", QString());
    const QString fallback = tmp.filePath(QStringLiteral("tmp/quillbox-%1").arg(::getuid()));

    // Made beforehand and left open to others (another user could have put
    // his own files there): the engine keeps its default.
    MakeFolder(fallback, 0777);
    env.set("FIREBIRD_LOCK", QString());
    EXPECT_EQ(UseOwnEngineLockFolder(), "/tmp/firebird");
    EXPECT_FALSE(qEnvironmentVariableIsSet("FIREBIRD_LOCK"));
    EXPECT_FALSE(QFileInfo::exists(fallback + "/firebird"));

    // Private, but its lock folder a link to somewhere else.
    ::chmod(QFile::encodeName(fallback).constData(), 0700);
    MakeFolder(tmp.filePath("elsewhere"), 0700);
    ASSERT_TRUE(QFile::link(tmp.filePath("elsewhere"), fallback + "/firebird"));
    EXPECT_EQ(UseOwnEngineLockFolder(), "/tmp/firebird");
    EXPECT_FALSE(qEnvironmentVariableIsSet("FIREBIRD_LOCK"));
    QFile::remove(fallback + "/firebird");

    // Owned by another user (only root can make one to try this).
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(fallback).constData(), 65534, 65534), 0);
        EXPECT_EQ(UseOwnEngineLockFolder(), "/tmp/firebird");
        EXPECT_FALSE(qEnvironmentVariableIsSet("FIREBIRD_LOCK"));
    }
    EXPECT_FALSE(IsPrivateFolder(fallback));
}
