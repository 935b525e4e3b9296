#include "message/outlook/OutlookAutomation.h"

#include "message/outlook/MsgOutlook.h"
#include "core/TextCodec.h"

QString TNoOutlook::UnavailableText()
{
    return QStringLiteral("Outlookを利用できません（このシステムにはOutlookがありません）");
}

std::unique_ptr<IOutlookApplication> TNoOutlook::AttachRunning() { throw TOutlookError(UnavailableText()); }
std::unique_ptr<IOutlookApplication> TNoOutlook::Create() { throw TOutlookError(UnavailableText()); }

namespace {
TMsgOutlook& MsgOutlook()
{
    static TMsgOutlook reader(SystemAnsiCodePage());
    return reader;
}
} // namespace

IOutlookAutomation& OutlookAutomation() { return MsgOutlook(); }
void SetOutlookAnsiCodePage(int codePage) { MsgOutlook().SetAnsiCodePage(codePage); }
