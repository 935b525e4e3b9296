#include "tnef/internal/TnefProperty.h"

#include "tnef/internal/TnefAttributeConsts.h"
#include "tnef/TnefPropertyReader.h"

void TAttachStringProperty::Load()
{
    if (PropertyReader()->NextValue()) FValue = PropertyReader()->ReadStringValue();
}

void TAttachStreamProperty::Load()
{
    if (PropertyReader()->NextValue())
        PropertyReader()->ReadBytes(FContent, PropertyReader()->ValueLength());
}

void TAttachDataProperty::Load()
{
    TTnefPropertyReader* reader = PropertyReader();
    if (!reader->NextValue()) return;
    qint32 length = reader->ValueDataLength();
    // Only an object value starts with an interface GUID; binary data is
    // the file itself. Either way the padding is not part of the file: it
    // is left for the property reader to skip.
    if (reader->PropertyTag()->PropertyType() == TTnefPropertyType::ptObject) {
        // Too short for its GUID: copying would need a negative length.
        if (length < 16) throw TTnefError("Invalid attachment data length");
        FGuid = TTnefPropertyName::GuidFromBytes(reader->ReadBytes(16));
        length -= 16;
    }
    reader->ReadBytes(FContent, length);
}
