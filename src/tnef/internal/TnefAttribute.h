#pragma once
// Readers for the values of single TNEF attributes. Each reads the current
// attribute of a TTnefReader in Load.
#include "tnef/TnefPropertyReader.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class QIODevice;
class TTnefReader;

class TTnefAttribute {
public:
    explicit TTnefAttribute(TTnefReader* AReader) : FReader(AReader) {}
    virtual ~TTnefAttribute() = default;
    TTnefAttribute(const TTnefAttribute&) = delete;
    TTnefAttribute& operator=(const TTnefAttribute&) = delete;

    virtual void Load() = 0;
    TTnefReader* Reader() const { return FReader; }

private:
    TTnefReader* FReader;
};

// Message-level agTnefVersion; the stream reader consumes it itself.
class TTnefVersionAttribute : public TTnefAttribute {
public:
    using TTnefAttribute::TTnefAttribute;
    void Load() override;
    qint32 TnefVersion() const { return FTnefVersion; }

private:
    qint32 FTnefVersion = 0;
};

// Message-level agOemCodepage: the code page of the stream's 8-bit strings,
// followed by a second value that nothing uses.
class TTnefOemCodePageAttribute : public TTnefAttribute {
public:
    using TTnefAttribute::TTnefAttribute;
    void Load() override;
    qint32 OemCodePage() const { return FOemCodePage; }

private:
    qint32 FOemCodePage = 0;
};

class TAttachTitleAttribute : public TTnefAttribute {
public:
    using TTnefAttribute::TTnefAttribute;
    void Load() override;
    QString Title() const { return FTitle; }

private:
    QString FTitle;
};

// agAttachment: the attachment's MAPI properties, walked by the caller.
class TAttachmentAttribute : public TTnefAttribute {
public:
    explicit TAttachmentAttribute(TTnefReader* AReader);
    void Load() override {}
    TTnefPropertyReader* PropertyReader() const { return FPropertyReader.get(); }

private:
    std::unique_ptr<TTnefPropertyReader> FPropertyReader;
};

// agMapiProperties: the message's MAPI properties, walked by the caller.
class TMapiPropertiesAttribute : public TTnefAttribute {
public:
    explicit TMapiPropertiesAttribute(TTnefReader* AReader);
    void Load() override {}
    TTnefPropertyReader* PropertyReader() const { return FPropertyReader.get(); }

private:
    std::unique_ptr<TTnefPropertyReader> FPropertyReader;
};

// agAttachData: copies the whole value into Content (not owned). The
// checksum is left unverified, as the attachment is usable without it.
class TAttachDataAttribute : public TTnefAttribute {
public:
    TAttachDataAttribute(TTnefReader* AReader, QIODevice* AContent)
        : TTnefAttribute(AReader), FContent(AContent) {}
    void Load() override;
    QIODevice* Content() const { return FContent; }

private:
    QIODevice* FContent;
};
