#include "store/ServerReach.h"

#include "core/Dialogs.h"
#include "core/IniFile.h"
#include "store/ConnectionHealth.h"

#include <atomic>
#include <memory>
#include <thread>

int ConnectTimeoutSetting(const TIniFile& ini)
{
    const int seconds = ini.readInteger(QStringLiteral("MailDB"), QStringLiteral("ConnectTimeout"), kDefaultConnectTimeout);
    return seconds >= 1 && seconds <= 600 ? seconds : kDefaultConnectTimeout;
}

namespace {
struct TProbe {
    std::atomic<bool> done{false};
    QList<long> codes;  // written before done is set
    QString text;
};

QString SilentText(const TConnectionTarget& target, int seconds)
{
    return QStringLiteral("データベースサーバー %1 が %2 秒以内に応答しませんでした (%3)")
        .arg(target.host)
        .arg(seconds)
        .arg(target.connectString());
}
TServerReachResult Judge(const TConnectionTarget& target, int seconds, const QList<long>& codes, const QString& text)
{
    if (!IsServerSilent(codes)) return {TServerReach::Answered, {}, codes, text};
    // Refused at once (nothing listens, no such host) or silent until the
    // timeout: either way the driver's attach would only wait again.
    const QString engine = text.trimmed();
    if (engine.contains(QLatin1String("network request"), Qt::CaseInsensitive)) return {TServerReach::Silent, engine};
    return {TServerReach::Silent, SilentText(target, seconds) + (engine.isEmpty() ? QString() : u'\n' + engine)};
}
} // namespace

TServerReachResult ReachServer(const TConnectionTarget& target, const TStoreLogin& login, int timeoutSeconds,
                               Dialogs* dialogs)
{
    if (target.embedded) return {TServerReach::Answered, {}};
    if (!dialogs) {
        QString text;
        return Judge(target, timeoutSeconds, ProbeAttach(target, login, timeoutSeconds, &text), text);
    }
    // The probe owns its state together with the caller: a wait the user
    // stops leaves the thread to end at its own timeout.
    auto probe = std::make_shared<TProbe>();
    std::thread([probe, target, login, timeoutSeconds] {
        probe->codes = ProbeAttach(target, login, timeoutSeconds, &probe->text);
        probe->done.store(true, std::memory_order_release);
    }).detach();
    const bool waited = dialogs->waitFor(QStringLiteral("データベースサーバー %1 に接続しています…").arg(target.host),
                                        [probe] { return probe->done.load(std::memory_order_acquire); });
    if (!waited) return {TServerReach::Stopped, QStringLiteral("データベースサーバーへの接続を中止しました (%1)").arg(target.connectString())};
    return Judge(target, timeoutSeconds, probe->codes, probe->text);
}
