/*
 * Carries the program's settings between an ini object, the list files of a folder and one
 * TSettingsFields that holds them during the run. RestoreSettings comes before
 * ApplyFirstStartDatabase, which depends on the DBPathInFile it sets; RestoreListFiles adds the
 * lists and takes the address check marks from the ini. SaveSettings and SaveListFiles are the way
 * back. Restore and save spell out their key names separately, so a key renamed in one must be
 * renamed in the other or its value is lost at the next start.
 */
#include "core/SettingsFields.h"

#include "core/ListFile.h"
#include <QFileInfo>
#include "core/WorkingFolders.h"

namespace {
const QString W = QStringLiteral("Window");
const QString LW = QStringLiteral("LWindow");
// This section also holds the parameter list, so a parameter key must not repeat a fixed name such
// as FontSize or Theme: both would be the same entry.
const QString C = QStringLiteral("Condition");
const QString DB = QStringLiteral("MailDB");
const QString G = QStringLiteral("DBGrid");
const QString SL = QStringLiteral("sListView");
const QString CN = QStringLiteral("Connection");
const QString AD = QStringLiteral("ADCondition");

// Bounds the restore and the save loop alike, whatever ColumnNum says: a count of 20 still gives
// 17 widths.
constexpr int kMaxColumnWidths = 17;

struct DefaultColumn {
    const char* field;
    const char* title;
};
// The position here is the number in Visible_0 to Visible_9 and the other grid keys, and
// RestoreSettings hides columns 0, 2 and 8 by number, so a change of order must be made there too.
// The text is UTF-8 and is decoded when it is copied.
const DefaultColumn kDefaultColumns[10] = {
    {"MESSAGE_ID", "メッセージID"},     {"MESSAGE_DATE", "受信日時"},
    {"ACCOUNT_KEY", "アカウント(POP)"}, {"SENDER_NAME", "送信名"},
    {"SENDER_ADDRESS", "送信アドレス"}, {"RECIEVE_NAME", "受信名"},
    {"RECIEVE_ADDRESS", "受信アドレス"}, {"MESSAGE_SUBJECT", "題目"},
    {"MESSAGE_FILENAME", "メッセージファイル名"}, {"MAILBODY", "ボディ"},
};

} // namespace

// The size is cut first because the limits for the place depend on it. On a 1920 x 1040 desktop at
// 0,0 a height of 14402 becomes 1040, which leaves 0 as the one possible top, so -422 becomes 0.
QRect ClampToDesktop(QRect r, const QRect& desktop)
{
    // With no desktop area the upper limits below would fall under the lower ones, so the bounds
    // pass unchanged.
    if (desktop.isEmpty()) return r;
    r.setWidth(qBound(1, r.width(), desktop.width()));
    r.setHeight(qBound(1, r.height(), desktop.height()));
    // The far limit is built from the width, not right(), which in QRect is one less than left
    // plus width.
    r.moveLeft(qBound(desktop.left(), r.left(), desktop.left() + desktop.width() - r.width()));
    r.moveTop(qBound(desktop.top(), r.top(), desktop.top() + desktop.height() - r.height()));
    return r;
}

// Every row is overwritten, so no value from before the call stays; the marker is what later lets
// isUnset tell a missing key.
void RestoreParameters(const TIniFile& ini, TParameterList& params)
{
    for (int row = 0; row < params.count(); ++row)
        params.setValueAt(row, ini.readString(C, params.keyAt(row), kUnsetMarker));
}

// StyleNum and FontColorBoxIndex are not set here, yet SaveSettings reads both. Theme is read into
// StoredTheme but written from StyleNum, so the caller has to set StyleNum before saving, or its
// initial 0 replaces the stored theme.
void RestoreSettings(const TIniFile& ini, const QRect& desktop, TSettingsFields& f)
{
    // Until the user's own size is saved, three quarters of the screen,
    // centred: room for the bars and the pages.
    const bool sized = ini.hasKey(W, QStringLiteral("Width")) || ini.hasKey(W, QStringLiteral("Height"));
    // A 1920 x 1080 desktop gives 1440 x 810 at 240,135. Either Width or Height in the file is
    // enough to turn this off, and the missing one then falls back to the fixed 640 or 480.
    const QSize firstSize = desktop.isValid() && !sized ? desktop.size() * 3 / 4 : QSize(640, 480);
    const QPoint firstPos = desktop.isValid() && !sized
                                ? desktop.topLeft() + QPoint(desktop.width() / 8, desktop.height() / 8)
                                : QPoint(50, 50);
    // A saved size or place off the screen (a height of 14,402, a top of
    // -422) would open a window whose bars nobody can see.
    f.WindowBounds = ClampToDesktop(QRect(ini.readInteger(W, "Left", firstPos.x()), ini.readInteger(W, "Top", firstPos.y()),
                                          ini.readInteger(W, "Width", firstSize.width()),
                                          ini.readInteger(W, "Height", firstSize.height())),
                                    desktop);
    f.Panel1Height = qMax(10, ini.readInteger(W, "Panel1Height", 300));
    f.LstWidth = ini.readInteger(LW, "Width", 640);
    f.LstHeight = ini.readInteger(LW, "Height", 240);
    f.MLFilterIdx = ini.readInteger(C, "MLFilter_Index", 0);
    f.MLRead_Path = ini.readString(C, "MLRead_Path", {});
    f.MLStore_Path = ini.readString(C, "MLStore_Path", {});
    f.Tab1Visible = ini.readBool(C, "TAB1_Visible", false);
    f.Tab3Visible = ini.readBool(C, "TAB3_Visible", false);
    f.Ldb_Host1 = ini.readString(DB, "Server", QStringLiteral("localhost"));
    // Asked separately because a missing path and an empty one both read as empty text, and only
    // the missing one marks a first start.
    f.DBPathInFile = ini.hasKey(DB, "DBPath");
    f.Ldb_Path1 = ini.readString(DB, "DBPath", {});

    RestoreParameters(ini, f.Params);
    // The default goes into the list itself, so it is saved as a real value in place of the
    // marker. Any text other than "1" turns the flag off. SaveSettings writes the list row, not
    // ReconnectFlg, so a change must be made in Params to last.
    if (f.Params.isUnset("Reconnect")) f.Params.setValue("Reconnect", "1");
    f.ReconnectFlg = f.Params.value("Reconnect") == "1";

    bool anyNameEmpty = false;
    for (int i = 0; i < 10; ++i) {
        TGridColumn& c = f.GridColumns[i];
        c.Visible = ini.readBool(G, QStringLiteral("Visible_%1").arg(i), true);
        c.Width = ini.readInteger(G, QStringLiteral("Columns_%1").arg(i), 200);
        c.FieldName = ini.readString(G, QStringLiteral("FieldName_%1").arg(i), {});
        c.Title = ini.readString(G, QStringLiteral("TitelCaption_%1").arg(i), {});
        anyNameEmpty = anyNameEmpty || c.FieldName.isEmpty();
    }
    // One empty name replaces all ten names and titles, so saved and default columns are never
    // mixed. Widths stay as read, and so does visibility except for the three columns hidden
    // below.
    if (anyNameEmpty) {
        for (int i = 0; i < 10; ++i) {
            f.GridColumns[i].FieldName = QString::fromUtf8(kDefaultColumns[i].field);
            f.GridColumns[i].Title = QString::fromUtf8(kDefaultColumns[i].title);
        }
        f.GridColumns[0].Visible = f.GridColumns[2].Visible = f.GridColumns[8].Visible = false;
    }

    f.StoredTheme = ini.readInteger(C, "Theme", 0);
    f.FontName = ini.readString(C, "FontName", QString());
    f.FontSize = ini.readInteger(C, "FontSize", 9);
    f.FontColor = static_cast<quint32>(ini.readInteger(C, "FontColor", 0));

    f.TreeViewSW = ini.readBool(W, "TreeViewSW", true);
    f.TreeViewWidth = ini.readInteger(W, "TreeViewWidth", 160);
    // Too small a width goes back to the default, unlike Panel1Height, which is raised to its
    // minimum: 5 becomes 160 here but 10 there.
    if (f.TreeViewWidth < 10) f.TreeViewWidth = 160;
    f.vStyleNum = ini.readInteger(C, "ViewStyleNum", 0);
    f.MSKFlg = ini.readBool(C, "MSKFlg", false);
    f.Home_ShowFlg = ini.readBool(C, "HomeFlg", true);
    f.Home_HolderPath = ini.readString(C, "HomePath", {});
    f.Backup_HolderPath = ini.readString(C, "BUPath", {});
    f.LData_Path = ini.readString(C, "LDPath", {});
    f.ChkBx8 = ini.readBool(C, "ChkBx8", false);
    f.ChkBx9 = ini.readBool(C, "ChkBx9", false);
    f.RGroup4 = ini.readInteger(C, "RGroup4", 0);
    f.sColumnNum = ini.readInteger(SL, "ColumnNum", 16);
    if (f.sColumnNum == 0) f.sColumnNum = 16;
    // The loop appends, so a second restore into the same struct would otherwise add to the old
    // widths. Keys count from 1 and the list from 0: ColumnW1 is sColumnWidth[0].
    f.sColumnWidth.clear();
    for (int n = 1; n <= f.sColumnNum && n <= kMaxColumnWidths; ++n)
        f.sColumnWidth.append(ini.readInteger(SL, QStringLiteral("ColumnW%1").arg(n), 80));
    f.DSelRGIdx = ini.readInteger(C, "DSelctRGroup1", 0);
    f.DBLstFrmFontSize = ini.readInteger(C, "DLstFrmFntSize", 8);

    f.MailerIndx = ini.readInteger(CN, "MailerIndx", 0);
    f.ExchangerAccountStr = ini.readString(CN, "ExchangerAccount", {});
    f.Mail_Tabindx = ini.readInteger(CN, "Mail_Tabindx", 0);
    f.My_MailAddressStr = ini.readString(CN, "MyMailAddress", {});
    f.Msg_FromNameStr = ini.readString(CN, "FromName", {});
    f.SMTP_HostStr = ini.readString(CN, "SMTP_Host", QStringLiteral("localhost"));
    f.SMTP_PortStr = ini.readString(CN, "SMTP_Port", QStringLiteral("25"));
    f.SMTP_UserStr = ini.readString(CN, "SMTP_User", {});
    f.Mail_Encode = ini.readInteger(CN, "Mail_Encode", 0);
    // The address list itself comes from its list file (RestoreListFiles).
    f.My_MailSubjectStr = ini.readString(CN, "MyMailSubject", {});
    // Looks for the key alone. If its value is not a decimal integer, the system code page is
    // used, but the key still counts as set and SaveSettings writes the number back.
    f.AnsiCodePageInFile = ini.hasKey(C, "AnsiCodePage");
    f.AnsiCodePage = ReadAnsiCodePage(ini);
    f.TnefMaxFiles = ReadTnefMaxFiles(ini);
}

// A missing key, text such as "abc" and a negative number such as -5 all come out as 0.
int ReadTnefMaxFiles(const TIniFile& ini)
{
    return qMax(0, ini.readInteger(C, QStringLiteral("TnefMaxFiles"), 0));
}

int ReadAnsiCodePage(const TIniFile& ini)
{
    return ini.readInteger(C, QStringLiteral("AnsiCodePage"), SystemAnsiCodePage());
}

// Run it after RestoreSettings, whose "localhost" default for the server is cleared here. The path
// set here makes SaveSettings write DBPath, so the next start finds the key and returns early.
void ApplyFirstStartDatabase(const QString& workingFolder, TSettingsFields& f)
{
    if (f.DBPathInFile) return;
    f.Ldb_Host1.clear();
    f.Ldb_Path1 = PathJoin(workingFolder, QStringLiteral("QuillboxDB.fdb"));
}

QStringList FirstStartTags()
{
    return {QStringLiteral("【完了】"), QStringLiteral("【重要】"), QStringLiteral("【保護】"), QString()};
}

void RestoreListFiles(const QString& folder, const TIniFile& ini, TSettingsFields& f)
{
    const QString tags = PathJoin(folder, kRnkNameFile);
    // Existence is tested first because LoadListFile returns false for a missing and an unreadable
    // file alike, and only the missing one should bring in the first tags.
    if (!QFileInfo::exists(tags)) f.RnkNames = FirstStartTags();
    else if (!LoadListFile(tags, &f.RnkNames)) f.RnkNames.clear();
    while (f.RnkNames.size() > 20) f.RnkNames.removeLast();
    if (!LoadListFile(PathJoin(folder, kMskListFile), &f.MaskList)) f.MaskList.clear();
    if (!LoadListFile(PathJoin(folder, kMailAddressListFile), &f.AddressList)) f.AddressList.clear();
    // The address list must be loaded by now, since its size decides how many marks are read.
    // Marks belong to positions, not addresses: ADRS0 goes with the first line, so reordering the
    // list means moving its marks as well.
    f.AddressChecked.clear();
    for (int i = 0; i < f.AddressList.size(); ++i)
        f.AddressChecked.append(ini.readBool(AD, QStringLiteral("ADRS%1").arg(i), false));
    if (!LoadWholeFile(PathJoin(folder, kMailBodyFile), &f.MailBodyRtf)) f.MailBodyRtf.clear();
}

// Fills the ini object only; the caller still has to save it to disk. The struct is not const
// because Home_ShowFlg is changed on the way.
void SaveSettings(TSettingsFields& f, TIniFile& ini)
{
    ini.writeInteger(W, "Left", f.WindowBounds.left());
    ini.writeInteger(W, "Top", f.WindowBounds.top());
    ini.writeInteger(W, "Width", f.WindowBounds.width());
    ini.writeInteger(W, "Height", f.WindowBounds.height());
    ini.writeInteger(W, "Panel1Height", f.Panel1Height);
    ini.writeInteger(LW, "Width", f.LstWidth);
    ini.writeInteger(LW, "Height", f.LstHeight);
    ini.writeInteger(C, "Theme", f.StyleNum);
    ini.writeInteger(C, "MLFilter_Index", f.MLFilterIdx);
    ini.writeString(C, "MLRead_Path", f.MLRead_Path);
    ini.writeString(C, "MLStore_Path", f.MLStore_Path);
    // A parameter that was never set is written as the marker text and reads back as unset.
    for (int row = 0; row < f.Params.count(); ++row)
        ini.writeString(C, f.Params.keyAt(row), f.Params.valueAt(row));
    // Only a font the user chose is written; otherwise the desktop's own
    // Japanese font is taken at every start.
    if (!f.FontName.isEmpty()) ini.writeString(C, "FontName", f.FontName);
    ini.writeInteger(C, "FontSize", f.FontSize);
    // Entry 0 of the colour box saves colour 0 whatever FontColor holds, so the index must be set
    // for a restored colour to be kept.
    ini.writeInteger(C, "FontColor", f.FontColorBoxIndex != 0 ? f.FontColor : 0);
    ini.writeBool(C, "TAB1_Visible", f.Tab1Visible);
    ini.writeBool(C, "TAB3_Visible", f.Tab3Visible);
    ini.writeString(DB, "Server", f.Ldb_Host1);
    // On a first start the store picks its own file; an empty DBPath written
    // now would read as the user's choice next time.
    if (f.DBPathInFile || !f.Ldb_Path1.isEmpty()) ini.writeString(DB, "DBPath", f.Ldb_Path1);
    for (int i = 0; i < 10; ++i) {
        const TGridColumn& c = f.GridColumns[i];
        ini.writeBool(G, QStringLiteral("Visible_%1").arg(i), c.Visible);
        ini.writeInteger(G, QStringLiteral("Columns_%1").arg(i), c.Width);
        ini.writeString(G, QStringLiteral("FieldName_%1").arg(i), c.FieldName);
        ini.writeString(G, QStringLiteral("TitelCaption_%1").arg(i), c.Title);
    }
    // Same entry as the HomePath read at restore, as key names match without regard to case. With
    // the flag off, the path already in the ini stays.
    if (f.Home_ShowFlg) ini.writeString(C, "HomePATH", f.Home_HolderPath);
    ini.writeInteger(SL, "ColumnNum", f.sColumnNum);
    for (int n = 1; n <= f.sColumnWidth.size() && n <= kMaxColumnWidths; ++n)
        ini.writeInteger(SL, QStringLiteral("ColumnW%1").arg(n), f.sColumnWidth[n - 1]);
    ini.writeString(C, "LDPath", f.LData_Path);
    ini.writeString(C, "BUPath", f.Backup_HolderPath);
    ini.writeBool(C, "ChkBx8", f.ChkBx8);
    ini.writeBool(C, "ChkBx9", f.ChkBx9);
    ini.writeInteger(C, "RGroup4", f.RGroup4);
    ini.writeBool(W, "TreeViewSW", f.TreeViewSW);
    ini.writeInteger(W, "TreeViewWidth", f.TreeViewWidth);
    ini.writeInteger(C, "ViewStyleNum", f.vStyleNum);
    ini.writeBool(C, "MSKFlg", f.MSKFlg);
    // Has to stay below the HomePATH line, which tests the flag as it was during the run; set
    // earlier, it would make the path be written every time.
    f.Home_ShowFlg = true;
    ini.writeBool(C, "HomeFlg", true);
    ini.writeInteger(C, "DSelctRGroup1", f.DSelRGIdx);
    ini.writeInteger(C, "DLstFrmFntSize", f.DBLstFrmFontSize);
    ini.writeInteger(CN, "Mail_Tabindx", f.Mail_Tabindx);
    ini.writeInteger(CN, "MailerIndx", f.MailerIndx);
    ini.writeString(CN, "SMTP_Host", f.SMTP_HostStr);
    ini.writeString(CN, "SMTP_Port", f.SMTP_PortStr);
    ini.writeString(CN, "SMTP_User", f.SMTP_UserStr);
    ini.writeInteger(CN, "Mail_Encode", f.Mail_Encode);
    ini.writeString(CN, "ExchangerAccount", f.ExchangerAccountStr);
    ini.writeString(CN, "MyMailAddress", f.My_MailAddressStr);
    ini.writeString(CN, "FromName", f.Msg_FromNameStr);
    ini.writeString(CN, "MyMailSubject", f.My_MailSubjectStr);
    for (int i = 0; i < f.AddressChecked.size(); ++i)
        ini.writeBool(AD, QStringLiteral("ADRS%1").arg(i), f.AddressChecked[i]);
    // Only a code page the user chose is kept; the default follows the desktop.
    if (f.AnsiCodePageInFile) ini.writeInteger(C, "AnsiCodePage", f.AnsiCodePage);
    // Likewise the TNEF cap: written only when the user set one.
    if (f.TnefMaxFiles > 0) ini.writeInteger(C, "TnefMaxFiles", f.TnefMaxFiles);
}

// The address list goes to its file here while its check marks go to the ini in SaveSettings. They
// are matched by position, so save both from the same state of the struct.
void SaveListFiles(const QString& folder, const TSettingsFields& f)
{
    // Each write stands alone: one that fails leaves the others to go ahead.
    SaveListFile(PathJoin(folder, kRnkNameFile), f.RnkNames);
    SaveListFile(PathJoin(folder, kMskListFile), f.MaskList);
    SaveListFile(PathJoin(folder, kMailAddressListFile), f.AddressList);
    SaveWholeFile(PathJoin(folder, kMailBodyFile), f.MailBodyRtf);
}
