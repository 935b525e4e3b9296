// libFuzzer harness for what the program reads from its working folder: the
// settings file (with the parameter list in it) and every list file. The
// same bytes are read as each of them; what was read is written and read
// again and must come back the same. Crashes, leaks, sanitizer reports and
// hangs are findings too.
#include "core/IniFile.h"
#include "core/ListFile.h"
#include "core/SettingsFields.h"
#include "core/WorkingFolders.h"
#include "sender/AddressListFile.h"

#include <QFile>
#include <QRect>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void Finding(const char* what, const QString& detail)
{
    std::fprintf(stderr, "FINDING: %s: %s\n", what, detail.left(400).toLocal8Bit().constData());
    std::abort();
}

QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) Finding("cannot write", path);
    f.write(bytes);
}

void CheckListFile(const QString& folder, const QByteArray& bytes)
{
    const QString path = PathJoin(folder, QStringLiteral("list.txt"));
    Write(path, bytes);
    QStringList lines;
    if (!LoadListFile(path, &lines)) Finding("list file unreadable", path);
    if (!SaveListFile(path, lines)) Finding("list file not written", path);
    QStringList again;
    if (!LoadListFile(path, &again) || again != lines) Finding("list file reads back differently", lines.join('|'));

    Write(path, bytes);
    QStringList addresses;
    if (LoadAddressListFile(path, &addresses) == TListFileResult::Ok) {
        SaveAddressListFile(path, addresses);
        QStringList back;
        if (LoadAddressListFile(path, &back) != TListFileResult::Ok || back != addresses)
            Finding("address list reads back differently", addresses.join('|'));
    }
}

void CheckSettings(const QString& folder, const QByteArray& bytes)
{
    const QString path = SettingsFilePath(folder);
    Write(path, bytes);
    TIniFile ini(path);
    for (const char* key : {"Theme", "AnsiCodePage", "Reconnect", "ZOOM"}) {
        (void)ini.readInteger(QStringLiteral("Condition"), QString::fromLatin1(key), 0);
        (void)ini.readBool(QStringLiteral("condition"), QString::fromLatin1(key), false);
    }
    TSettingsFields fields;
    RestoreSettings(ini, QRect(0, 0, 1920, 1080), fields);
    // The list files of the folder hold the same bytes.
    for (const QString& name : {kRnkNameFile, kMskListFile, kMailAddressListFile, kMailBodyFile})
        Write(PathJoin(folder, name), bytes);
    RestoreListFiles(folder, ini, fields);

    // Saved and restored again, every value read comes back.
    TIniFile saved;
    SaveSettings(fields, saved);
    TIniFile reread;
    reread.parse(saved.text());
    TSettingsFields back;
    RestoreSettings(reread, QRect(0, 0, 1920, 1080), back);
    for (int row = 0; row < fields.Params.count(); ++row)
        if (back.Params.valueAt(row) != fields.Params.valueAt(row))
            Finding("parameter reads back differently", fields.Params.keyAt(row) + "=" + fields.Params.valueAt(row));
    if (back.MLRead_Path != fields.MLRead_Path || back.Ldb_Host1 != fields.Ldb_Host1 ||
        back.SMTP_HostStr != fields.SMTP_HostStr || back.My_MailSubjectStr != fields.My_MailSubjectStr)
        Finding("setting reads back differently", saved.text());
    for (int i = 0; i < 10; ++i)
        if (back.GridColumns[i].Title != fields.GridColumns[i].Title)
            Finding("column title reads back differently", fields.GridColumns[i].Title);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString folder = Folder().path();
    CheckListFile(folder, bytes);
    CheckSettings(folder, bytes);
    return 0;
}
