#pragma once
// ReadOutlookItem: reads an Outlook item (".msg") through the automation
// interface into the current message and shows it. Like TMailReader it takes
// every collaborator as a plain input, so the window, quillbox-cli and the
// tests run the same steps.
#include "message/CurrentMessage.h"
#include "message/MessageView.h"
#include "message/outlook/OutlookAutomation.h"

#include <QVector>
#include <cstdint>
#include <functional>
#include <memory>

class Dialogs;
class TParameterList;

// The automation references kept from one read to the next: the
// application, its namespace, the item last opened, and which of the
// item's attachments (numbered from 1) each entry of list I shows.
struct TOutlookSession {
    std::unique_ptr<IOutlookApplication> Application;
    std::unique_ptr<IOutlookNamespace> Namespace;
    std::unique_ptr<IOutlookMailItem> Item;
    QVector<int> ListedAttachments;

    void release();
    // The item's attachment behind entry row of list I; null when there is none.
    std::unique_ptr<IOutlookAttachment> ListedAttachment(int row);
};

// Texts the read shows.
QString OutlookUnstableText();
QString OutlookOpenFailedText();

class TOutlookReader {
public:
    TOutlookReader(TCurrentMessage& message, TParameterList& params, IMessageView& view, Dialogs& dialogs,
                   IOutlookAutomation& automation, TOutlookSession& session);

    // The pauses that let the window run between calls. Defaults to Delay;
    // a run without a window passes a no-op.
    void setInterfaceWait(std::function<void(std::uint32_t)> wait) { FWait = std::move(wait); }
    // Makes the main window an ordinary window when it stays on top.
    void setLeaveStayOnTop(std::function<void()> leave) { FLeaveStayOnTop = std::move(leave); }

    void ReadOutlookItem(const QString& path);

    bool completed() const { return FCompleted; }  // reached the status text
    double zoomFactor() const { return FZoom; }
    bool zoomFixedFlg() const { return FZoomFixed; }

private:
    void read(const QString& path);
    void readHeaderFields();
    void showWithoutAttachments();
    // False when the item was read again from the start (which did the rest).
    bool showWithAttachments();
    QString plainBody(bool collapse);
    void wait(std::uint32_t ms);

    TCurrentMessage& FMessage;
    TParameterList& FParams;
    IMessageView& FView;
    Dialogs& FDialogs;
    IOutlookAutomation& FAutomation;
    TOutlookSession& FSession;
    std::function<void(std::uint32_t)> FWait;
    std::function<void()> FLeaveStayOnTop;

    bool FCompleted = false;
    QString FPath;
    bool FReread = false;  // the read again for an "OpenPGP message" line is done
    double FZoom = 0.7;
    bool FZoomFixed = true;
};

// Step 7's rule for a name: the text between the first "<" and the first ">"
// (or "＜" and "＞") when they come in that order; else without a pair of
// enclosing double quotes; else as it is.
QString NameFromBrackets(const QString& text);
