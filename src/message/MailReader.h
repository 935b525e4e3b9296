#pragma once
// ReadMailFile: reads one e-mail file in MIME form into the current message
// and shows it through the view. Takes every collaborator as a plain input
// so that it runs the same in the window, in quillbox-cli and in tests.
#include "message/CurrentMessage.h"
#include "message/MessageView.h"
#include "message/ReaderHooks.h"

#include <QString>
#include <cstdint>
#include <functional>

class Dialogs;
class TParameterList;

// Empties the current message's displayed part and the display itself;
// a file opened from attachment list I (ExecuteFile) goes with the lists.
void ClearMessageView(TCurrentMessage& message, IMessageView& view);

// The two fields of the store's key (Edit1, Edit2) as a read fills them.
void ReadKeyFields(GMimeMessage* msg, THeaderRecord* header);
// The same from a message's bytes, parsing its header block only: an
// archive import decides a message is already stored without reading its
// body. False when the header block cannot be looked at on its own.
bool ReadKeyFieldsOf(const QByteArray& message, THeaderRecord* header);

class TMailReader {
public:
    TMailReader(TCurrentMessage& message, TParameterList& params, IMessageView& view,
                Dialogs& dialogs, const QString& workingFolder, IReaderHooks* hooks = nullptr);

    // The pause after each listed attachment that lets the window paint its
    // icons. Defaults to Delay; a run without a window passes a no-op.
    void setInterfaceWait(std::function<void(std::uint32_t)> wait) { FWait = std::move(wait); }

    // Callers set awk_MessageFile (and MessageFile) before; they stay as set.
    void ReadMailFile(const QString& path);

    // Outcome of the last read.
    bool completed() const { return FCompleted; }  // reached the status text
    double zoomFactor() const { return FZoom; }
    bool zoomFixedFlg() const { return FZoomFixed; }

    const QString& workingFolder() const { return FWorkingFolder; }

private:
    bool readZoomParameters();
    void loadFile(const QString& path, QByteArray* headerBlock, QStringList* bodyLines);
    void readHeaderFields();
    void readRecipient(const QString& rawTo);
    bool walkParts(const QVector<GMimeObject*>& parts);
    bool handleAttachment(GMimeObject* part);
    bool handlePlainText(GMimeObject* part);
    bool handleSingleBody(const QByteArray& headerBlock, const QStringList& rawBody);
    bool gpgPathUsable() const;

    TCurrentMessage& FMessage;
    TParameterList& FParams;
    IMessageView& FView;
    Dialogs& FDialogs;
    QString FWorkingFolder;
    IReaderHooks* FHooks;
    IReaderHooks FNoHooks;
    std::function<void(std::uint32_t)> FWait;

    bool FEncrypted = false;
    bool FCompleted = false;
    double FZoom = 0.7;
    bool FZoomFixed = true;
};

// The zoom parameters every read starts with: ZOOM (percent, default 70)
// as a factor and ZoomFixed ("1" by default). False, after showing the
// error, when ZOOM is not a number.
bool ReadZoomParameters(TParameterList& params, Dialogs& dialogs, double* zoom, bool* zoomFixed);

// The account lookup on a recipient: a name left empty, or one that is an
// address, becomes the own account's name that a MailAccount parameter
// gives for that address.
void ApplyOwnAccountName(const TParameterList& params, QString* name, const QString& address);

// The date fallback from "X-Apparently-To": the last ';' piece, words split
// at single spaces, read as year/month/day time. Empty when unusable.
QString DateFromApparentlyTo(const QString& value);
