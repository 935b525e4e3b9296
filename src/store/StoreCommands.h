#pragma once
// The store's commands as the main window runs them: DBUpdate, DBConnect,
// DispMsgDat, ExprtMsgFile and DelMsgDat. The window supplies what they
// touch through IStoreWindow, so the same steps run in tests without widgets.
#include "store/Registration.h"
#include "store/StoreHost.h"

class Dialogs;
class TDm_Ldb;
class TRegistrationRun;
class TParameterList;

class IStoreWindow : public IStoreHost {
public:
    virtual void setCommandChecked(const QString& name, bool checked) = 0;
    // Status-bar panels 0..2.
    virtual void setStatusPanel(int panel, const QString& text) = 0;
    virtual int pmode() const = 0;
    virtual void setPmode(int value) = 0;
    // Backup and mass-mail modes off, the text view shown again.
    virtual void leaveOtherModes() = 0;
    virtual void clearMessageView() = 0;
    // Edit1 as shown.
    virtual QString shownMessageId() const = 0;
    // Reads a message file as the viewer does (".eml") or as an Outlook item (".msg").
    virtual void readMailFile(const QString& path) = 0;
    virtual void readOutlookItem(const QString& path) = 0;
    // The path of the mwk working file of the current message, if any.
    virtual QString mwkMessageFile() const = 0;
    // The page switch of a message that is already shown.
    virtual void showAlreadyShownPages() = 0;
    // The list window: docked as the last page and brought to the front, or closed.
    virtual void showListWindow() = 0;
    virtual void closeListWindow() = 0;
    virtual void applyListShortcuts() = 0;
    virtual void resetMsgReadCounter() = 0;
};

inline constexpr int kStoreStatusPanel = 2;

// DBUpdate. Returns what registration did (for batch intake's counts).
// With a run the rows go into its open transaction (batch intake commits
// it); without one the message is committed on its own.
TRegisterOutcome DBUpdateCommand(TDm_Ldb& store, IStoreWindow& w, Dialogs& dialogs, const TRegistrationInput& in,
                                 bool reconnectFlg, TRegistrationRun* run = nullptr);
// Runs the open list's query again (same filter and order), so it shows
// what is stored now; the row commands follow whether it has rows.
void ReopenListCommand(TDm_Ldb& store, IStoreWindow& w, Dialogs& dialogs);
// DBConnect: opens the list when closed, closes it when open. A failure to
// open goes to the general error report.
void DBConnectCommand(TDm_Ldb& store, IStoreWindow& w, Dialogs& dialogs);
// The list-closing step of DBConnect (also used when another mode starts).
void CloseListCommands(IStoreWindow& w);
// DispMsgDat: shows the current row's stored message.
void DispMsgDatCommand(TDm_Ldb& store, IStoreWindow& w, Dialogs& dialogs, const QString& workingFolder);
// ExprtMsgFile: saves the current row's stored file under a chosen name.
// storePath is MLStore_Path (the dialog's start folder).
void ExprtMsgFileCommand(TDm_Ldb& store, IStoreWindow& w, Dialogs& dialogs, TParameterList& params,
                         const QString& workingFolder, const QString& storePath);
// DelMsgDat: asks, deletes both rows, reloads the list. shortDateFormat is
// the program-wide short date format ("yyyy/MM/dd" once a search has run).
void DelMsgDatCommand(TDm_Ldb& store, IStoreWindow& w, Dialogs& dialogs, const QString& shortDateFormat);
// Enables or disables the five commands that need rows in the list.
void SetListRowCommands(IStoreWindow& w, bool hasRows);
