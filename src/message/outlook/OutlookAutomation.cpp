/*
 * Supplies the single .msg reader behind OutlookAutomation(), and the TNoOutlook operations, which
 * fail with one text.
 */
#include "message/outlook/OutlookAutomation.h"

#include "message/outlook/MsgOutlook.h"
#include "tnef/TnefReader.h"

QString TNoOutlook::UnavailableText()
{
    return QStringLiteral("Outlookを利用できません（このシステムにはOutlookがありません）");
}

std::unique_ptr<IOutlookApplication> TNoOutlook::AttachRunning() { throw TOutlookError(UnavailableText()); }
std::unique_ptr<IOutlookApplication> TNoOutlook::Create() { throw TOutlookError(UnavailableText()); }

namespace {
TMsgOutlook& MsgOutlook()
{
    // Built on first use and kept until exit, so SetOutlookAnsiCodePage changes the same object
    // that callers already hold.
    static TMsgOutlook reader(TnefDefaultAnsiCodePage());
    return reader;
}
} // namespace

IOutlookAutomation& OutlookAutomation() { return MsgOutlook(); }
void SetOutlookAnsiCodePage(int codePage) { MsgOutlook().SetAnsiCodePage(codePage); }
