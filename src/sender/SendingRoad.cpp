/*
 * Chooses the tab and mailer a first start shows by looking for a runnable Thunderbird, and fills
 * in just the settings that have no key in the ini file.
 */
#include "sender/SendingRoad.h"

#include "sender/MailerRun.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kConnection = QStringLiteral("Connection");
// The page's tabs: 0 "メーラー送信", 1 "ダイレクト送信".
constexpr int kMailerTab = 0;
constexpr int kDirectTab = 1;
} // namespace

bool ThunderbirdInstalled(const TParameterList& params)
{
    const QString path = ThunderbirdPath(params);
    if (path.isEmpty()) return false;
    // A bare name is searched on PATH; a value with a slash, even a relative one, is tested as a
    // file.
    if (!path.contains(QLatin1Char('/'))) return !QStandardPaths::findExecutable(path).isEmpty();
    const QFileInfo program(path);
    return program.isFile() && program.isExecutable();
}

void ApplyFirstSendingRoad(const TIniFile& ini, TSettingsFields& f)
{
    const bool thunderbird = ThunderbirdInstalled(f.Params);
    // The two keys are tested separately, so a file that holds one still gets the other.
    if (!ini.hasKey(kConnection, QStringLiteral("Mail_Tabindx"))) f.Mail_Tabindx = thunderbird ? kMailerTab : kDirectTab;
    if (!ini.hasKey(kConnection, QStringLiteral("MailerIndx"))) f.MailerIndx = int(TMailer::Thunderbird);
}
