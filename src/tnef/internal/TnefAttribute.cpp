/*
 * Loads single attribute values through the shared TTnefReader, each Load expecting the stream at
 * the value's start.
 */
#include "tnef/internal/TnefAttribute.h"

#include "tnef/TnefReader.h"

void TTnefVersionAttribute::Load()
{
    FTnefVersion = Reader()->ReadInt32();
    Reader()->ValidateChecksum();
}

void TTnefOemCodePageAttribute::Load()
{
    FOemCodePage = Reader()->ReadInt32();
    // Read only to reach the value's end; ValidateChecksum checks nothing before that point.
    Reader()->ReadInt32();
    Reader()->ValidateChecksum();
}

void TAttachTitleAttribute::Load()
{
    FTitle = Reader()->ReadString();
    Reader()->ValidateChecksum();
}

TAttachmentAttribute::TAttachmentAttribute(TTnefReader* AReader)
    : TTnefAttribute(AReader), FPropertyReader(std::make_unique<TTnefPropertyReader>(AReader))
{
}

TMapiPropertiesAttribute::TMapiPropertiesAttribute(TTnefReader* AReader)
    : TTnefAttribute(AReader), FPropertyReader(std::make_unique<TTnefPropertyReader>(AReader))
{
}

void TAttachDataAttribute::Load()
{
    // Stops before the checksum, which the next NextAttribute call seeks over.
    Reader()->ReadBytes(FContent, Reader()->AttributeLength());
}
