#include "backup/SafeCopy.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

namespace {

constexpr size_t kBufferSize = 1 << 20;
// The disk starts writing each stretch of this size as soon as it is
// copied, so the flush at the end waits for the last stretch only and a
// run of files keeps the disk busy instead of waiting on each in turn.
constexpr qint64 kWritebackStretch = 8 << 20;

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

void SyncFolder(const QString& folder)
{
    // The rename itself must reach the disk too, or a crash could bring the
    // old name back.
    TFd dir{::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);
}

} // namespace

TSafeCopy::TSafeCopy(const QString& source, const QString& target) : FSource(source), FTarget(target) {}

TSafeCopy::~TSafeCopy() { discard(); }

void TSafeCopy::discard()
{
    if (FTempFd >= 0) ::close(FTempFd);
    FTempFd = -1;
    if (!FTempPath.isEmpty()) ::unlink(QFile::encodeName(FTempPath).constData());
    FTempPath.clear();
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

bool TSafeCopy::copy()
{
    FFailure = TFailure::None;
    FReason.clear();
    FBytes = 0;
    TFd source{::open(QFile::encodeName(FSource).constData(), O_RDONLY | O_CLOEXEC)};
    if (source.fd < 0) return failErrno(errno, false);
    struct stat before {};
    if (::fstat(source.fd, &before) != 0) return failErrno(errno, false);
    if (!S_ISREG(before.st_mode)) return fail(TFailure::SourceUnreadable, QStringLiteral("通常のファイルではありません"));

    // A hidden name in the target's folder, so the browser never offers a
    // copy in progress (or one left by a crash) for selection.
    const QFileInfo target(FTarget);
    const QString folder = target.absolutePath();
    for (int attempt = 0; attempt < 16 && FTempFd < 0; ++attempt) {
        FTempPath = folder + QStringLiteral("/.%1.%2.quillbox-part")
                                 .arg(target.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        FTempFd = ::open(QFile::encodeName(FTempPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                         before.st_mode & 0777);
        if (FTempFd < 0 && errno != EEXIST) {
            FTempPath.clear();
            return failErrno(errno, true);
        }
    }
    if (FTempFd < 0) {
        FTempPath.clear();
        return failErrno(EEXIST, true);
    }

    // Room for the whole file is asked for first, so a full disk shows
    // before anything is written (file systems without it just go on).
    if (before.st_size > 0 && ::fallocate(FTempFd, 0, 0, before.st_size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        return failErrno(errno, true);
    ::posix_fadvise(source.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    THashState read, written;
    if (!read.state || !written.state) return fail(TFailure::Other, QStringLiteral("メモリーが足りません"));
    XXH3_64bits_reset(read.state);
    qint64 writebackFrom = 0;
    for (;;) {
        const ssize_t n = ReadSome(source.fd, buffer.get(), kBufferSize);
        if (n < 0) return failErrno(errno, false);
        if (n == 0) break;
        XXH3_64bits_update(read.state, buffer.get(), static_cast<size_t>(n));
        if (!WriteAll(FTempFd, buffer.get(), static_cast<size_t>(n))) return failErrno(errno, true);
        FBytes += n;
        if (FBytes - writebackFrom >= kWritebackStretch) {
            ::sync_file_range(FTempFd, writebackFrom, FBytes - writebackFrom, SYNC_FILE_RANGE_WRITE);
            writebackFrom = FBytes;
        }
    }
    struct stat after {};
    if (::fstat(source.fd, &after) != 0) return failErrno(errno, false);
    if (!SameVersion(before, after) || FBytes != after.st_size)
        return fail(TFailure::SourceChanged, QStringLiteral("コピー中に元のファイルが変わりました"));
    if (::fsync(FTempFd) != 0) return failErrno(errno, true);

    // What the file holds now, read back, must be what was read from the
    // source: the size and the checksum.
    struct stat copied {};
    if (::fstat(FTempFd, &copied) != 0) return failErrno(errno, true);
    if (copied.st_size != FBytes)
        return fail(TFailure::Mismatch, QStringLiteral("コピーの大きさが元のファイルと違います"));
    TFd check{::open(QFile::encodeName(FTempPath).constData(), O_RDONLY | O_CLOEXEC)};
    if (check.fd < 0) return failErrno(errno, true);
    ::posix_fadvise(check.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    XXH3_64bits_reset(written.state);
    for (;;) {
        const ssize_t n = ReadSome(check.fd, buffer.get(), kBufferSize);
        if (n < 0) return failErrno(errno, true);
        if (n == 0) break;
        XXH3_64bits_update(written.state, buffer.get(), static_cast<size_t>(n));
    }
    if (XXH3_64bits_digest(read.state) != XXH3_64bits_digest(written.state))
        return fail(TFailure::Mismatch, QStringLiteral("コピーの内容が元のファイルと違います"));
    return true;
}

bool TSafeCopy::commit(bool replace)
{
    if (FTempFd < 0) return fail(TFailure::Other, QStringLiteral("コピーがありません"));
    // A step between copy() and commit() may have changed the file.
    if (::fsync(FTempFd) != 0) return failErrno(errno, true);
    ::close(FTempFd);
    FTempFd = -1;
    const QByteArray from = QFile::encodeName(FTempPath);
    const QByteArray to = QFile::encodeName(FTarget);
    if (replace) {
        if (::rename(from.constData(), to.constData()) != 0) return failErrno(errno, true);
    } else if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            return fail(TFailure::TargetExists, QStringLiteral("同じ名前のファイルがすでにあります"));
        if (errno != EINVAL && errno != ENOSYS) return failErrno(errno, true);
        // A file system without the no-replace rename: a hard link fails
        // just the same when the name is taken.
        if (::link(from.constData(), to.constData()) != 0) {
            if (errno == EEXIST)
                return fail(TFailure::TargetExists, QStringLiteral("同じ名前のファイルがすでにあります"));
            return failErrno(errno, true);
        }
        ::unlink(from.constData());
    }
    FTempPath.clear();
    SyncFolder(QFileInfo(FTarget).absolutePath());
    return true;
}
