#include "tnef/internal/TnefAttributeConsts.h"

#include <array>

namespace {
// Indexed by the tag's ordinal. agOriginalMessageClass really is 0x00070006
// in the format's published table (not 0x00078006).
constexpr std::array<std::uint32_t, TnefAttributeTagCount> KRawIds{
    0x00000000, // agNull
    0x00060000, // agOwner
    0x00060001, // agSentFor
    0x00060002, // agDelegate
    0x00070006, // agOriginalMessageClass
    0x00030006, // agDateStart
    0x00030007, // agDateEnd
    0x00050008, // agAidOwner
    0x00040009, // agRequestResponse
    0x00008000, // agFrom
    0x00018004, // agSubject
    0x00038005, // agDateSent
    0x00038006, // agDateReceived
    0x00068007, // agMessageStatus
    0x00078008, // agMessageClass
    0x00018009, // agMessageId
    0x0001800A, // agParentId
    0x0001800B, // agConversationId
    0x0002800C, // agBody
    0x0004800D, // agPriority
    0x0006800F, // agAttachData
    0x00018010, // agAttachTitle
    0x00068011, // agAttachMetaFile
    0x00038012, // agAttachCreateDate
    0x00038013, // agAttachModifyDate
    0x00038020, // agDateModified
    0x00069001, // agAttachTransportFilename
    0x00069002, // agAttachRenderData
    0x00069003, // agMapiProperties
    0x00069004, // agRecipientTable
    0x00069005, // agAttachment
    0x00089006, // agTnefVersion
    0x00069007, // agOemCodepage
};
} // namespace

std::uint32_t TnefAttributeRawId(TTnefAttributeTag tag)
{
    return KRawIds[static_cast<std::size_t>(tag)];
}

TTnefAttributeTag TnefAttributeTagFromRawId(std::uint32_t rawId)
{
    for (std::size_t i = 0; i < KRawIds.size(); ++i)
        if (KRawIds[i] == rawId) return static_cast<TTnefAttributeTag>(i);
    // Some writers leave the type bits out and give the number alone (the
    // reference tnef program reads such streams by number). Taken only when
    // the number names one attribute: the low numbers are shared by several.
    if (rawId > 0xFFFF) return TTnefAttributeTag::agNull;
    std::size_t found = 0;
    int matches = 0;
    for (std::size_t i = 0; i < KRawIds.size(); ++i)
        if ((KRawIds[i] & 0xFFFF) == rawId) found = i, ++matches;
    return matches == 1 ? static_cast<TTnefAttributeTag>(found) : TTnefAttributeTag::agNull;
}
