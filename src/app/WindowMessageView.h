#pragma once
// The reader's view of the main window: header boxes, text view, HTML page,
// attachment lists, commands and the status bar.
#include "message/MessageView.h"

class TFrmQlbx;

class TWindowMessageView : public IMessageView {
public:
    explicit TWindowMessageView(TFrmQlbx& window) : FWindow(window) {}

    void clearMessageView() override;
    void setHeaderFields(const THeaderRecord& header) override;
    void showPageTab(int page) override;
    void setActivePage(int page) override;
    void clearText() override;
    void setTextLines(const QStringList& lines) override;
    void showHtmlBody(const QString& html, double zoom) override;
    void clearAttachmentIcons() override;
    void registerAttachmentIcon(const QString& extensionOrFileName) override;
    void rebuildAttachmentIcons() override;
    void addAttachmentI(const QString& caption, int iconIndex) override;
    void enableCommand(const QString& actionName) override;
    void setStatusText(const QString& text) override;
    bool isStoredMessageShown() const override;

private:
    TFrmQlbx& FWindow;
};
