#include "message/outlook/OutlookAutomation.h"

QString TNoOutlook::UnavailableText()
{
    return QStringLiteral("Outlookを利用できません（このシステムにはOutlookがありません）");
}

std::unique_ptr<IOutlookApplication> TNoOutlook::AttachRunning() { throw TOutlookError(UnavailableText()); }
std::unique_ptr<IOutlookApplication> TNoOutlook::Create() { throw TOutlookError(UnavailableText()); }

IOutlookAutomation& OutlookAutomation()
{
    static TNoOutlook none;
    return none;
}
