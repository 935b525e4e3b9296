/*
 * Translates between the raw 16-bit MAPI property types and ids in a stream and the decoder's
 * enums, and gives each type's value size. Both directions share two constant tables: raw to enum
 * is a linear search whose row index becomes the enum value, and enum to raw, size or name indexes
 * the row directly.
 */
#include "tnef/internal/TnefPropertyConsts.h"

#include <array>

namespace {
struct TPropertyIdRow {
    std::uint16_t raw;
    const char* name;
};

// Row order must match TTnefPropertyId, since indexes are cast to it and back.
constexpr TPropertyIdRow KPropertyIds[] = {
#define QUILLBOX_TNEF_ID_ROW(name, id) {id, "pi" #name},
    QUILLBOX_TNEF_PROPERTY_IDS(QUILLBOX_TNEF_ID_ROW)
#undef QUILLBOX_TNEF_ID_ROW
};
constexpr int KPropertyIdCount = sizeof KPropertyIds / sizeof KPropertyIds[0];

struct TPropertyTypeRow {
    std::uint16_t raw;
    int size; // -1: a length field precedes each value
};

// Indexed by TTnefPropertyType.
constexpr std::array<TPropertyTypeRow, 18> KPropertyTypes{{
    {0x0000, 0}, {0x0001, 0}, {0x0002, 4}, {0x0003, 4}, {0x0004, 4}, {0x0005, 8},
    {0x0006, 8}, {0x0007, 8}, {0x000A, 4}, {0x000B, 4}, {0x000D, -1}, {0x0014, 8},
    {0x001E, -1}, {0x001F, -1}, {0x0040, 8}, {0x0048, 16}, {0x0102, -1}, {0x1000, 0},
}};
} // namespace

// The multi-value flag must be masked off first: 0x101E matches no row and gives ptUnspecified,
// while 0x001E finds its string row.
TTnefPropertyType TnefPropertyTypeFromRaw(std::uint16_t rawType)
{
    // ptMultiValued is a flag, never a value type, so it is left out.
    for (std::size_t i = 0; i + 1 < KPropertyTypes.size(); ++i)
        if (KPropertyTypes[i].raw == rawType) return static_cast<TTnefPropertyType>(i);
    return TTnefPropertyType::ptUnspecified;
}

std::uint16_t TnefPropertyTypeRaw(TTnefPropertyType type)
{
    return KPropertyTypes[static_cast<std::size_t>(type)].raw;
}

int TnefPropertyValueSize(TTnefPropertyType type)
{
    return KPropertyTypes[static_cast<std::size_t>(type)].size;
}

bool TnefPropertyHasLengthField(TTnefPropertyType type)
{
    return TnefPropertyValueSize(type) < 0;
}

TTnefPropertyId TnefPropertyIdFromRaw(std::uint16_t rawId)
{
    // MAPI assigns ids from 0x8000 up per stream to named properties, so no fixed row can identify
    // them.
    if (rawId < 0x8000)
        for (int i = 0; i < KPropertyIdCount; ++i)
            if (KPropertyIds[i].raw == rawId) return static_cast<TTnefPropertyId>(i);
    return TTnefPropertyId::piNull;
}

std::uint16_t TnefPropertyIdRaw(TTnefPropertyId id)
{
    return KPropertyIds[static_cast<int>(id)].raw;
}

QString TnefPropertyIdName(TTnefPropertyId id)
{
    return QString::fromLatin1(KPropertyIds[static_cast<int>(id)].name);
}

int TnefPropertyIdCount()
{
    return KPropertyIdCount;
}
