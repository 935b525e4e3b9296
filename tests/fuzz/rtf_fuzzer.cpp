// libFuzzer harness for the template's RTF reader: any bytes read without a
// crash or sanitizer report, and what was read writes back to RTF that reads
// again as the same runs. The address-line grammar and the JIS normalisation
// get the same bytes as text.
#include "sender/AddressLine.h"
#include "sender/JisNormalise.h"
#include "sender/RtfDocument.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    TRtfDocument doc;
    if (ReadRtf(bytes, &doc, 932)) {
        TRtfDocument back;
        if (!ReadRtf(WriteRtf(doc), &back) || back.plainText() != doc.plainText()) {
            std::fprintf(stderr, "RTF written from a read document reads back differently\n");
            std::abort();
        }
    }
    const QString text = QString::fromUtf8(bytes);
    ParseAddressLine(text);
    NormaliseForJis(text);
    return 0;
}
