/*
 * Reads the lock wait from the settings and words the message for a failed write, where
 * IsLockTimeout decides whether the waiting text goes above the engine's own.
 */
#include "store/StoreWriteLock.h"

#include "core/IniFile.h"

#include <iberror.h>

int LockTimeoutSetting(const TIniFile& ini)
{
    const int seconds = ini.readInteger(QStringLiteral("MailDB"), QStringLiteral("LockTimeout"), kDefaultLockTimeout);
    // A value out of range is replaced by the default, not moved to the nearest limit: 3600 stays,
    // while 0 and 3601 both give 10.
    return seconds >= 1 && seconds <= 3600 ? seconds : kDefaultLockTimeout;
}

bool IsLockTimeout(const TFbError& error)
{
    return error.has(isc_lock_timeout) || error.has(isc_lock_conflict) || error.has(isc_update_conflict) ||
           error.has(isc_deadlock);
}

QString LockWaitText(int lockTimeoutSeconds)
{
    return QStringLiteral("他の利用者が同じメールデータを更新中のため、%1秒待っても書き込めませんでした。"
                          "しばらくしてからやり直してください。")
        .arg(lockTimeoutSeconds);
}

QString WriteErrorText(const TFbError& error, int lockTimeoutSeconds)
{
    const QString engine = error.text.trimmed();
    if (IsLockTimeout(error)) return LockWaitText(lockTimeoutSeconds) + QStringLiteral("\r\n") + engine;
    return engine.isEmpty() ? QStringLiteral("データベースへの書き込みに失敗しました") : engine;
}
