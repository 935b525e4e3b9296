/*
 * Turns typed search criteria into one SQL condition and the named values bound to it, carried
 * together in a TListFilter. BuildSearchFilter appends a term for each criterion that is set, and
 * takes the keyword group ready-made from BodyKeywordCondition. The condition text holds only
 * parameter names, so each ":Name" in it must match a key in params exactly.
 */
#include "store/SearchCondition.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {
// A pattern is bound as a text blob: a varchar parameter takes the width of
// the column it is compared with, and a longer pattern would be cut.
QString LikeValue(const QString& param)
{
    return QStringLiteral("CAST(:") + param + QStringLiteral(" AS BLOB SUB_TYPE TEXT)");
}

void AddTerm(TListFilter& f, const QString& condition, const QVariantMap& params = {})
{
    if (condition.isEmpty()) return;
    if (!f.condition.isEmpty()) f.condition += QStringLiteral(" AND ");
    f.condition += condition;
    // insert replaces the value of an existing key, so two terms must not share a parameter name.
    for (auto it = params.cbegin(); it != params.cend(); ++it) f.params.insert(it.key(), it.value());
}

// A to-date of 2024/05/31 ends up as "< 2024/06/01 00:00", which still takes in 23:59 on the 31st.
QDateTime Midnight(const QDate& d) { return QDateTime(d, QTime(0, 0), Qt::UTC); }
} // namespace

QString LikePattern(const QString& boxText)
{
    QString p = boxText;
    p.replace(QLatin1Char('*'), QLatin1Char('%'));
    p.replace(QLatin1Char('?'), QLatin1Char('_'));
    return p;
}

QString KeywordTerm(const QString& line)
{
    // "foo bar" gives "%foo%bar%": both words must occur, in that order, with anything between
    // them.
    QString t = line;
    t.replace(QLatin1Char(' '), QLatin1Char('%'));
    t.replace(QChar(0x3000), QLatin1Char('%'));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

QStringList KeywordLines(const QString& text)
{
    if (text.isEmpty()) return {};
    // CR LF stands first in the pattern so that the pair counts as one break, not two.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // Only one trailing entry goes: "a\n\n" still yields "a" and an empty line.
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

bool KeywordListHasText(const QStringList& lines)
{
    for (const QString& l : lines)
        if (!l.trimmed().isEmpty()) return true;
    return false;
}

TListFilter BodyKeywordCondition(const QStringList& lines, bool all)
{
    TListFilter f;
    // Without this return an empty list would produce "()", which is not valid SQL.
    if (!KeywordListHasText(lines)) return f;
    // Every line takes part, an empty one too (its term matches every body).
    QString c = QStringLiteral("(");
    for (int i = 0; i < lines.size(); ++i) {
        const QString name = QStringLiteral("Body%1").arg(i);
        if (i > 0) c += all ? QStringLiteral(" and ") : QStringLiteral(" or ");
        c += QStringLiteral("(MAILBODY LIKE ") + LikeValue(name) + QLatin1Char(')');
        f.params.insert(name, KeywordTerm(lines.at(i)));
    }
    // The outer parentheses keep an "or" list together once AddTerm joins it to other terms with
    // AND.
    c += QLatin1Char(')');
    f.condition = c;
    return f;
}

TListFilter BuildSearchFilter(const TSearchCriteria& c)
{
    TListFilter f;
    if (c.fromDate.isValid())
        AddTerm(f, QStringLiteral("MESSAGE_DATE >= :FromDate"), {{QStringLiteral("FromDate"), Midnight(c.fromDate)}});
    // The to-date takes in the whole of its day: a range ending today shows
    // today's mail.
    if (c.toDate.isValid())
        AddTerm(f, QStringLiteral("MESSAGE_DATE < :ToDateNext"),
                {{QStringLiteral("ToDateNext"), Midnight(c.toDate.addDays(1))}});
    if (!c.subject.isEmpty())
        AddTerm(f, QStringLiteral("MESSAGE_SUBJECT LIKE ") + LikeValue(QStringLiteral("Subject")),
                {{QStringLiteral("Subject"), LikePattern(c.subject)}});
    if (!c.sender.isEmpty())
        AddTerm(f, QStringLiteral("SENDER_NAME LIKE ") + LikeValue(QStringLiteral("SenderName")),
                {{QStringLiteral("SenderName"), LikePattern(c.sender)}});
    const TListFilter body = BodyKeywordCondition(c.bodyLines, c.bodyAll);
    // Copied before the body term is added; params, however, go on to hold the Body values too.
    const QString besideBody = f.condition;
    AddTerm(f, body.condition, body.params);
    if (!body.isEmpty()) {
        f.testsBodies = true;
        f.bodyLines = c.bodyLines;
        f.bodyAll = c.bodyAll;
        f.besideBody = besideBody;
    }
    return f;
}

QDate ParseSearchDate(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}/\\d{1,2}/\\d{1,2}$"));
    const QString t = text.trimmed();
    if (!shape.match(t).hasMatch()) return {};
    // 2024/02/30 passes the shape test but comes back invalid here.
    return QDate::fromString(t, QStringLiteral("yyyy/M/d"));
}
