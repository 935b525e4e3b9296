#pragma once
// The run log "$MailSendLog.txt": one tab-separated line per recipient (time,
// row, address, result, the server's reply), between a "start" and an "end"
// line of each run. A row is logged right after its send, so after a
// failure, a stop or a crash the log says which rows the server accepted,
// and a resume starts after them.
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

class Dialogs;

inline const QString kSendLogFile = QStringLiteral("$MailSendLog.txt");

// Results a resume reads; a failure's result is its cause.
inline const QString kLogSent = QStringLiteral("送信");
inline const QString kLogSkipped = QStringLiteral("スキップ");
inline const QString kLogLeftOut = QStringLiteral("スキップ（送信前の確認）");
inline const QString kLogUnknown = QStringLiteral("結果不明（届いたか確認してください）");
inline const QString kHandedToMailer = QStringLiteral("メーラーに渡しました");
// Results of the "end" line.
inline const QString kLogRunDone = QStringLiteral("完了");
inline const QString kLogRunStopped = QStringLiteral("中止");
inline const QString kLogRunFailed = QStringLiteral("異常終了");

struct TLogLine {
    enum class Kind { Row, Start, End };
    Kind kind = Kind::Row;
    QDateTime time;
    int row = 0;  // the list row (1-based); 0: the copy to the sender
    QString address;
    bool ok = false;
    QString result;  // kLogSent, kLogSkipped, kLogUnknown, the cause; the run's end for End
    QString reply;
    QString text() const;  // one tab-separated line
};

// Appends one line to the run log (UTF-8, CR LF); false when it cannot.
bool AppendSendLog(const QString& path, const TLogLine& line);

// Where a run that did not finish goes on. Runs are read back from the end
// of the log while they did not finish and each row they name still holds
// the same address in rows (a log of another list offers nothing).
struct TResumePlan {
    int startRow = 0;        // 0: nothing to resume
    int sent = 0;            // messages those runs delivered
    QSet<int> doneRows;      // accepted or of unknown outcome: not sent again
    QList<int> unknownRows;  // sent, but the server never said so: the user checks them
    bool copyDone = false;   // the copy to the sender went (or may have)
    int rowCount = 0;        // startRow past the last row: only the copy is left
    bool available() const { return startRow > 0; }
};
TResumePlan ReadResumePlan(const QString& logPath, const QStringList& rowTexts);

// "N 行目から再開", or "控えの送信を再開" when only the copy is left.
QString ResumeCaption(const TResumePlan& plan);

// Before a run from the first row while the log shows an unfinished one:
// asks whether to send those rows again (default No).
bool ConfirmFreshStart(const TResumePlan& plan, Dialogs& dialogs);
