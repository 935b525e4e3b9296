#pragma once
// Work the reader hands on while it reads: extracting a TNEF attachment and
// decrypting an armoured OpenPGP body. Both run inside the read and may end
// it. The defaults do nothing, so the attachment is simply listed and the
// armoured text is left undecrypted.
#include <QStringList>

class TCurrentMessage;
class IMessageView;

class IReaderHooks {
public:
    virtual ~IReaderHooks() = default;

    // Runs at once after a TNEF attachment ("application/ms-tnef") was added
    // to attachment list I. Return false to end the read there; the hook has
    // then already reported the failure.
    virtual bool DecryptTnefA1(TCurrentMessage& message, IMessageView& view) { return true; }

    // Runs when the body holds an armoured block and GPGPath names an
    // existing file. lines: the armoured lines; withParts: found in a text
    // part (true) or in a message without parts (false), which decides the
    // process slot and the wording of its messages. Return false to end the
    // read.
    virtual bool DecryptArmouredBody(const QStringList& lines, bool withParts,
                                     TCurrentMessage& message, IMessageView& view)
    {
        return true;
    }
};
