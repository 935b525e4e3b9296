#pragma once
// TNEF attribute levels, types and tags, and the one error type the decoder
// throws. The message texts of TTnefError are fixed English texts that the
// viewer shows as they stand, so callers compare them literally.
#include <cstdint>
#include <stdexcept>
#include <string>

class TTnefError : public std::runtime_error {
public:
    explicit TTnefError(const std::string& text) : std::runtime_error(text) {}
};

enum class TTnefAttributeLevel : std::uint8_t { alMessage, alAttachment };

// Member k stands for type value k (bits 16..19 of an attribute identifier).
enum class TTnefAttributeType : std::uint8_t {
    atTriples, atString, atText, atDate, atShort, atLong, atByte, atWord, atDWord, atMax
};

enum class TTnefAttributeTag : std::uint8_t {
    agNull,
    agOwner,
    agSentFor,
    agDelegate,
    agOriginalMessageClass,
    agDateStart,
    agDateEnd,
    agAidOwner,
    agRequestResponse,
    agFrom,
    agSubject,
    agDateSent,
    agDateReceived,
    agMessageStatus,
    agMessageClass,
    agMessageId,
    agParentId,
    agConversationId,
    agBody,
    agPriority,
    agAttachData,
    agAttachTitle,
    agAttachMetaFile,
    agAttachCreateDate,
    agAttachModifyDate,
    agDateModified,
    agAttachTransportFilename,
    agAttachRenderData,
    agMapiProperties,
    agRecipientTable,
    agAttachment,
    agTnefVersion,
    agOemCodepage,
};

inline constexpr int TnefAttributeTagCount = 33;

// The raw identifier (type in bits 16..19, number in the low 16 bits) of a tag.
std::uint32_t TnefAttributeRawId(TTnefAttributeTag tag);
// First tag whose raw identifier equals rawId; an identifier without type
// bits is taken by its number when exactly one tag has that number; agNull
// otherwise.
TTnefAttributeTag TnefAttributeTagFromRawId(std::uint32_t rawId);
