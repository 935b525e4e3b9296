/*
 * Fills the placeholders of a template for one recipient. When the name brings its own honorific,
 * the one written after the first name placeholder is taken out before the names go in.
 */
#include "sender/Personalise.h"

const QStringList& Honorifics()
{
    static const QStringList list{QStringLiteral("様"),   QStringLiteral("さま"), QStringLiteral("さん"),
                                  QStringLiteral("殿"),   QStringLiteral("どの"), QStringLiteral("君"),
                                  QStringLiteral("くん"), QStringLiteral("ちゃん"), QStringLiteral("先生")};
    return list;
}

namespace {
bool HasHonorific(const QString& s)
{
    // Matches anywhere in the name, not only at its end.
    for (const QString& h : Honorifics())
        if (s.contains(h)) return true;
    return false;
}
} // namespace

QString PersonaliseBody(const QString& templateText, const QString& toName, const QString& toAddress,
                        const QString& fromName, const QString& fromAddress)
{
    QString body = templateText;
    QString name = toName;
    if (name.isEmpty()) {
        name = toAddress;
    } else if (HasHonorific(name)) {
        const int at = body.indexOf(kToNamePlaceholder);  // exact spelling
        if (at >= 0) {
            // The placeholder takes 9 of the 20 characters, so an honorific is looked for in the
            // 11 after it. The list's order decides, not the position, and only one is removed.
            const QString window = body.mid(at, 20);
            for (const QString& h : Honorifics()) {
                const int pos = window.indexOf(h);
                if (pos < 0) continue;
                body.remove(at + pos, h.size());
                break;
            }
        }
    }
    body.replace(kToNamePlaceholder, name, Qt::CaseInsensitive);
    body.replace(kFrmNamePlaceholder, fromName, Qt::CaseInsensitive);
    body.replace(kFrmAddressPlaceholder, fromAddress, Qt::CaseInsensitive);
    return body;
}
