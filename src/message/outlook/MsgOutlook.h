#pragma once
// The automation interface answered from .msg files: there is no Outlook
// here, so the reading operations read the item file itself (MsgFile.h).
// No application runs to attach to, "creating" one gives the file reader,
// and every operation that would create or send an item fails.
#include "message/outlook/OutlookAutomation.h"

class TMsgOutlook : public IOutlookAutomation {
public:
    // ansiCodePage: for 8-bit strings of items that name no code page.
    explicit TMsgOutlook(int ansiCodePage) : FAnsiCodePage(ansiCodePage) {}
    void SetAnsiCodePage(int codePage) { FAnsiCodePage = codePage; }

    std::unique_ptr<IOutlookApplication> AttachRunning() override;  // none runs
    std::unique_ptr<IOutlookApplication> Create() override;

    // The text of every sending operation's failure.
    static QString NoSendingText();

private:
    int FAnsiCodePage;
};

// Parses "0x007d001f" (the object model's property-tag text) into id and
// type; false for any other form.
bool ParsePropertyTag(const QString& tag, quint16* id, quint16* type);
