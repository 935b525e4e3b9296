#pragma once
// The current message: the one message the viewer shows, as the reader left
// it. The main window owns exactly one for its whole life.
#include "message/GMimeSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QFile>
#include <QVector>
#include <memory>
#include <vector>

// The eight header fields, in the order of the boxes Edit1..Edit8. Empty
// text means absent.
struct THeaderRecord {
    QString MessageId;
    QString MessageDate;
    QString AccountKey;
    QString SenderName;
    QString SenderAddress;
    QString RecieveName;
    QString RecieveAddress;
    QString MessageSubject;

    void clear() { *this = THeaderRecord{}; }
    bool operator==(const THeaderRecord&) const = default;
};

// The message file as UTF-8 text lines. A file is read only when its lines
// are first asked for, through the handle opened at the read: the handle
// keeps the content reachable after the file is removed (as the parsed
// message's own stream does), and a 50 MB message costs no memory until
// someone needs its text. Lines are kept as bytes plus offsets rather than
// one QString each, which would cost several times the file's size.
class TRawLines {
public:
    void clear();
    void setBytes(QByteArray bytes);
    void setLines(const QStringList& lines);
    // file must be open for reading; its whole content becomes the lines.
    void setFile(std::shared_ptr<QFile> file);

    int count() const;
    bool isEmpty() const { return count() == 0; }
    QString line(int index) const;
    QStringList lines() const;
    // Every line, joined with CR LF.
    QString text() const;

private:
    void load() const;
    QByteArray lineBytes(int index) const;

    mutable std::shared_ptr<QFile> FFile;  // not yet read
    mutable QByteArray FBytes;
    mutable std::vector<qsizetype> FStarts;  // start offset of each line in FBytes
};

// One entry of attachment list I or II.
struct TAttachmentEntry {
    QString caption;
    int iconIndex = 0;
    // The part the entry was made from: of ParsedMessage in list I, of the
    // decrypted output in list II (null there for a file out of a TNEF
    // attachment); owned by its parser and valid while the entry is listed.
    GMimeObject* part = nullptr;
};

class TCurrentMessage {
public:
    THeaderRecord Header;
    QStringList TextBody;  // what the text view holds
    QString HtmlBody;
    TRawLines RawLines;
    TGObjectRef<GMimeMessage> ParsedMessage;  // null when the file could not be parsed
    QVector<TAttachmentEntry> AttachmentsI;
    QVector<TAttachmentEntry> AttachmentsII;

    int MDatType = 0;  // 0 none, 1 plain text, 2 HTML, 3 OpenPGP
    bool JISFlg = false;
    bool TnefFlg = false;
    bool OlkFlg = false;
    int MsgReadCounter = 0;

    QString MessageFile;
    QString awk_MessageFile;
    QString mwk_MessageFile;
    QString MLItemFileStr;
    QString DcrMLItemFileStr;
    // The copy of an attachment last handed to its program (in the opened
    // copies' folder); empty once it has been removed.
    QString ExecuteFile;
    // The entry of list I the user selected: two entries may share a
    // caption, and each stands for its own part.
    int SelectedEntryI = -1;

    // Counts the clears: work that ends late (a gpg given up on) tells by
    // it whether the message it was started for is still the one shown.
    quint64 DisplayGeneration = 0;

    // The record's part of clearing the view: header, bodies, raw lines,
    // both attachment lists and TnefFlg. MDatType, JISFlg, ParsedMessage,
    // the paths and the counters stay.
    void clearDisplayed();
};

// Body-type codes of MDatType.
enum TMDatType { MDatNone = 0, MDatText = 1, MDatHtml = 2, MDatPgp = 3 };

// File-type code kept with a stored message, from the extension of its
// working file (case ignored): "1" .eml, "2" .msg, "0" anything else.
QString FileTypeCode(const QString& path);

// The scratch folder of the current message under the working folder.
QString MailDatFolder(const QString& workingFolder);
