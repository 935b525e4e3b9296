#pragma once
// The TNEF decoder's entry point: writes the bodies and attachments of one
// TNEF stream as files into a folder. An attachment's data comes before the
// properties that name it, so each is written under a temporary name and
// renamed when the next attachment begins or the stream ends.
#include <QHash>
#include <QString>

class QIODevice;
class TTnefReader;

// How many files one stream may write unless the settings say otherwise.
inline constexpr int kTnefDefaultMaxFiles = 10000;

// The error after the cap, in the words the user reads.
QString TnefFileLimitText(int maxFiles);

// The names collected for the current attachment, and the naming and
// renaming done with them. Names from the stream are cut to their last path
// component before use, so nothing is written or renamed outside BaseFolder.
class TAttachmentInfo {
public:
    // ABaseFolder ends in a path delimiter.
    explicit TAttachmentInfo(const QString& ABaseFolder);
    virtual ~TAttachmentInfo() = default;

    virtual void Clear();
    // A path in BaseFolder at which no file exists yet; stored as SaveToFileName.
    QString GenerateSaveToFileName(const QString& AFileName);
    // Gives the file at SaveToFileName its final name and clears the record.
    // Does nothing (and keeps the names) when no file was saved.
    void RenameSavedAttachment();
    // The attachment's property list was read to its end, checksum included.
    void SetNamesComplete(bool complete) { FNamesComplete = complete; }
    // The file at SaveToFileName holds all its bytes.
    void SetSaveComplete() { FSaveComplete = true; }
    // Both the saved file and its names were read completely, so the file
    // may take its name even though the stream fails later.
    bool ReadCompletely() const { return FNamesComplete && FSaveComplete; }

    QString FileName() const { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }
    QString SaveToFileName() const { return FSaveToFileName; }
    void SetSaveToFileName(const QString& value) { FSaveToFileName = value; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    QString LongFileName() const { return FLongFileName; }
    void SetLongFileName(const QString& value) { FLongFileName = value; }
    QString BaseFolder() const { return FBaseFolder; }

    // The part after the last backslash, slash or colon, made a file name by
    // CleanFileName; "." and ".." give "".
    static QString LastPathComponent(const QString& name);

private:
    QString MakeUniquePath(const QString& name);
    // A numbered path that a rename has just emptied can be given again.
    void ForgetTakenPath(const QString& path);
    QString FileNameWithoutExtension() const;
    QString FileNameExtension() const;
    QString GetRenameTarget() const;

    QString FFileName;
    QString FSaveToFileName;
    QString FTitle;
    QString FLongFileName;
    QString FBaseFolder;
    bool FNamesComplete = false;
    bool FSaveComplete = false;
    // Per stem and extension, the lowest number that may still be free: a
    // stream of many equal names is numbered in one pass instead of testing
    // 1, 2, 3 ... again for every file.
    QHash<QString, qint64> FNextNumber;
};

class TTnefAttachmentParser {
public:
    // defaultCodePage decodes 8-bit names while the stream names no code
    // page of its own (or one this system does not know).
    explicit TTnefAttachmentParser(int defaultCodePage, int maxFiles = kTnefDefaultMaxFiles);
    TTnefAttachmentParser();

    int DefaultCodePage() const { return FDefaultCodePage; }
    void SetDefaultCodePage(int codePage) { FDefaultCodePage = codePage; }
    // The most files one stream may write; the next one fails the parse
    // with TnefFileLimitText. Values below 1 mean the default.
    int MaxFiles() const { return FMaxFiles; }
    void SetMaxFiles(int maxFiles) { FMaxFiles = maxFiles > 0 ? maxFiles : kTnefDefaultMaxFiles; }

    // Reads from the source's current position to its end and writes the
    // files into ADestinationFolder, which exists and ends in a path
    // delimiter. Throws TTnefError; files written before a failure stay, and
    // an attachment whose names were read completely before the failure
    // still gets its name.
    void Parse(QIODevice* ASource, const QString& ADestinationFolder);

private:
    void ParseAttributes(TTnefReader& reader, TAttachmentInfo& info);

    int FDefaultCodePage;
    int FMaxFiles = kTnefDefaultMaxFiles;
};
