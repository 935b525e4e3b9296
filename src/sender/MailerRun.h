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

inline const QString kUnsafeRecipient =
    QStringLiteral("宛先か差出人、件名に「',」などがあるため、Thunderbirdに渡せません（作成画面の項目の区切りになります）");

// ThdrPath trimmed; empty when unset ("Dummy Data" or blank).
QString ThunderbirdPath(const TParameterList& params);
// A first start: ThdrPath unset in the settings file becomes the thunderbird on PATH.
void ApplyThunderbirdPathDefault(TParameterList& params);

// True when value can be handed to Thunderbird's compose request in single
// quotes: it holds no line break and no "'," (which ends a quoted value),
// and does not end in "'".
bool ThunderbirdCanCarry(const QString& value);

// The one compose argument: from='N <A>',to='N <A>',subject='S',format=2,
// message=FILE and, when some attachment file exists,
// ,attachment='URL1,URL2' with the files as file URLs. The body goes in the
// file, where no comma, quote or line break can end it or add a field; a
// name with specials is an RFC 5322 quoted string, so its comma is no second
// recipient. The values must pass ThunderbirdCanCarry.
QString ThunderbirdComposeArgument(const QString& fromName, const QString& fromAddress, const QString& toName,
                                   const QString& toAddress, const QString& subject, const QString& bodyFile,
                                   const QVector<TAttachmentFile>& attachments);

// Microsoft's consumer mail domains, the defaults of the two settings.
inline const QStringList kOutlookMailDomains{QStringLiteral("outlook.jp"), QStringLiteral("outlook.com")};
// Choosing Outlook: asks for a sender address of that service when
// myAddress holds neither domain, and for the account name when it is blank.
void CheckOutlookChoice(const QString& myAddress, const QString& account, const QStringList& domains, Dialogs& dialogs);

// One recipient each; success or failure, the boxes already shown. cause
// gets what the failure box said, for the run log. A stop while Thunderbird
// has the message (Ctrl+Enter sent) counts as handed over: a resume must
// not send it again.
bool SendThroughThunderbird(const TMailerContext& ctx, const QString& fromName, const QString& fromAddress,
                            const QString& toAddress, const QString& toName, const QString& thunderbirdPath,
                            QString* cause = nullptr);
bool SendThroughOutlook(const TMailerContext& ctx, const QString& fromName, const QString& fromAddress,
                        const QString& toAddress, const QString& toName, QString* cause = nullptr);

// The checks and the recipient loop, without the first question and the
// final report: the path, the X11 session, the sender, the rows. A blank
// subject is sent when sendBlankSubject is empty or answers true. preflight
// (when given) sees the job before the first row and may leave rows out;
// false sends nothing.
TRunOutcome RunMailerPasses(const TMailerContext& ctx, const std::function<bool()>& sendBlankSubject = {},
                            const std::function<bool(TSendJob&)>& preflight = {});

// The whole "メーラーから送信" after its button is disabled: the questions,
// the passes with their waits and the report.
TRunOutcome RunMailerSendCommand(const TMailerContext& ctx);
