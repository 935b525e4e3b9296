// Mass-mail mode's commands, handed to its area (app/SenderPage.h).
#include "app/QlbxMain.h"

#include "app/SenderPage.h"

#include <QLabel>

// Creates the mass-mail area and connects it to the window. The hooks are lambdas, so the area
// reads the mode, the closed state and the paths as they are at the time of each call. Its caret
// and focus signals work together: ShowCaret writes a position only while EditorEnterOn, set by
// the focus signal, is true. The commands below just forward to the area.
void TFrmQlbx::BuildSenderPage()
{
    TSenderPage::THooks hooks;
    hooks.massMailMode = [this] { return massMailModeOn(); };
    hooks.windowClosed = [this] { return closed(); };
    hooks.workingFolder = [this] { return MyAppDataPath; };
    hooks.iniFilePath = [this] { return IniFilePath; };
    FSenderPage = new TSenderPage(*this, *this, FSettings, std::move(hooks));
    connect(FSenderPage, &TSenderPage::bodyChanged, this, [this] { StatusPanel[1]->clear(); });
    connect(FSenderPage, &TSenderPage::caretMoved, this, [this] { ShowCaret(); });
    connect(FSenderPage, &TSenderPage::bodyFocusChanged, this, [this](bool in) { EditorEnterOn = in; });
}

void TFrmQlbx::InsertC1Execute() { FSenderPage->insertPlaceholder(QStringLiteral(" [$ToName] ")); }
void TFrmQlbx::InsertC2Execute() { FSenderPage->insertPlaceholder(QStringLiteral(" [$FrmName] ")); }
void TFrmQlbx::InsertC3Execute() { FSenderPage->insertPlaceholder(QStringLiteral(" [$FrmAddress] ")); }
void TFrmQlbx::OpenWithRTFExecute() { FSenderPage->openTemplateWithProgram(); }
void TFrmQlbx::OpenWithTXTExecute() { FSenderPage->openAddressListWithProgram(); }
