// Outlook items in the window: reading a ".msg" item through the
// automation interface (answered from the file itself on this system) and
// saving the attachments of the item shown.
#include "app/QlbxMain.h"

#include "app/MessageViewer.h"

#include "message/outlook/OutlookReader.h"


void TFrmQlbx::ShowOutlookItem(const QString& path)
{
    if (!FOutlookSession) FOutlookSession = std::make_unique<TOutlookSession>();
    SetOutlookAnsiCodePage(FSettings.AnsiCodePage);
    TOutlookReader reader(FMessage, FSettings.Params, *FViewer, *FDialogs, OutlookAutomation(), *FOutlookSession);
    reader.setInterfaceWait([this](std::uint32_t ms) { PrescribedPause(ms); });
    reader.setLeaveStayOnTop([this] {
        if (FStayOnTop) UpdateStayOnTop(false);
    });
    reader.ReadOutlookItem(path);
    ZoomFixedFlg = reader.zoomFixedFlg();
    FillParameterEditor();  // the read may have given ZOOM and ZoomFixed their defaults
}

void TFrmQlbx::ReleaseOutlookItem()
{
    if (FMessage.OlkFlg && FOutlookSession) FOutlookSession->release();
}

bool TFrmQlbx::SaveOutlookAttachment(const QString& target)
{
    QString error;
    if (SaveOutlookAttachment(target, &error)) return true;
    FDialogs->error(error);
    return false;
}

bool TFrmQlbx::SaveOutlookAttachment(const QString& target, QString* error)
{
    // The selected row, not the first entry of that caption: two attachments
    // of one name each save their own content.
    const int row = FViewer->selectedRow(1);
    try {
        std::unique_ptr<IOutlookAttachment> attachment = FOutlookSession ? FOutlookSession->ListedAttachment(row) : nullptr;
        if (!attachment) {
            *error = QStringLiteral("Save Data がみつかりません\r\nプログラムの修正が必要です");
            return false;
        }
        attachment->SaveAsFile(target);
        return true;
    } catch (const TOutlookError& e) {
        *error = e.text();
        return false;
    }
}
