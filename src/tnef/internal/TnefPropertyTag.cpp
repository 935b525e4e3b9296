/*
 * Splits the raw type into base type and multi-value flag, masking it unsigned so no sign bits
 * spread.
 */
#include "tnef/internal/TnefPropertyTag.h"

TTnefPropertyTag::TTnefPropertyTag(qint16 APropertyType, qint16 AId)
    : FId(TnefPropertyIdFromRaw(static_cast<quint16>(AId)))
    , FPropertyType(TnefPropertyTypeFromRaw(static_cast<quint16>(APropertyType) & ~KTnefMultiValuedFlag))
    , FRawId(AId)
    , FMultiValued((static_cast<quint16>(APropertyType) & KTnefMultiValuedFlag) != 0)
{
}
