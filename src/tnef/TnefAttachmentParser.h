#pragma once
// The TNEF decoder's entry point: writes the bodies and attachments of one
// TNEF stream as files into a folder. An attachment's data comes before the
// properties that name it, so each is written under a temporary name and
// renamed when the next attachment begins or the stream ends.
#include <QString>

class QIODevice;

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

    QString FileName() const { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }
    QString SaveToFileName() const { return FSaveToFileName; }
    void SetSaveToFileName(const QString& value) { FSaveToFileName = value; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    QString LongFileName() const { return FLongFileName; }
    void SetLongFileName(const QString& value) { FLongFileName = value; }
    QString BaseFolder() const { return FBaseFolder; }

    // The part after the last backslash, slash or colon; "." and ".." give "".
    static QString LastPathComponent(const QString& name);

private:
    QString MakeUniquePath(const QString& name) const;
    QString FileNameWithoutExtension() const;
    QString FileNameExtension() const;
    QString GetRenameTarget() const;

    QString FFileName;
    QString FSaveToFileName;
    QString FTitle;
    QString FLongFileName;
    QString FBaseFolder;
};

class TTnefAttachmentParser {
public:
    // defaultCodePage decodes 8-bit names while the stream names no code
    // page of its own (or one this system does not know).
    explicit TTnefAttachmentParser(int defaultCodePage);
    TTnefAttachmentParser();

    int DefaultCodePage() const { return FDefaultCodePage; }
    void SetDefaultCodePage(int codePage) { FDefaultCodePage = codePage; }

    // Reads from the source's current position to its end and writes the
    // files into ADestinationFolder, which exists and ends in a path
    // delimiter. Throws TTnefError; files written before a failure stay.
    void Parse(QIODevice* ASource, const QString& ADestinationFolder);

private:
    int FDefaultCodePage;
};
