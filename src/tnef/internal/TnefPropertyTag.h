#pragma once
// The type and identifier of one MAPI property, as read from a TNEF list.
#include "tnef/internal/TnefPropertyConsts.h"

#include <QtGlobal>

class TTnefPropertyTag {
public:
    // Raw type and raw identifier as they stand in the stream.
    TTnefPropertyTag(qint16 APropertyType, qint16 AId);

    TTnefPropertyId Id() const { return FId; }
    TTnefPropertyType PropertyType() const { return FPropertyType; }
    qint16 RawId() const { return FRawId; }
    // 0x8000..0xFFFE: the property carries a name; 0xFFFF does not.
    bool IsNamed() const { return FRawId <= -2; }
    bool IsMultiValued() const { return FMultiValued; }

private:
    TTnefPropertyId FId;
    TTnefPropertyType FPropertyType;
    qint16 FRawId;
    bool FMultiValued;
};
