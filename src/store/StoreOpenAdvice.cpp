#include "store/StoreOpenAdvice.h"

#include "core/EngineLockFolder.h"
#include "store/StoreTarget.h"

#include <QFileInfo>
#include <QStringList>

namespace {
bool Has(const QString& text, const char* part) { return text.contains(QLatin1String(part), Qt::CaseInsensitive); }

QString WhereToSetTheStore(TStoreFront front)
{
    return front == TStoreFront::Window
               ? QStringLiteral("メニュー「設定」→「DBファイル設定」で接続先を確かめてください。")
               : QStringLiteral("--db と --host、または設定ファイルの [MailDB] を確かめてください。");
}
} // namespace

bool IsStoreInUse(const QString& engineText)
{
    return Has(engineText, "\"lock\" operation") || Has(engineText, "already opened with engine instance");
}

QString StoreOpenAdvice(const TConnectionTarget& target, const QString& engineText, TStoreFront front)
{
    const QString lockFolder = EngineLockFolder();
    // The engine's own folder is named in the text when it cannot write its
    // lock files there (the server package keeps /tmp/firebird to its group).
    if (engineText.contains(lockFolder) ||
        (Has(engineText, "operating system directive") && Has(engineText, "/firebird"))) {
        return QStringLiteral("Firebird のロックフォルダー %1 に書き込めません。"
                              "環境変数 FIREBIRD_LOCK を自分だけが書き込めるフォルダーにするか、"
                              "FIREBIRD_LOCK を外して起動し直してください (自分のフォルダーが使われます)。")
            .arg(lockFolder);
    }
    if (IsStoreInUse(engineText)) {
        return QStringLiteral("ほかのプログラム (Quillbox、quillbox-cli、Firebird サーバー) がこのデータベースファイルを"
                              "開いています。そのプログラムを閉じてからやり直してください。");
    }
    if (Has(engineText, "Permission denied")) {
        return QStringLiteral("データベースファイル %1 とそのフォルダーに、このユーザーの読み書きの権限があるか"
                              "確かめてください。")
            .arg(target.path);
    }
    if (Has(engineText, "No such file")) {
        const QString folder = QFileInfo(target.path).absolutePath();
        if (target.embedded && !target.path.trimmed().isEmpty() && !QFileInfo(folder).isDir())
            return QStringLiteral("フォルダー %1 がありません。フォルダーを作るか、別の場所を指定してください。").arg(folder);
        return front == TStoreFront::Window
                   ? QStringLiteral("ファイルがありません。メニュー「設定」→「DBファイル設定」でデータベースファイルを"
                                    "選ぶか、新しいファイル名を入れて作成してください。")
                   : QStringLiteral("ファイルがありません。quillbox-cli init --db PATH で作成するか、"
                                    "--db で別のファイルを指定してください。");
    }
    if (Has(engineText, "not a valid database") || Has(engineText, "File size is less than expected") ||
        Has(engineText, "unsupported on-disk structure") || Has(engineText, "Wrong ODS")) {
        return QStringLiteral("このファイルは使えるデータベースではありません。") + WhereToSetTheStore(front);
    }
    if (!target.embedded && (Has(engineText, "network request") || Has(engineText, "Connection refused") ||
                             engineText.contains(QStringLiteral("応答しませんでした")))) {
        return QStringLiteral("データベースサーバー %1 が動いているか、ホスト名とポートを確かめてください。")
            .arg(target.host);
    }
    if (Has(engineText, "user name and password")) {
        return QStringLiteral("データベースサーバーのユーザー名とパスワードを確かめてください。");
    }
    return WhereToSetTheStore(front);
}

QString StoreOpenFailureText(const TConnectionTarget& target, const QString& engineText, TStoreFront front,
                             bool create)
{
    const QString what = create ? QStringLiteral("データベースを作成できません: ")
                                : QStringLiteral("データベースに接続できません: ");
    // An empty engine text leaves a blank line in the middle, so the advice is the third line
    // either way.
    return QStringList{what + target.connectString(), engineText.trimmed(),
                       StoreOpenAdvice(target, engineText, front)}
        .join(front == TStoreFront::Window ? QStringLiteral("\r\n") : QStringLiteral("\n"));
}
