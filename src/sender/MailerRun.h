#pragma once
// Sending through a desktop mailer: one personalised message per checked row
// handed to Outlook (its automation interface) or to Thunderbird (its
// -compose command line, then Ctrl+Enter in the compose window). The window's
// "メーラーから送信" and quillbox-cli send --mailer run the same code.
#include "sender/SendRun.h"

#include <QStringList>

class Dialogs;
class IKeyStrokes;
class IOutlookAutomation;
class TParameterList;

enum class TMailer { Outlook = 0, Thunderbird = 1 };  // the settings' MailerIndx

// The rows, template, subject, sender and attachments as for direct sending
// (the encoding choice plays no part: the mailer encodes), and the mailer.
struct TMailerJob : TSendJob {
    TMailerJob() = default;
    explicit TMailerJob(const TSendJob& base) : TSendJob(base) {}
    TMailer mailer = TMailer::Thunderbird;
    QString thunderbirdPath;   // ThdrPath as the parameter list holds it
    QString exchangerAccount;  // the Outlook account to send from
};

// What a mailer send needs beside its recipient.
struct TMailerContext {
    const TMailerJob& job;
    Dialogs& dialogs;
    const TSendEvents& events;
    IOutlookAutomation& outlook;
    IKeyStrokes& keys;
};

inline const QString kHandedToMailer = QStringLiteral("メーラーに渡しました");
inline const QString kUnsafeRecipient =
    QStringLiteral("宛先の名前かアドレスに「,」か「'」があるため、Thunderbirdに渡せません（作成画面の項目の区切りになります）");

// ThdrPath trimmed; empty when unset ("Dummy Data" or blank).
QString ThunderbirdPath(const TParameterList& params);
// A first start: ThdrPath unset in the settings file becomes the thunderbird on PATH.
void ApplyThunderbirdPathDefault(TParameterList& params);

// The one compose argument: from=N <A>,to=N <A>,subject=S,body=B and, when
// some attachment file exists, ,attachment='P1,P2'. Values go in as they are.
QString ThunderbirdComposeArgument(const QString& fromName, const QString& fromAddress, const QString& toName,
                                   const QString& toAddress, const QString& subject, const QString& body,
                                   const QVector<TAttachmentFile>& attachments);

// Microsoft's consumer mail domains, the defaults of the two settings.
inline const QStringList kOutlookMailDomains{QStringLiteral("outlook.jp"), QStringLiteral("outlook.com")};
// Choosing Outlook: asks for a sender address of that service when
// myAddress holds neither domain, and for the account name when it is blank.
void CheckOutlookChoice(const QString& myAddress, const QString& account, const QStringList& domains, Dialogs& dialogs);

// One recipient each; success or failure, the boxes already shown. cause
// gets what the failure box said, for the run log.
bool SendThroughThunderbird(const TMailerContext& ctx, const QString& fromName, const QString& fromAddress,
                            const QString& toAddress, const QString& toName, const QString& thunderbirdPath,
                            QString* cause = nullptr);
bool SendThroughOutlook(const TMailerContext& ctx, const QString& fromName, const QString& fromAddress,
                        const QString& toAddress, const QString& toName, QString* cause = nullptr);

// The checks and the recipient loop, without the first question and the
// final report: the path, the X11 session, the sender, the rows. A blank
// subject is sent when sendBlankSubject is empty or answers true.
TRunOutcome RunMailerPasses(const TMailerContext& ctx, const std::function<bool()>& sendBlankSubject = {});

// The whole "メーラーから送信" after its button is disabled: the questions,
// the passes with their waits and the report.
TRunOutcome RunMailerSendCommand(const TMailerContext& ctx);
