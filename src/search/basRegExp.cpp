#include "search/basRegExp.h"

#include "platform/basError.h"
#include "search/basSearch.h"

#include <optional>

namespace basRegExp {

bool BracketError = false;
bool PatternTooLong = false;

namespace {

// The language counts only the blank as a blank.
QString trimBlanks(const QString &text)
{
    qsizetype a = 0, b = text.size();
    while (a < b && text[a] == u' ')
        ++a;
    while (b > a && text[b - 1] == u' ')
        --b;
    return text.mid(a, b - a);
}

bool blankOnly(const QString &text)
{
    for (QChar c : text)
        if (c != u' ')
            return false;
    return true;
}

const QString kAnyRun = QStringLiteral("([\\s\\S]*)");
const QString kAnyOne = QStringLiteral("([\\s\\S]{1})");
const QString kBoundary = QStringLiteral("\\b");

std::optional<zz::search::PatternMatcher> g_engine;

} // namespace

bool IsComplexSearch(const QString &text)
{
    return basError::trapOr("basRegExp.IsComplexSearch", zz::LogOnly, QString(), false, [&] {
        return text.contains(QLatin1String(" or "), Qt::CaseInsensitive)
            || text.contains(QLatin1String(" and "), Qt::CaseInsensitive) || text.contains(u'?')
            || text.contains(u'*') || text.contains(u'(') || text.contains(u')');
    });
}

QString ConvertToRegExp(const QString &text)
{
    return basError::trap("basRegExp.ConvertToRegExp", zz::LogAndPassOn, QString(), [&] {
        BracketError = false;
        PatternTooLong = false;
        const QString trimmed = trimBlanks(text);
        if (trimmed.size() > 2 && trimmed.startsWith(QLatin1String("@@")))
            return trimmed.mid(2);
        QString t = text;
        while (t.contains(QLatin1String("  ")))
            t.replace(QLatin1String("  "), QLatin1String(" "));
        const QString result = ConvertToRegExp_Pass2(ConvertToRegExp_pass1(t));
        if (result.size() > MaxPatternLength)
            PatternTooLong = true;
        return BracketError || PatternTooLong ? QString() : result;
    });
}

QString ConvertToRegExp_pass1(const QString &text)
{
    return basError::trap("basRegExp.ConvertToRegExp_pass1", zz::LogAndPassOn, QString(), [&]() -> QString {
        if (blankOnly(text))
            return QString();
        const qsizetype open = text.indexOf(u'(');
        const qsizetype close = text.indexOf(u')');
        if (open < 0 && close < 0)
            return text;
        if (open < 0 || close < 0 || close < open) {
            BracketError = true;
            return QString();
        }
        int depth = 1;
        qsizetype pos = open;
        while (depth > 0) {
            const qsizetype nextOpen = text.indexOf(u'(', pos + 1);
            const qsizetype nextClose = text.indexOf(u')', pos + 1);
            if (nextClose < 0) {
                BracketError = true;
                return QString();
            }
            if (nextOpen < 0 || nextClose < nextOpen) {
                --depth;
                pos = nextClose;
            } else {
                ++depth;
                pos = nextOpen;
            }
        }
        const QString inner = text.mid(open + 1, pos - open - 1);
        return text.left(open) + u'(' + ConvertToRegExp_Pass2(inner) + u')'
            + ConvertToRegExp_pass1(text.mid(pos + 1));
    });
}

QString ConvertToRegExp_Pass2(const QString &text)
{
    return basError::trap("basRegExp.ConvertToRegExp_Pass2", zz::LogAndPassOn, QString(), [&]() -> QString {
        if (blankOnly(text))
            return QString();
        const QStringList alternatives = text.split(QLatin1String(" or "), Qt::KeepEmptyParts, Qt::CaseInsensitive);
        if (alternatives.size() >= 2) {
            QString out;
            for (qsizetype i = 0; i < alternatives.size(); ++i) {
                if (i > 0)
                    out += u'|';
                out += u'(' + ConvertToRegExp_Pass2(alternatives[i]) + u')';
            }
            return out;
        }
        const QStringList operands = text.split(QLatin1String(" and "), Qt::KeepEmptyParts, Qt::CaseInsensitive);
        if (operands.size() >= 2) {
            QString r = ConvertToRegExp_Pass2(operands[0]);
            for (qsizetype i = 1; i < operands.size(); ++i) {
                const QString b = ConvertToRegExp_Pass2(operands[i]);
                // Both orders with anything between: each term doubles the
                // pattern, so stop before it outgrows any record text.
                if (2 * (r.size() + b.size()) > MaxPatternLength) {
                    PatternTooLong = true;
                    return QString();
                }
                r = u'(' + r + u')' + kAnyRun + u'(' + b + u')' + u'|' + u'(' + b + u')' + kAnyRun + u'(' + r + u')';
            }
            return r;
        }
        return ConvertSimpleTerm(text);
    });
}

QString ConvertSimpleTerm(const QString &term)
{
    QString t = trimBlanks(term);
    if (t.startsWith(u'*'))
        t.remove(0, 1);
    else
        t.prepend(kBoundary);
    if (t.endsWith(u'*'))
        t.chop(1);
    else
        t.append(kBoundary);
    t.replace(u'*', kAnyRun);
    t.replace(u'?', kAnyOne);
    return t;
}

ConversionError lastConversionError()
{
    if (BracketError)
        return ConversionError::Brackets;
    if (PatternTooLong)
        return ConversionError::TooLong;
    return ConversionError::None;
}

void SearchInit()
{
    basError::trap("basRegExp.SearchInit", zz::LogOnly, QString(), [&] {
        const SearchParameters &p = basSearch::parameters();
        g_engine.emplace(p.Pattern, p.CaseSensitive);
        basSearch::engineChanged();
    });
}

void SearchClose()
{
    basError::trap("basRegExp.SearchClose", zz::LogOnly, QString(), [&] {
        g_engine.reset();
        basSearch::engineChanged();
    });
}

bool engineOpen()
{
    return g_engine.has_value();
}

QString engineError()
{
    if (!g_engine)
        return QStringLiteral("The search is not set up");
    return g_engine->isValid() ? QString() : g_engine->errorString();
}

bool IsMatchFound(QStringView text)
{
    // A pattern the engine refused is reported once, before the run starts
    // (see SearchRun); here it simply finds nothing.
    return g_engine && g_engine->matches(text);
}

} // namespace basRegExp

namespace zz::search {

// Each "and" doubles the alternatives the engine tries on a name that does not
// match, and a raw "@@" pattern can backtrack without end: the engine gives
// up on one name after this many steps (that name is then no hit), so a run
// stays stoppable. Ordinary expressions on long names stay far below it.
static const QString kMatchLimit = QStringLiteral("(*LIMIT_MATCH=200000)");

PatternMatcher::PatternMatcher(const QString &pattern, bool caseSensitive)
    : m_re(kMatchLimit + pattern,
           caseSensitive ? QRegularExpression::NoPatternOption : QRegularExpression::CaseInsensitiveOption)
{
    m_re.optimize();
}

bool PatternMatcher::matches(QStringView text) const
{
    if (!m_re.isValid())
        return false;
    return m_re.match(text).hasMatch();
}

} // namespace zz::search
