#pragma once
// Copying one file so that the target name never holds a half-written copy:
// the bytes go to a file without a name in the target's folder (O_TMPFILE;
// where the file system has none, a short hidden name that this program
// recognises), are flushed to the disk, the file's size and checksum are
// compared with what was read from the source, and only then does the file
// get the target's name.
//
// The steps are apart so that a run of many files waits for the disk once
// for all of them: write() every file, settle() them together (each on a
// thread of its own if need be), then commit() each and SyncFolder() once.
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
    // How the copy in progress lives in the target's folder.
    enum class TTemporary {
        Unnamed,  // without a name where the file system allows it, else Named
        Named,    // always under a short hidden name (file systems without O_TMPFILE)
    };

    TSafeCopy(const QString& source, const QString& target, TTemporary temporary = TTemporary::Unnamed);
    // Removes the temporary file unless it was committed.
    ~TSafeCopy();
    TSafeCopy(const TSafeCopy&) = delete;
    TSafeCopy& operator=(const TSafeCopy&) = delete;

    // Copies the source into the temporary file and has the disk start
    // writing it; the source must not change meanwhile. A large file is
    // read back as it is written (a second thread). The buffers are 1 MiB
    // whatever the file's size.
    bool write();
    // Reads back what write() did not, compares the size and checksum of
    // what was read back with what was read from the source, and waits
    // until the file is on the disk. Objects may settle on different
    // threads at once.
    bool settle();
    // write() and settle().
    bool copy() { return write() && settle(); }

    // A path of the temporary file for a step between settle() and commit()
    // that needs one (the fix-up of a database copied under Firebird's
    // backup lock): gives an unnamed file a short hidden name, still held
    // as this program's. Empty on failure (reason() says why).
    QString exposedPath();
    // After such a step: flushes the file to the disk again.
    bool flush();
    // Gives the temporary file the target's name. Without replace an
    // existing target is left alone and the commit fails. The name reaches
    // the disk with SyncFolder() of the target's folder.
    bool commit(bool replace);

    QString reason() const { return FReason; }
    TFailure failure() const { return FFailure; }
    qint64 bytesCopied() const { return FBytes; }
    bool named() const { return !FTempPath.isEmpty(); }

private:
    bool fail(TFailure failure, const QString& text);
    bool failErrno(int error, bool targetSide);
    bool createTemporary(unsigned mode);
    bool nameTemporary();
    void discard();

    QString FSource, FTarget, FTempPath;
    TTemporary FTemporary;
    int FTempFd = -1;
    qint64 FBytes = 0;
    quint64 FSourceHash = 0;
    bool FReadBack = false;  // FReadBackHash and FReadBackBytes hold what was read back
    quint64 FReadBackHash = 0;
    qint64 FReadBackBytes = -1;
    TFailure FFailure = TFailure::None;
    QString FReason;
};

// Flushes a folder, so that names given in it survive a crash.
bool SyncFolder(const QString& folder);

// Removes from folder the temporary files of copies of this program that
// no longer run (a killed or crashed backup); a copy in progress holds its
// file and is left alone. Returns how many were removed.
int RemoveStaleTemporaries(const QString& folder);
