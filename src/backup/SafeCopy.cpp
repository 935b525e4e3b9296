#include "backup/SafeCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <xxhash.h>

namespace {

constexpr size_t kBufferSize = 1 << 20;
// The disk starts writing each stretch of this size as soon as it is
// copied, so the wait at the end is for the last stretch only.
constexpr qint64 kWritebackStretch = 8 << 20;
// Files from this size are read back while they are written; smaller ones
// when they settle, side by side with the rest of their group.
constexpr qint64 kReadBackAlongside = 16 << 20;

// The hidden name of a copy in progress: short, so that a target name of
// the file system's full 255 bytes still has room beside it.
const char kTempPrefix[] = ".quillbox-";
const char kTempSuffix[] = ".part";
const QRegularExpression& TempNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.quillbox-[0-9a-f]{12}\\.part$"));
    return pattern;
}

struct TFd {
    int fd = -1;
    ~TFd()
    {
        if (fd >= 0) ::close(fd);
    }
};

struct THashState {
    XXH3_state_t* state = XXH3_createState();
    ~THashState() { XXH3_freeState(state); }
};

ssize_t ReadSome(int fd, char* buffer, size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

ssize_t ReadAt(int fd, char* buffer, size_t size, off_t at)
{
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, size, at);
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SameVersion(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Reads the copy back while it is being written, on a thread of its own,
// trailing the writer: the check costs the machine's second core instead
// of a second pass after the copy.
class TReadBack {
public:
    // A descriptor of its own: the writer may close its one on a failure
    // while this still reads.
    explicit TReadBack(int fd) : FFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)), FThread([this] { run(); }) {}
    ~TReadBack()
    {
        finish();
        if (FFd >= 0) ::close(FFd);
    }
    // The writer has this many bytes in the file.
    void advance(qint64 bytes)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FWritten = bytes;
        FChanged.notify_one();
    }
    // Waits for the last bytes; false when they could not be read.
    bool finish()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FDone = true;
            FChanged.notify_one();
        }
        if (FThread.joinable()) FThread.join();
        return FError == 0;
    }
    quint64 hash() const { return FHash; }
    qint64 bytes() const { return FRead; }
    int error() const { return FError; }

private:
    void run()
    {
        if (FFd < 0) {
            FError = errno;
            return;
        }
        std::unique_ptr<char[]> buffer(new char[kBufferSize]);
        THashState state;
        XXH3_64bits_reset(state.state);
        for (;;) {
            qint64 upto = 0;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                FChanged.wait(lock, [&] { return FDone || FWritten > FRead; });
                upto = FWritten;
                if (FRead >= upto && FDone) break;
            }
            while (FRead < upto) {
                const ssize_t n = ReadAt(FFd, buffer.get(), size_t(qMin<qint64>(kBufferSize, upto - FRead)), FRead);
                if (n <= 0) {
                    FError = n < 0 ? errno : EIO;
                    return;
                }
                XXH3_64bits_update(state.state, buffer.get(), size_t(n));
                FRead += n;
            }
        }
        FHash = XXH3_64bits_digest(state.state);
    }

    int FFd;
    std::mutex FMutex;
    std::condition_variable FChanged;
    qint64 FWritten = 0;
    bool FDone = false;
    qint64 FRead = 0;  // the reading thread's own until it ends
    int FError = 0;
    quint64 FHash = 0;
    std::thread FThread;
};

QByteArray TempName()
{
    return QByteArray(kTempPrefix) +
           QByteArray::number(QRandomGenerator::global()->generate64() & 0xffffffffffffULL, 16).rightJustified(12, '0') +
           kTempSuffix;
}

} // namespace

TSafeCopy::TSafeCopy(const QString& source, const QString& target, TTemporary temporary)
    : FSource(source), FTarget(target), FTemporary(temporary)
{
}

TSafeCopy::~TSafeCopy() { discard(); }

void TSafeCopy::discard()
{
    // The name goes first: while the file is open it is held as ours.
    if (!FTempPath.isEmpty()) ::unlink(QFile::encodeName(FTempPath).constData());
    FTempPath.clear();
    if (FTempFd >= 0) ::close(FTempFd);
    FTempFd = -1;
}

bool TSafeCopy::fail(TFailure failure, const QString& text)
{
    FFailure = failure;
    FReason = text;
    discard();
    return false;
}

bool TSafeCopy::failErrno(int error, bool targetSide)
{
    const QString detail = QString::fromLocal8Bit(std::strerror(error));
    if (!targetSide) return fail(TFailure::SourceUnreadable, QStringLiteral("元のファイルを読めません (%1)").arg(detail));
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return fail(TFailure::DiskFull, QStringLiteral("ディスクの空きが足りません (%1)").arg(detail));
    case ENOENT:
    case ENOTDIR: return fail(TFailure::NoFolder, QStringLiteral("コピー先のフォルダーがありません (%1)").arg(detail));
    case EACCES:
    case EPERM:
    case EROFS: return fail(TFailure::NoPermission, QStringLiteral("コピー先に書き込む権限がありません (%1)").arg(detail));
    default: return fail(TFailure::Other, QStringLiteral("コピーできませんでした (%1)").arg(detail));
    }
}

bool TSafeCopy::createTemporary(unsigned mode)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(FTarget).absolutePath());
    if (FTemporary == TTemporary::Unnamed) {
        // Nothing to leave behind when the program is killed. Naming it at
        // the end goes through /proc, so without /proc it is not used.
        FTempFd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (FTempFd >= 0) {
            if (::access("/proc/self/fd", X_OK) == 0) return true;
            ::close(FTempFd);
            FTempFd = -1;
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return failErrno(errno, true);
        }
    }
    // A short hidden name, locked while the copy is ours: the lock is what
    // tells a later run that a file of this name is no left-over.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray path = folder + '/' + TempName();
        TFd fd{::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode)};
        if (fd.fd < 0) {
            if (errno == EEXIST) continue;
            return failErrno(errno, true);
        }
        // A run removing left-overs may have taken the new file for one
        // before the lock: then the name is gone or another file's, and a
        // new name is tried.
        struct stat byFd {}, byName {};
        if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.fd, &byFd) != 0 ||
            ::stat(path.constData(), &byName) != 0 || !SameFile(byFd, byName))
            continue;
        FTempPath = QFile::decodeName(path);
        FTempFd = fd.fd;
        fd.fd = -1;
        return true;
    }
    return failErrno(EEXIST, true);
}

bool TSafeCopy::nameTemporary()
{
    // The unnamed file gets a hidden name of the same kind as the fallback;
    // it is locked before the name exists, so no run ever sees it unlocked.
    if (!FTempPath.isEmpty()) return true;
    if (::flock(FTempFd, LOCK_EX | LOCK_NB) != 0) return failErrno(errno, true);
    const QByteArray folder = QFile::encodeName(QFileInfo(FTarget).absolutePath());
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(FTempFd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray path = folder + '/' + TempName();
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0) {
            FTempPath = QFile::decodeName(path);
            return true;
        }
        if (errno != EEXIST) return failErrno(errno, true);
    }
    return failErrno(EEXIST, true);
}

bool TSafeCopy::write()
{
    FFailure = TFailure::None;
    FReason.clear();
    FBytes = 0;
    TFd source{::open(QFile::encodeName(FSource).constData(), O_RDONLY | O_CLOEXEC)};
    if (source.fd < 0) return failErrno(errno, false);
    struct stat before {};
    if (::fstat(source.fd, &before) != 0) return failErrno(errno, false);
    if (!S_ISREG(before.st_mode)) return fail(TFailure::SourceUnreadable, QStringLiteral("通常のファイルではありません"));
    if (!createTemporary(before.st_mode & 0777)) return false;

    // Room for the whole file is asked for first, so a full disk shows
    // before anything is written (file systems without it just go on).
    if (before.st_size > 0 && ::fallocate(FTempFd, 0, 0, before.st_size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        return failErrno(errno, true);
    ::posix_fadvise(source.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    THashState read;
    if (!read.state) return fail(TFailure::Other, QStringLiteral("メモリーが足りません"));
    XXH3_64bits_reset(read.state);
    qint64 writebackFrom = 0;
    std::optional<TReadBack> back;
    if (before.st_size >= kReadBackAlongside) back.emplace(FTempFd);
    for (;;) {
        const ssize_t n = ReadSome(source.fd, buffer.get(), kBufferSize);
        if (n < 0) return failErrno(errno, false);
        if (n == 0) break;
        XXH3_64bits_update(read.state, buffer.get(), static_cast<size_t>(n));
        if (!WriteAll(FTempFd, buffer.get(), static_cast<size_t>(n))) return failErrno(errno, true);
        FBytes += n;
        if (back) back->advance(FBytes);
        if (FBytes - writebackFrom >= kWritebackStretch) {
            ::sync_file_range(FTempFd, writebackFrom, FBytes - writebackFrom, SYNC_FILE_RANGE_WRITE);
            writebackFrom = FBytes;
        }
    }
    ::sync_file_range(FTempFd, writebackFrom, 0, SYNC_FILE_RANGE_WRITE);
    if (back && !back->finish()) return failErrno(back->error(), true);
    struct stat after {};
    if (::fstat(source.fd, &after) != 0) return failErrno(errno, false);
    if (!SameVersion(before, after) || FBytes != after.st_size)
        return fail(TFailure::SourceChanged, QStringLiteral("コピー中に元のファイルが変わりました"));
    FSourceHash = XXH3_64bits_digest(read.state);
    FReadBack = back.has_value();
    if (back) {
        FReadBackHash = back->hash();
        FReadBackBytes = back->bytes();
    }
    return true;
}

bool TSafeCopy::settle()
{
    if (FTempFd < 0) return fail(TFailure::Other, QStringLiteral("コピーがありません"));
    // What the file holds, read back, must be what was read from the
    // source: the size and the checksum.
    if (!FReadBack) {
        std::unique_ptr<char[]> buffer(new char[kBufferSize]);
        THashState state;
        if (!state.state) return fail(TFailure::Other, QStringLiteral("メモリーが足りません"));
        XXH3_64bits_reset(state.state);
        FReadBackBytes = 0;
        for (;;) {
            const ssize_t n = ReadAt(FTempFd, buffer.get(), kBufferSize, FReadBackBytes);
            if (n < 0) return failErrno(errno, true);
            if (n == 0) break;
            XXH3_64bits_update(state.state, buffer.get(), static_cast<size_t>(n));
            FReadBackBytes += n;
        }
        FReadBackHash = XXH3_64bits_digest(state.state);
        FReadBack = true;
    }
    struct stat copied {};
    if (::fstat(FTempFd, &copied) != 0) return failErrno(errno, true);
    if (copied.st_size != FBytes || FReadBackBytes != FBytes)
        return fail(TFailure::Mismatch, QStringLiteral("コピーの大きさが元のファイルと違います"));
    if (FReadBackHash != FSourceHash)
        return fail(TFailure::Mismatch, QStringLiteral("コピーの内容が元のファイルと違います"));
    return flush();
}

QString TSafeCopy::exposedPath()
{
    if (FTempFd < 0) {
        fail(TFailure::Other, QStringLiteral("コピーがありません"));
        return {};
    }
    return nameTemporary() ? FTempPath : QString();
}

bool TSafeCopy::flush()
{
    if (FTempFd < 0) return fail(TFailure::Other, QStringLiteral("コピーがありません"));
    if (::fsync(FTempFd) != 0) return failErrno(errno, true);
    return true;
}

bool TSafeCopy::commit(bool replace)
{
    if (FTempFd < 0) return fail(TFailure::Other, QStringLiteral("コピーがありません"));
    const QByteArray to = QFile::encodeName(FTarget);
    if (FTempPath.isEmpty() && !replace) {
        // linkat never replaces a name.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(FTempFd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) return fail(TFailure::TargetExists, QStringLiteral("同じ名前のファイルがすでにあります"));
            return failErrno(errno, true);
        }
        ::close(FTempFd);
        FTempFd = -1;
        return true;
    }
    // Replacing is a rename, which needs a name to rename from.
    if (!nameTemporary()) return false;
    const QByteArray from = QFile::encodeName(FTempPath);
    if (replace) {
        if (::rename(from.constData(), to.constData()) != 0) return failErrno(errno, true);
    } else if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return fail(TFailure::TargetExists, QStringLiteral("同じ名前のファイルがすでにあります"));
        if (errno != EINVAL && errno != ENOSYS) return failErrno(errno, true);
        // A file system without the no-replace rename: a hard link fails
        // just the same when the name is taken.
        if (::link(from.constData(), to.constData()) != 0) {
            if (errno == EEXIST) return fail(TFailure::TargetExists, QStringLiteral("同じ名前のファイルがすでにあります"));
            return failErrno(errno, true);
        }
        ::unlink(from.constData());
    }
    FTempPath.clear();
    ::close(FTempFd);
    FTempFd = -1;
    return true;
}

bool SyncFolder(const QString& folder)
{
    // A new name must reach the disk too, or a crash could take it back.
    TFd dir{::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    return dir.fd >= 0 && ::fsync(dir.fd) == 0;
}

int RemoveStaleTemporaries(const QString& folder)
{
    int removed = 0;
    const QByteArray base = QFile::encodeName(folder);
    const QStringList names = QDir(folder).entryList({QStringLiteral(".quillbox-*.part")},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!TempNamePattern().match(name).hasMatch()) continue;
        const QByteArray path = base + '/' + QFile::encodeName(name);
        TFd fd{::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
        if (fd.fd < 0) continue;
        struct stat byFd {}, byName {};
        if (::fstat(fd.fd, &byFd) != 0 || !S_ISREG(byFd.st_mode)) continue;
        // A copy in progress holds its lock until its file is named or gone.
        if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) continue;
        if (::stat(path.constData(), &byName) != 0 || !SameFile(byFd, byName)) continue;
        if (::unlink(path.constData()) == 0) ++removed;
    }
    return removed;
}
