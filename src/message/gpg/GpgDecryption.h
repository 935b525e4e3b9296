#pragma once
// The four roads to gpg: an armoured block in the body being read, an
// encrypted attachment of list I shown decrypted (list II gets the parts of
// the output), the same saved as text, and an encrypted entry of list II
// saved as text. Each writes its input into mail_dat, runs gpg in a process
// slot, handles the output when gpg ends and removes both files.
#include <functional>
#include "message/CurrentMessage.h"
#include "message/gpg/DecryptedOutput.h"
#include "message/gpg/GpgProcess.h"
#include "message/gpg/GpgView.h"
#include "message/ReaderHooks.h"

#include <QString>
#include <QStringList>

class Dialogs;
class TParameterList;

enum class TGpgResult {
    Stopped,      // nothing selected, already decrypted, or not an encrypted type
    NoGpg,        // GPGPath unset or naming no file (said so)
    NotArmoured,  // the file holds no armoured message (said so)
    Decrypted,
    Failed,       // gpg wrote nothing (its error was shown)
    GaveUp,       // the watchdog ended the wait; gpg still runs
};

// The parameter value on a first start: the gpg found on PATH.
void ApplyGpgPathDefault(TParameterList& params);

class TGpgDecryption {
public:
    TGpgDecryption(TCurrentMessage& message, TParameterList& params, IGpgView& view, Dialogs& dialogs,
                   TGpgProcessSlots& processSlots, const QString& workingFolder);

    void setWorkingFolder(const QString& folder) { FWorkingFolder = folder; }
    // Writes the list I entry of caption to path; false with the reason.
    // By default the parsed message's part; the window gives the item's own
    // attachment for an Outlook item, which has no parsed parts.
    using TListISaver = std::function<bool(const QString& caption, const QString& path, QString* error)>;
    void setListISaver(TListISaver saver) { FListISaver = std::move(saver); }

    // Road 1, run by the reader: lines hold the armoured block; withParts
    // tells a text part from a message without parts.
    TGpgResult DecryptArmouredBody(const QStringList& lines, bool withParts);

    // Road 2: the selected entry of list I (empty: none selected).
    TGpgResult DecryptGpgA1(const QString& captionI);
    // Road 2 from its check on, for a file already in mail_dat.
    TGpgResult DecryptArmouredFile(const QString& inputPath);

    // Roads 3 and 4: the text is offered for saving under saveFolder.
    TGpgResult SaveToDiskD1Gpg(const QString& captionI, const QString& saveFolder);
    TGpgResult SaveToDiskD2Gpg(const QString& captionII, const QString& saveFolder);

    // The decrypted-output part a list II entry was filled from; null when
    // the entry did not come from decryption (a file out of a TNEF
    // attachment), whatever an earlier decryption held under that name.
    GMimeObject* OutputPart(const QString& captionII) const;
    const TDecryptedOutput& output() const { return FOutput; }

private:
    bool gpgUsable() const;
    bool saveListI(const QString& caption, const QString& path, QString* error) const;
    QString mailDat() const;
    QString inputPathFor(const QString& caption) const;
    static QString outputPathFor(const QString& inputPath);
    TGpgResult startAndWait(const QString& slot, const QString& statusText, const QString& gpgMissingText,
                            std::function<void(const TGpgEnd&)> handler);
    void reportEnd(const TGpgEnd& end);
    void removeRunFiles(const QString& input, const QString& output);

    void ShowDecryptedOutput(const TGpgEnd& end, const QString& input, const QString& output);
    void listOutputAttachments();
    // The text of output without parts: its base64 part between delimiter
    // lines (DLMTDStr1, or a multipart/alternative boundary named in it).
    QStringList textWithoutParts(const TDecryptedOutput& output, bool alternativeBoundary);
    void offerSave(const QStringList& lines, const QString& caption, const QString& saveFolder);

    TCurrentMessage& FMessage;
    TParameterList& FParams;
    IGpgView& FView;
    Dialogs& FDialogs;
    TGpgProcessSlots& FSlots;
    QString FWorkingFolder;
    TListISaver FListISaver;
    TDecryptedOutput FOutput;
};

// The reader's hook for quillbox-cli and tests: decrypts through gpg.
class TGpgReaderHooks : public IReaderHooks {
public:
    explicit TGpgReaderHooks(TGpgDecryption& gpg) : FGpg(gpg) {}
    bool DecryptArmouredBody(const QStringList& lines, bool withParts, TCurrentMessage&, IMessageView&) override
    {
        const TGpgResult r = FGpg.DecryptArmouredBody(lines, withParts);
        if (r == TGpgResult::Failed || r == TGpgResult::GaveUp) ++failures;
        return true;
    }
    int failures = 0;

private:
    TGpgDecryption& FGpg;
};
