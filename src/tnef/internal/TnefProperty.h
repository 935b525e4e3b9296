#pragma once
// Loaders that take the first value of the current property out of a
// TTnefPropertyReader: as text, as a byte stream, or as attachment data.
#include <QString>
#include <QUuid>

class QIODevice;
class TTnefPropertyReader;

class TTnefProperty {
public:
    explicit TTnefProperty(TTnefPropertyReader* APropertyReader) : FPropertyReader(APropertyReader) {}
    virtual ~TTnefProperty() = default;
    TTnefProperty(const TTnefProperty&) = delete;
    TTnefProperty& operator=(const TTnefProperty&) = delete;

    virtual void Load() = 0;
    TTnefPropertyReader* PropertyReader() const { return FPropertyReader; }

private:
    TTnefPropertyReader* FPropertyReader;
};

class TAttachStringProperty : public TTnefProperty {
public:
    using TTnefProperty::TTnefProperty;
    void Load() override;
    QString Value() const { return FValue; }

private:
    QString FValue;
};

// Copies the value as stored, padding (and a string's terminating zero)
// included, into Content (not owned).
class TAttachStreamProperty : public TTnefProperty {
public:
    TAttachStreamProperty(TTnefPropertyReader* APropertyReader, QIODevice* AContent)
        : TTnefProperty(APropertyReader), FContent(AContent) {}
    void Load() override;
    QIODevice* Content() const { return FContent; }

private:
    QIODevice* FContent;
};

// The compressed RTF body, copied still compressed.
class TMapiRtfCompressedProperty : public TAttachStreamProperty {
public:
    using TAttachStreamProperty::TAttachStreamProperty;
};

// piAttachData: the attachment's bytes, after a 16-byte interface GUID
// when the value is an object (an embedded message).
class TAttachDataProperty : public TTnefProperty {
public:
    TAttachDataProperty(TTnefPropertyReader* APropertyReader, QIODevice* AContent)
        : TTnefProperty(APropertyReader), FContent(AContent) {}
    void Load() override;
    QUuid Guid() const { return FGuid; }
    QIODevice* Content() const { return FContent; }

private:
    QUuid FGuid;
    QIODevice* FContent;
};
