#pragma once
// Small bridges between GMime and Qt: library set-up, reference holders and
// the per-part questions the reader asks.
// GLib names a struct field "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <QByteArray>
#include <QString>
#include <QVector>
#include <utility>

// Initialises GMime once per process; every entry point that uses it calls this.
void EnsureGMime();

// Parser options of the program: Japanese-aware fallback charsets for raw
// 8-bit header text, loose compliance everywhere.
GMimeParserOptions* ReaderParserOptions();

// Holds one GObject reference and drops it on destruction.
template <typename T>
class TGObjectRef {
public:
    TGObjectRef() = default;
    explicit TGObjectRef(T* adopt) : FPtr(adopt) {}
    TGObjectRef(const TGObjectRef&) = delete;
    TGObjectRef& operator=(const TGObjectRef&) = delete;
    TGObjectRef(TGObjectRef&& o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
    TGObjectRef& operator=(TGObjectRef&& o) noexcept
    {
        if (this != &o) reset(std::exchange(o.FPtr, nullptr));
        return *this;
    }
    ~TGObjectRef() { reset(); }

    void reset(T* adopt = nullptr)
    {
        if (FPtr) g_object_unref(FPtr);
        FPtr = adopt;
    }
    T* get() const { return FPtr; }
    T* operator->() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }

private:
    T* FPtr = nullptr;
};

// Raw value of the first header of that name (case ignored) on the object,
// folded lines joined and outer blanks trimmed; empty when absent.
QString RawHeaderValue(GMimeObject* object, const char* name);

// Raw 8-bit header bytes as text: UTF-8 when valid, ISO-2022-JP when it has
// JIS escapes, else GMime's pick among the fallback charsets.
QString HeaderBytesToText(const QByteArray& bytes);

// Unstructured header text (a subject) decoded, adjacent encoded words of
// one charset decoded as one run.
QString DecodeHeaderText(const QString& raw);

// The part's file name: the Content-Disposition "filename", else the
// Content-Type "name"; decoded; empty when neither is there.
QString PartFileName(GMimeObject* part);

// "type/subtype" of the part, lower case.
QString PartMimeType(GMimeObject* part);

// A leaf part that the reader lists as an attachment rather than reading as
// text: an encapsulated message, anything with a file name or an
// "attachment" disposition, and every non-text type.
bool IsAttachmentPart(GMimeObject* part);

// Transfer-decoded content of a leaf part, in its own charset.
QByteArray DecodedPartBytes(GMimeObject* part);

// Transfer-decoded content converted from the part's charset. HTML without
// a charset parameter falls back to its own <meta> declaration.
QString DecodedPartText(GMimeObject* part);

// The parts a reader walks, in order: the leaves under the top-level
// multipart (containers are only walked through), or the top part alone
// when it is an attachment. Empty for a message without parts.
QVector<GMimeObject*> MessageLeafParts(GMimeMessage* message);
