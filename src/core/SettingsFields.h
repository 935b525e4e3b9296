#pragma once
// Every value the settings file keeps between runs, as the main window holds
// it during the run, with the restore and save in their fixed orders.
// Values whose controls belong to later parts of the window are kept here
// untouched, so a settings file survives a run with every value in place.
#include "core/TextCodec.h"
#include "core/IniFile.h"
#include "core/ParameterList.h"

#include <QByteArray>
#include <QRect>
#include <QStringList>
#include <QVector>
#include <array>

struct TGridColumn {
    bool Visible = true;
    int Width = 200;
    QString FieldName;
    QString Title;
};

struct TSettingsFields {
    // Window
    QRect WindowBounds{50, 50, 640, 480};
    int Panel1Height = 300;
    int LstWidth = 640, LstHeight = 240;
    // Condition
    int MLFilterIdx = 0;
    QString MLRead_Path, MLStore_Path;
    bool Tab1Visible = false, Tab3Visible = false;
    // MailDB
    QString Ldb_Host1 = QStringLiteral("localhost");
    QString Ldb_Path1;
    bool DBPathInFile = false;  // false on a first start: the store then goes to the working folder
    TParameterList Params;
    bool ReconnectFlg = true;
    std::array<TGridColumn, 10> GridColumns;
    int StoredTheme = 0;  // Condition/Theme as read
    int StyleNum = 0;     // theme of this run, written back at shutdown
    // Message view font
    QString FontName;  // empty: the desktop's own Japanese font
    int FontSize = 9;
    quint32 FontColor = 0;      // 0x00BBGGRR
    int FontColorBoxIndex = 0;  // selected entry of the colour box; 0 saves colour 0
    // Backup browser and copy
    bool TreeViewSW = true;
    int TreeViewWidth = 160;
    int vStyleNum = 0;
    bool MSKFlg = false;
    bool Home_ShowFlg = true;
    QString Home_HolderPath, Backup_HolderPath, LData_Path;
    bool ChkBx8 = false, ChkBx9 = false;
    int RGroup4 = 0;
    int sColumnNum = 16;
    QVector<int> sColumnWidth;
    int DSelRGIdx = 0;
    int DBLstFrmFontSize = 8;
    // Sender
    int MailerIndx = 0;
    QString ExchangerAccountStr;
    int Mail_Tabindx = 0;
    QString My_MailAddressStr, Msg_FromNameStr;
    QString SMTP_HostStr = QStringLiteral("localhost"), SMTP_PortStr = QStringLiteral("25"), SMTP_UserStr;
    int Mail_Encode = 0;
    QStringList AddressList;
    QVector<bool> AddressChecked;
    QString My_MailSubjectStr;
    // Code page of 8-bit text that names none (TNEF streams): 932 on a
    // Japanese desktop, else 1252, unless Condition/AnsiCodePage says otherwise.
    int AnsiCodePage = 1252;
    bool AnsiCodePageInFile = false;
    // Condition/TnefMaxFiles: the most files one TNEF stream may write; 0
    // (unset, or not a positive number) leaves the decoder's own cap.
    int TnefMaxFiles = 0;
    // List files of the working folder
    QStringList RnkNames;     // "$RNK_Name.Txt", at most 20
    QStringList MaskList;     // "$MSK_List.Txt"
    QByteArray MailBodyRtf;   // "$MailBody.rtf", kept as written
};

// [Condition] AnsiCodePage, the code page of 8-bit text that names none
// (TNEF names, RTF, .msg items); SystemAnsiCodePage() when it is not set.
int ReadAnsiCodePage(const TIniFile& ini);

// Reads every parameter from [Condition]; a missing key gives "Dummy Data".
void RestoreParameters(const TIniFile& ini, TParameterList& params);

// A first start (no DBPath in the settings file) keeps its store as an
// embedded database in the working folder, so a new user can file mail at once.
void ApplyFirstStartDatabase(const QString& workingFolder, TSettingsFields& f);

// The restore table, in its order. desktop is the available desktop area,
// used to pull a window that lies off to the side back onto the screen.
void RestoreSettings(const TIniFile& ini, const QRect& desktop, TSettingsFields& f);
// A window's bounds pulled onto the desktop: no larger than it, and inside
// it both ways (a saved place may be off every screen there is now).
QRect ClampToDesktop(QRect bounds, const QRect& desktop);
// The list files: tags, masks, address list (then its check marks from ini),
// mass-mail body. A missing or unreadable file leaves its value empty, except
// the tags: before "$RNK_Name.Txt" exists they are FirstStartTags().
void RestoreListFiles(const QString& workingFolder, const TIniFile& ini, TSettingsFields& f);

// The save table, in its order.
void SaveSettings(TSettingsFields& f, TIniFile& ini);
// Each list file in its own guard: a failure skips that file only.
void SaveListFiles(const QString& workingFolder, const TSettingsFields& f);

// Condition/TnefMaxFiles as read, 0 when unset or not a positive number.
int ReadTnefMaxFiles(const TIniFile& ini);

// The backup tags of a first start: "【完了】", "【重要】", "【保護】" and an empty entry.
QStringList FirstStartTags();

// The names of the list files.
inline const QString kFormTitleFile = QStringLiteral("$FormTitle.txt");
inline const QString kRnkNameFile = QStringLiteral("$RNK_Name.Txt");
inline const QString kMskListFile = QStringLiteral("$MSK_List.Txt");
inline const QString kMailAddressListFile = QStringLiteral("$MailAddressList.txt");
inline const QString kMailBodyFile = QStringLiteral("$MailBody.rtf");
