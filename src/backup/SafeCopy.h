#pragma once
// Copying one file so that the target name never holds a half-written copy:
// the bytes go to a temporary file in the target's folder, are flushed to
// the disk, the file's size and checksum are compared with what was read
// from the source, and only then is the file renamed to the target.
#include <QString>

class TSafeCopy {
public:
    // Why a step failed, for the tests; reason() has the text for the user.
    enum class TFailure {
        None,
        SourceUnreadable,  // missing, not a regular file, or no permission
        NoFolder,          // the target's folder does not exist
        NoPermission,      // the target's folder cannot be written
        DiskFull,
        SourceChanged,     // the source grew, shrank or was rewritten meanwhile
        Mismatch,          // the written file does not hold what was read
        TargetExists,      // commit without replace, and a file has the name
        Other,
    };

    TSafeCopy(const QString& source, const QString& target);
    // Removes the temporary file unless it was committed.
    ~TSafeCopy();
    TSafeCopy(const TSafeCopy&) = delete;
    TSafeCopy& operator=(const TSafeCopy&) = delete;

    // Copies the source into the temporary file, flushes it and checks it.
    // The buffer is the same 1 MiB whatever the file's size.
    bool copy();
    // The temporary file, for a step between copy() and commit() (the fix-up
    // of a database copied under Firebird's backup lock).
    QString tempPath() const { return FTempPath; }
    // Flushes again and renames the temporary file to the target. Without
    // replace an existing target is left alone and the commit fails.
    bool commit(bool replace);

    QString reason() const { return FReason; }
    TFailure failure() const { return FFailure; }
    qint64 bytesCopied() const { return FBytes; }

private:
    bool fail(TFailure failure, const QString& text);
    bool failErrno(int error, bool targetSide);
    void discard();

    QString FSource, FTarget, FTempPath;
    int FTempFd = -1;
    qint64 FBytes = 0;
    TFailure FFailure = TFailure::None;
    QString FReason;
};
