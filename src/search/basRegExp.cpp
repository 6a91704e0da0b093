#include "search/basRegExp.h"

#include "platform/basError.h"
#include "search/basSearch.h"

#include <QtCore/QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace basRegExp {

bool BracketError = false;
bool PatternTooLong = false;
bool TermMissing = false;
const QString AnyTextPattern = QStringLiteral("(?=[\\s\\S])");

namespace {

// The operator a term is missing beside ("AND", "OR"); empty for brackets
// around nothing.
QString g_missingBeside;

void termMissing(const QString &beside)
{
    if (!TermMissing)
        g_missingBeside = beside;
    TermMissing = true;
}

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

bool blankOnly(QStringView text)
{
    for (QChar c : text)
        if (c != u' ')
            return false;
    return true;
}

const QString kAnyRun = QStringLiteral("([\\s\\S]*)");
// "?" is one character as a user sees it: a letter with its combining
// marks, an emoji sequence.
const QString kAnyOne = QStringLiteral("(\\X)");
const QString kBoundary = QStringLiteral("\\b");
const QLatin1String kOr(" or ");
const QLatin1String kAnd(" and ");

// "*.*", as typed or with its dot escaped: every name, one without a dot
// too, as every user of it means.
bool everyName(QStringView term)
{
    return term == u"*.*" || term == u"*\\.*";
}

bool isRaw(const QString &text, QString *pattern = nullptr)
{
    const QString trimmed = trimBlanks(text);
    if (trimmed.size() > 2 && trimmed.startsWith(QLatin1String("@@"))) {
        if (pattern)
            *pattern = trimmed.mid(2);
        return true;
    }
    return false;
}

// The engine's pattern symbols. In a term they are the characters
// themselves: "^^", "$5" and ".." are written in names as they are typed.
// Only "*", "?" and the brackets, which the language reads itself, are left
// as they are.
bool isPatternSymbol(QChar c)
{
    return QStringView(u"\\^$.|+[]{}").contains(c);
}

// Every pattern symbol of a text escaped, once, before the text is split
// into terms: what the conversion writes later (its own "\b", groups and
// runs) is then told apart from what the user typed.
QString escapeSymbols(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        if (isPatternSymbol(c))
            out += u'\\';
        out += c;
    }
    return out;
}

QString collapseBlanks(QString t)
{
    while (t.contains(QLatin1String("  ")))
        t.replace(QLatin1String("  "), QLatin1String(" "));
    return t;
}

// Brackets nest no deeper than this: each level is a few groups of the
// pattern, and the engine takes a limited depth of groups.
constexpr int kMostDepth = 48;

// Whether every ")" closes a "(" before it and every "(" is closed.
bool bracketsPair(QStringView text)
{
    qsizetype depth = 0;
    for (QChar c : text) {
        if (c == u'(')
            ++depth;
        else if (c == u')' && --depth < 0)
            return false;
    }
    return depth == 0;
}

// The text split at every operator outside brackets (its brackets pair up),
// as the user reads it: the operators inside a group act inside it.
QList<QStringView> splitOutside(QStringView text, QLatin1String op)
{
    QList<QStringView> pieces;
    qsizetype depth = 0, from = 0, i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && c == u' ' && text.mid(i).startsWith(op, Qt::CaseInsensitive)) {
            pieces << text.mid(from, i - from);
            i += op.size();
            from = i;
            continue;
        }
        ++i;
    }
    pieces << text.mid(from);
    return pieces;
}

// The ")" that closes the "(" at open.
qsizetype closingBracket(QStringView text, qsizetype open)
{
    qsizetype depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text[i] == u'(')
            ++depth;
        else if (text[i] == u')' && --depth == 0)
            return i;
    }
    return -1;
}

// Both orders of r and b, anything between.
QString foldAnd(const QString &r, const QString &b)
{
    return u'(' + r + u')' + kAnyRun + u'(' + b + u')' + u'|' + u'(' + b + u')' + kAnyRun + u'(' + r + u')';
}

QString convertText(QStringView text, int depth);

// A term holding groups: each group is an expression of its own whose terms
// keep their own edges, so no edge is added beside a bracket; the term's
// "*" and "?" outside the groups are its own, and a "*" first or last in the
// term drops that edge as in any term.
QString convertGroupedTerm(QStringView t, int depth)
{
    QString out;
    qsizetype from = 0, to = t.size();
    if (t.startsWith(u'*'))
        ++from;
    else if (!t.startsWith(u'('))
        out += kBoundary;
    bool endEdge = false;
    if (to > from && t[to - 1] == u'*')
        --to;
    else if (!t.endsWith(u')'))
        endEdge = true;
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = t[i];
        if (c == u'(') {
            const qsizetype close = closingBracket(t, i);
            const QStringView inside = t.mid(i + 1, close - i - 1);
            if (blankOnly(inside))
                termMissing(QString());
            if (depth + 1 > kMostDepth) {
                PatternTooLong = true;
                return QString();
            }
            out += u'(' + convertText(inside, depth + 1) + u')';
            if (out.size() > MaxPatternLength) {
                PatternTooLong = true;
                return QString();
            }
            i = close;
        } else if (c == u'*') {
            out += kAnyRun;
        } else if (c == u'?') {
            out += kAnyOne;
        } else {
            out += c;
        }
    }
    if (endEdge)
        out += kBoundary;
    return out;
}

// The or/and pass and the terms, over a text whose brackets pair up.
QString convertText(QStringView text, int depth)
{
    if (blankOnly(text) || PatternTooLong)
        return QString();
    const QList<QStringView> alternatives = splitOutside(text, kOr);
    if (alternatives.size() >= 2) {
        QString out;
        for (qsizetype i = 0; i < alternatives.size(); ++i) {
            // An empty alternative would find every text.
            if (blankOnly(alternatives[i]))
                termMissing(QStringLiteral("OR"));
            if (i > 0)
                out += u'|';
            out += u'(' + convertText(alternatives[i], depth) + u')';
            if (out.size() > MaxPatternLength) {
                PatternTooLong = true;
                return QString();
            }
        }
        return out;
    }
    const QList<QStringView> operands = splitOutside(text, kAnd);
    if (operands.size() >= 2) {
        for (QStringView o : operands)
            if (blankOnly(o))
                termMissing(QStringLiteral("AND"));
        QString r = convertText(operands[0], depth);
        for (qsizetype i = 1; i < operands.size(); ++i) {
            const QString b = convertText(operands[i], depth);
            // Both orders with anything between: each term doubles the
            // pattern, so stop before it outgrows any record text.
            if (2 * (r.size() + b.size()) > MaxPatternLength) {
                PatternTooLong = true;
                return QString();
            }
            r = foldAnd(r, b);
        }
        return r;
    }
    const QString t = trimBlanks(text.toString());
    if (!t.contains(u'('))
        return ConvertSimpleTerm(t);
    // What a term of brackets around nothing, or an operator at its edge,
    // lacks.
    if (const QString op = OperatorWithoutTerm(t); !op.isEmpty())
        termMissing(op);
    else if (std::all_of(t.begin(), t.end(), [](QChar c) { return c == u'(' || c == u')' || c == u' '; }))
        termMissing(QString());
    return convertGroupedTerm(t, depth);
}

// The escaped, collapsed text of an expression, or empty with
// BracketError set.
QString preparedText(const QString &text)
{
    const QString t = collapseBlanks(escapeSymbols(text));
    if (!bracketsPair(t)) {
        BracketError = true;
        return QString();
    }
    return t;
}

std::unique_ptr<zz::search::ExpressionMatcher> g_engine;
bool g_guardTripped = false;
StopPoll g_poll = nullptr;
void *g_pollContext = nullptr;

} // namespace

bool IsRawPattern(const QString &text)
{
    return isRaw(text);
}

bool IsAnyText(const QString &text)
{
    const QString t = trimBlanks(text);
    return everyName(t) || (!t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c == u'*'; }));
}

QString OperatorWithoutTerm(const QString &text)
{
    const QString t = trimBlanks(text);
    for (const char *word : {"or", "and"}) {
        const QString op = QLatin1String(word);
        if (t.startsWith(op + u' ', Qt::CaseInsensitive) || t.endsWith(u' ' + op, Qt::CaseInsensitive))
            return op.toUpper();
    }
    return QString();
}

QString missingTermReason()
{
    return missingTermReason(g_missingBeside);
}

QString missingTermReason(const QString &beside)
{
    if (beside.isEmpty())
        return QStringLiteral("brackets around no term");
    return QStringLiteral("%1 needs a term on each side").arg(beside);
}

bool IsComplexSearch(const QString &text)
{
    return basError::trapOr("basRegExp.IsComplexSearch", zz::LogOnly, QString(), false, [&] {
        return text.contains(kOr, Qt::CaseInsensitive) || text.contains(kAnd, Qt::CaseInsensitive)
            || text.contains(u'?') || text.contains(u'*') || text.contains(u'(') || text.contains(u')');
    });
}

QString ConvertToRegExp(const QString &text)
{
    return basError::trap("basRegExp.ConvertToRegExp", zz::LogAndPassOn, QString(), [&] {
        BracketError = false;
        PatternTooLong = false;
        TermMissing = false;
        g_missingBeside.clear();
        QString raw;
        if (isRaw(text, &raw))
            return raw;
        const QString t = preparedText(text);
        if (BracketError)
            return QString();
        const QString result = convertText(t, 0);
        if (result.size() > MaxPatternLength)
            PatternTooLong = true;
        return BracketError || TermMissing || PatternTooLong ? QString() : result;
    });
}

QString ConvertToRegExp_Pass2(const QString &text)
{
    return basError::trap("basRegExp.ConvertToRegExp_Pass2", zz::LogAndPassOn, QString(), [&]() -> QString {
        if (!bracketsPair(text)) {
            BracketError = true;
            return QString();
        }
        return convertText(text, 0);
    });
}

QString ConvertSimpleTerm(const QString &term)
{
    QString t = trimBlanks(term);
    const auto only = [&t](QStringView chars) {
        return !t.isEmpty() && std::all_of(t.begin(), t.end(), [&](QChar c) { return chars.contains(c); });
    };
    // An operator word at a term's edge was typed where a term belongs
    // ("a or", "a or or b"), as are brackets around nothing ("(())").
    if (t.compare(u"or", Qt::CaseInsensitive) == 0 || t.compare(u"and", Qt::CaseInsensitive) == 0)
        termMissing(t.toUpper());
    else if (const QString op = OperatorWithoutTerm(t); !op.isEmpty())
        termMissing(op);
    else if (only(u"() "))
        termMissing(QString());
    // Stars alone stand at both ends of their term and drop both
    // boundaries: any text that is not empty, also one without a word in
    // it (a name of quotes). Its character is looked at, not taken, so
    // that "x and *" finds x.
    if (only(u"*") || everyName(t))
        return AnyTextPattern;
    if (t.startsWith(u'*'))
        t.remove(0, 1);
    else
        t.prepend(kBoundary);
    if (t.endsWith(u'*'))
        t.chop(1);
    else
        t.append(kBoundary);
    // A group converted before is converted again as a term: its "any
    // text" keeps its "?".
    QStringList pieces = t.split(AnyTextPattern);
    for (QString &piece : pieces) {
        piece.replace(u'*', kAnyRun);
        piece.replace(u'?', kAnyOne);
    }
    return pieces.join(AnyTextPattern);
}

ConversionError lastConversionError()
{
    if (BracketError)
        return ConversionError::Brackets;
    if (TermMissing)
        return ConversionError::MissingTerm;
    if (PatternTooLong)
        return ConversionError::TooLong;
    return ConversionError::None;
}

ExpressionParts SplitExpression(const QString &text)
{
    ExpressionParts parts;
    if (isRaw(text))
        return parts;
    const bool bracketError = BracketError, tooLong = PatternTooLong, missing = TermMissing;
    const QString beside = g_missingBeside;
    BracketError = PatternTooLong = TermMissing = false;
    const QString t = preparedText(text);
    if (!BracketError && !blankOnly(t)) {
        for (QStringView alternative : splitOutside(t, kOr)) {
            QStringList operands;
            for (QStringView operand : splitOutside(alternative, kAnd))
                operands << convertText(operand, 0);
            parts.alternatives << operands;
        }
    }
    if (BracketError || PatternTooLong)
        parts.alternatives.clear();
    BracketError = bracketError;
    PatternTooLong = tooLong;
    TermMissing = missing;
    g_missingBeside = beside;
    return parts;
}

QString FoldParts(const ExpressionParts &parts)
{
    auto fold = [](const QStringList &operands) {
        QString r = operands.value(0);
        for (qsizetype i = 1; i < operands.size() && r.size() <= MaxPatternLength; ++i)
            r = foldAnd(r, operands[i]);
        return r;
    };
    if (parts.alternatives.size() == 1)
        return fold(parts.alternatives.front());
    QString out;
    for (qsizetype i = 0; i < parts.alternatives.size() && out.size() <= MaxPatternLength; ++i) {
        if (i > 0)
            out += u'|';
        out += u'(' + fold(parts.alternatives[i]) + u')';
    }
    return out.size() > MaxPatternLength ? QString() : out;
}

namespace {

// Engines of more parts than this are freed on another thread: thousands of
// compiled patterns take the better part of a second to free.
constexpr int32_t kFreeAsideParts = 64;

void dropEngine()
{
    if (!g_engine)
        return;
    if (g_engine->partCount() <= kFreeAsideParts) {
        g_engine.reset();
        return;
    }
    std::shared_ptr<zz::search::ExpressionMatcher> engine(std::move(g_engine));
    QThreadPool::globalInstance()->start([engine]() mutable { engine.reset(); });
}

} // namespace

bool SearchInit(const BuildProgress &built)
{
    return basError::trapOr("basRegExp.SearchInit", zz::LogOnly, QString(), true, [&] {
        const SearchParameters &p = basSearch::parameters();
        g_guardTripped = false;
        dropEngine();
        basSearch::engineChanged();
        g_engine = std::make_unique<zz::search::ExpressionMatcher>(
            p.Complex ? basSearch::expressionParts() : ExpressionParts(), p.Pattern, p.CaseSensitive,
            [&](int32_t done, int32_t total) {
                if (built)
                    built(done, total);
                return pollStop();
            },
            p.RawPattern ? zz::search::Boundaries::Engine : zz::search::Boundaries::Terms);
        if (g_engine->stopped()) {
            dropEngine();
            return false;
        }
        basSearch::engineChanged();
        return true;
    });
}

void SearchClose()
{
    basError::trap("basRegExp.SearchClose", zz::LogOnly, QString(), [&] {
        dropEngine();
        basSearch::engineChanged();
    });
}

bool engineOpen()
{
    return g_engine != nullptr;
}

QString engineError()
{
    if (!g_engine)
        return QStringLiteral("The search is not set up");
    return g_engine->isValid() ? QString() : g_engine->errorString();
}

bool engineTooLarge()
{
    return g_engine && g_engine->outgrown();
}

bool IsMatchFound(QStringView text)
{
    // A pattern the engine refused is reported once, before the run starts
    // (see SearchRun); here it simply finds nothing.
    if (!g_engine)
        return false;
    const zz::search::Answer a = g_engine->test(text);
    if (a == zz::search::Answer::TooComplex)
        g_guardTripped = true;
    return a == zz::search::Answer::Yes;
}

bool guardTripped()
{
    return g_guardTripped;
}

void setStopPoll(StopPoll poll, void *context)
{
    g_poll = poll;
    g_pollContext = context;
}

bool pollStop()
{
    return g_poll && g_poll(g_pollContext);
}

} // namespace basRegExp

namespace zz::search {

// The engine gives up on one text after this many steps rather than
// backtrack without end (a raw "@@" pattern can, and so can an "and" of
// many terms through the folded pattern). A test that gives up is no silent
// miss: the run reports the search text as too complex.
static const QString kMatchLimit = QStringLiteral("(*LIMIT_MATCH=1000000)");

namespace {

// Word rules for every script. The engine's Unicode rules make a letter or
// digit of any script, and "_", a word character, for "\b" and "\w" alike;
// they would also widen "\d", "\s" and the POSIX classes of digits, blanks,
// controls and punctuation, which therefore are written out here as the
// ASCII sets they always meant. Letter case is folded the same either way.

struct Range
{
    char32_t lo, hi;
};
using Ranges = std::vector<Range>;

const Ranges kDigits = {{U'0', U'9'}};
const Ranges kSpaces = {{0x09, 0x0D}, {0x20, 0x20}};
const Ranges kBlanks = {{0x09, 0x09}, {0x20, 0x20}};
const Ranges kControls = {{0x00, 0x1F}, {0x7F, 0x7F}};
const Ranges kPunctuation = {{0x21, 0x2F}, {0x3A, 0x40}, {0x5B, 0x60}, {0x7B, 0x7E}};
const Ranges kGraphic = {{0x21, 0x7E}};
const Ranges kPrintable = {{0x20, 0x7E}};

Ranges complement(const Ranges &in)
{
    Ranges out;
    char32_t from = 0;
    for (const Range &r : in) {
        if (r.lo > from)
            out.push_back({from, r.lo - 1});
        from = r.hi + 1;
    }
    if (from <= 0x10FFFF)
        out.push_back({from, 0x10FFFF});
    return out;
}

// The ranges as a class body, every end written as a number so that no
// character of it means anything to the class.
QString classBody(const Ranges &ranges)
{
    QString out;
    for (const Range &r : ranges) {
        out += QStringLiteral("\\x{%1}").arg(uint32_t(r.lo), 0, 16);
        if (r.hi != r.lo)
            out += QStringLiteral("-\\x{%1}").arg(uint32_t(r.hi), 0, 16);
    }
    return out;
}

// The ASCII set of "\d", "\D", "\s" or "\S".
Ranges escapeSet(QChar e)
{
    const Ranges &base = e.toLower() == u'd' ? kDigits : kSpaces;
    return e.isUpper() ? complement(base) : base;
}

// The ASCII set of a POSIX class the Unicode rules would widen beyond
// words; false for the word classes (letters, digits of letters, "word"),
// which grow with the word rules, and for names the rules leave alone.
bool posixSet(QStringView name, Ranges &out)
{
    const bool negated = name.startsWith(u'^');
    const QStringView bare = negated ? name.mid(1) : name;
    const struct
    {
        const char16_t *name;
        const Ranges *set;
    } table[] = {{u"digit", &kDigits},   {u"space", &kSpaces},        {u"blank", &kBlanks},
                 {u"cntrl", &kControls}, {u"punct", &kPunctuation}, {u"graph", &kGraphic},
                 {u"print", &kPrintable}};
    for (const auto &t : table)
        if (bare == QStringView(t.name)) {
            out = negated ? complement(*t.set) : *t.set;
            return true;
        }
    return false;
}

char32_t codePointAt(const QString &text, qsizetype i, qsizetype &length)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        length = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    length = 1;
    return c.unicode();
}

bool isMeta(QChar c)
{
    return QStringView(u"\\^$.[|()?*+{").contains(c);
}

// "\\" and an ASCII character that is no letter, digit or blank: that
// character taken as itself.
bool isSymbolEscape(QChar c)
{
    return c.unicode() < 0x80 && c.unicode() > 0x20 && !c.isLetterOrNumber() && c != u'_';
}

bool isMark(char32_t c)
{
    return QChar::isMark(c);
}

bool isWordOrMark(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'_';
}

bool isWordCharacter(char32_t c)
{
    return QChar::isLetterOrNumber(c) || c == U'_';
}

// The scripts written without blanks between their words, as a class body
// of the engine's script properties (which take in the characters these
// scripts share, such as the prolonged sound mark of kana).
const QString kNoSpaceScripts =
    QStringLiteral("\\p{Han}\\p{Hiragana}\\p{Katakana}\\p{Thai}\\p{Lao}\\p{Khmer}\\p{Myanmar}");

// A letter or digit of such a script, asked of the engine itself so that the
// pattern's test of the text and this test of the term agree.
bool isNoSpaceLetter(char32_t c)
{
    static const QRegularExpression letter(QStringLiteral("^(?!\\p{M})[") + kNoSpaceScripts + QStringLiteral("]$"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    return isWordCharacter(c) && letter.match(QString::fromUcs4(&c, 1)).hasMatch();
}

// The word boundaries of a raw pattern (and of an expression too large for
// the engine with the boundaries below): the engine's own, except that the
// engine counts no combining mark as a word character, though in many
// scripts a word ends in one (a vowel sign). After a literal mark, and after
// any other literal non-ASCII word character, the word ends where no word
// character or mark follows; before a literal mark it begins where none
// precedes.
QString engineBoundary(bool afterLiteral, char32_t before, bool beforeLiteral, char32_t after)
{
    if (afterLiteral && before >= 0x80 && isWordOrMark(before))
        return QStringLiteral("(?![\\w\\p{M}])");
    if (beforeLiteral && isMark(after))
        return QStringLiteral("(?<![\\w\\p{M}])");
    return QStringLiteral("\\b");
}

bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// What continues a character as a user sees it (a mark, a joiner, a skin
// tone): no term ends before it. A variation selector alone only picks how
// its emoji is drawn and may follow.
const QString kNoCharacterEnd =
    QStringLiteral("(?![\\x{FE0E}\\x{FE0F}]?+[\\p{M}\\p{Gr_Ext}\\p{EMod}\\x{200D}])");

// Where a character that continues the one before it (a mark, a joiner, a
// skin tone) typed first in a term may stand: not after a letter, a mark,
// an emoji or a joiner, whose character it would be part of.
const QString kNoCharacterStart =
    QStringLiteral("(?<![\\w\\p{M}\\p{ExtPict}\\p{EMod}\\x{200D}])");

bool continuesCharacter(char32_t c)
{
    return isMark(c) || c == 0x200C || c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}

// One character as a user sees it, for "?": a letter with its marks, an
// emoji with its modifiers and the emoji joined to it, a flag. The engine's
// own cluster takes two emoji in a row as one, so an emoji's sequence is
// spelt out; the rest is the engine's. It begins where a character does
// (at the start, after a control, or where nothing continues the character
// before), not at a mark.
const QString kCluster = QStringLiteral(
    "(?>\\p{ExtPict}(?:[\\p{M}\\p{Gr_Ext}\\p{EMod}\\x{200D}]|(?<=\\x{200D})\\p{ExtPict})*+|\\X)");
const QString kClusterStart =
    QStringLiteral("(?:(?<![^\\p{Cc}])|(?![\\p{M}\\p{Gr_Ext}\\p{EMod}\\x{200D}]))");

// Where flags (pairs of regional indicators) meet, an even run of indicators
// lies before: a term neither starts nor ends inside a pair. The engine
// measures lookbehinds of fixed lengths only: runs of up to eight flags.
QString flagEdge()
{
    QString odd;
    for (int n = 1; n <= 15; n += 2)
        odd += (odd.isEmpty() ? QString() : QStringLiteral("|"))
            + QStringLiteral("(?<!\\p{RI})\\p{RI}{%1}").arg(n);
    return QStringLiteral("(?<!") + odd + u')';
}

// The boundaries the conversion writes at a term's edges, as a user means a
// whole word. A mark belongs to the letter before it, so no word ends before
// a mark or begins after one; an edge that is no word character ("€", a
// quote) needs no boundary, but an emoji sequence (joined by zero-width
// joiners, a flag, a skin tone) is taken whole. A letter of a script written
// without blanks needs no boundary beside another such letter and has one
// beside a letter or digit of any other script (as Unicode's word rules
// have it); "_" joins words of every script. `base`: the last literal
// character before the boundary that is no mark (0 when the literals there
// are marks alone, read as a word's).
QString termBoundary(bool afterLiteral, char32_t base, bool beforeLiteral, char32_t after)
{
    if (afterLiteral) {
        if (base != 0 && isRegionalIndicator(base))
            return kNoCharacterEnd + flagEdge();
        if (base != 0 && !isWordCharacter(base))
            return kNoCharacterEnd;
        if (base != 0 && isNoSpaceLetter(base))
            return QStringLiteral("(?![\\p{M}\\p{Gr_Ext}\\p{EMod}\\x{200D}_])");
        if (base != 0 && base != U'_')
            return QStringLiteral("(?![\\p{M}\\p{Gr_Ext}\\p{EMod}\\x{200D}]|(?![") + kNoSpaceScripts
                + QStringLiteral("])\\w)");
        return QStringLiteral("(?![\\w\\p{M}\\p{Gr_Ext}\\p{EMod}\\x{200D}])");
    }
    if (beforeLiteral) {
        if (isRegionalIndicator(after))
            return flagEdge();
        if (continuesCharacter(after))
            return kNoCharacterStart;
        if (!isWordOrMark(after))
            return QStringLiteral("(?<!\\x{200D})");
        if (isNoSpaceLetter(after))
            return QStringLiteral("(?<!_)");
        if (!isMark(after) && after != U'_')
            return QStringLiteral("(?<!(?![") + kNoSpaceScripts + QStringLiteral("])[\\w\\p{M}])");
        return QStringLiteral("(?<![\\w\\p{M}])");
    }
    // Beside a wildcard or a bracket the character is the text's: no
    // boundary lies between two word characters (a mark counted as one),
    // unless one is a letter of a script written without blanks and the
    // other is no "_".
    return QStringLiteral("(?:(?<![\\w\\p{M}])|(?![\\w\\p{M}])|(?<=[") + kNoSpaceScripts
        + QStringLiteral("])(?=(?!_)\\w)|(?<!_)(?=(?!\\p{M})[") + kNoSpaceScripts + QStringLiteral("]))");
}

// Copies the escape at `i` (a backslash) into `out`, writing "\d", "\D",
// "\s" and "\S" as their ASCII sets (a class body inside a class, else a
// class). Returns the index after it.
qsizetype copyEscape(const QString &p, qsizetype i, bool inClass, QString &out)
{
    const qsizetype n = p.size();
    if (i + 1 >= n) {
        out += p[i];
        return n;
    }
    const QChar e = p[i + 1];
    if (e == u'Q') {
        const qsizetype end = p.indexOf(QLatin1String("\\E"), i + 2);
        const qsizetype stop = end < 0 ? n : end + 2;
        out += QStringView(p).mid(i, stop - i);
        return stop;
    }
    if (e == u'd' || e == u'D' || e == u's' || e == u'S') {
        const QString body = classBody(escapeSet(e));
        out += inClass ? body : u'[' + body + u']';
        return i + 2;
    }
    qsizetype length = 1;
    codePointAt(p, i + 1, length);
    // "\c" takes the character after it as its own.
    if (e == u'c' && i + 2 < n)
        ++length;
    out += QStringView(p).mid(i, 1 + length);
    return i + 1 + length;
}

// Copies the class that starts at `i` ("["); -1 when it never ends.
qsizetype copyClass(const QString &p, qsizetype i, QString &out)
{
    const qsizetype n = p.size();
    qsizetype j = i + 1;
    out += u'[';
    if (j < n && p[j] == u'^')
        out += p[j++];
    // A "]" first in the class is one of its characters.
    if (j < n && p[j] == u']')
        out += p[j++];
    // The engine reads "[:", "[." and "[=" ending in ":]", ".]" or "=]" as a
    // POSIX item, unless a "[" with the same terminator or a "]" comes
    // first: a class written out from one that the engine read otherwise
    // ("[:[:digit:]:]", a class of ":" and digits) must not become one, so
    // its first character and every "[" taken as itself are escaped.
    else if (j < n && j == i + 1 && (p[j] == u':' || p[j] == u'.' || p[j] == u'='))
        out += u'\\' + QString(p[j++]);
    while (j < n) {
        const QChar c = p[j];
        if (c == u']') {
            out += c;
            return j + 1;
        }
        if (c == u'\\') {
            j = copyEscape(p, j, true, out);
            continue;
        }
        if (c == u'[' && j + 1 < n && (p[j + 1] == u':' || p[j + 1] == u'.' || p[j + 1] == u'=')) {
            // A POSIX item runs to its terminator and "]", holding no "]"
            // and no "[" with the terminator (as the engine reads it).
            const QChar terminator = p[j + 1];
            qsizetype k = j + 2;
            qsizetype end = -1;
            for (; k + 1 < n; ++k) {
                if (p[k] == u'\\' && (p[k + 1] == u']' || p[k + 1] == u'\\'))
                    ++k;
                else if ((p[k] == u'[' && p[k + 1] == terminator) || p[k] == u']')
                    break;
                else if (p[k] == terminator && p[k + 1] == u']') {
                    end = k;
                    break;
                }
            }
            if (end >= 0) {
                Ranges set;
                if (terminator == u':' && posixSet(QStringView(p).mid(j + 2, end - j - 2), set))
                    out += classBody(set);
                else
                    out += QStringView(p).mid(j, end + 2 - j);
                j = end + 2;
                continue;
            }
            out += QStringLiteral("\\[");
            ++j;
            continue;
        }
        out += c;
        ++j;
    }
    return -1;
}

} // namespace

QString unicodeWordPattern(const QString &p, bool &unicode, Boundaries boundaries)
{
    unicode = false;
    QString out;
    out.reserve(p.size() + 16);
    const qsizetype n = p.size();
    // The literal character just copied, if the last thing copied was one,
    // and the last one of that run of literals that is no mark.
    bool afterLiteral = false;
    char32_t before = 0;
    char32_t base = 0;
    // The last thing copied was a word boundary, which took care of the
    // literal after it.
    bool afterBoundary = false;
    const bool terms = boundaries == Boundaries::Terms;
    // Whether a literal character follows the "\b" at j (no quantifier
    // leaving it out), and which.
    const auto literalAfter = [&](qsizetype j, char32_t &after) {
        after = 0;
        if (j + 3 < n && p[j + 2] == u'\\' && isSymbolEscape(p[j + 3])) {
            after = p[j + 3].unicode();
            return j + 4 >= n || !QStringView(u"?*+{").contains(p[j + 4]);
        }
        if (j + 2 < n && !isMeta(p[j + 2])) {
            qsizetype length = 1;
            after = codePointAt(p, j + 2, length);
            const qsizetype next = j + 2 + length;
            return next >= n || !QStringView(u"?*+{").contains(p[next]);
        }
        return false;
    };
    // A term's boundary after its last literal, where it holds wherever the
    // boundary beside a bracket does: the end of the "\b" (else -1). A group
    // converted again as a term has one such boundary inside its brackets
    // and one outside, at the same place; the outer one then says nothing
    // more, and leaving it out lets the engine look for the term's letters
    // first.
    qsizetype endHolds = -1;
    // The brackets whose group holds alternatives of its own: a boundary
    // inside at one alternative's edge says nothing of the others.
    std::vector<bool> alternatives(size_t(n), false);
    {
        std::vector<qsizetype> open;
        for (qsizetype j = 0; j < n; ++j) {
            const QChar d = p[j];
            if (d == u'\\') {
                ++j;
            } else if (d == u'[') {
                qsizetype k = j + 1;
                if (k < n && p[k] == u'^')
                    ++k;
                if (k < n && p[k] == u']')
                    ++k;
                while (k < n && p[k] != u']')
                    k += p[k] == u'\\' ? 2 : 1;
                j = k;
            } else if (d == u'(') {
                open.push_back(j);
            } else if (d == u'|' && !open.empty()) {
                alternatives[size_t(open.back())] = true;
            } else if (d == u')' && !open.empty()) {
                alternatives[size_t(j)] = alternatives[size_t(open.back())];
                open.pop_back();
            }
        }
    }
    qsizetype i = 0;
    while (i < n) {
        const QChar c = p[i];
        // With the boundaries of terms a literal character is matched
        // whole, as a user sees it: no mark, joiner or skin tone of the
        // name continues it where the literals end (before "?" or "*"), and
        // one typed first does not continue the character before it.
        if (terms && !(c == u'\\' && i + 1 < n && p[i + 1] == u'b')) {
            const bool symbol = c == u'\\' && i + 1 < n && isSymbolEscape(p[i + 1]);
            const bool literal = symbol || !isMeta(c);
            if (afterLiteral && !literal && !QStringView(u"?*+{").contains(c))
                out += kNoCharacterEnd;
            qsizetype length = 1;
            if (literal && !afterLiteral && !afterBoundary
                && continuesCharacter(symbol ? c.unicode() : codePointAt(p, i, length)))
                out += kNoCharacterStart;
        }
        afterBoundary = false;
        if (c == u'\\' && i + 1 < n && p[i + 1] == u'b') {
            // The literal character right after, unless a quantifier may
            // leave it out.
            char32_t after = 0;
            const bool beforeLiteral = literalAfter(i, after);
            if (terms && !afterLiteral && !beforeLiteral) {
                // Beside brackets only: said already by a term's boundary
                // at the same place inside them?
                qsizetype k = i + 2;
                while (k + 1 < n && p[k] == u'(' && p[k + 1] != u'?' && p[k + 1] != u'*' && !alternatives[size_t(k)])
                    ++k;
                char32_t inner = 0;
                const bool startHolds =
                    k + 1 < n && p[k] == u'\\' && p[k + 1] == u'b' && k > i + 2 && literalAfter(k, inner);
                bool endHoldsHere = endHolds >= 0 && endHolds <= i;
                for (qsizetype k = endHolds; endHoldsHere && k < i; ++k)
                    endHoldsHere = p[k] == u')' && !alternatives[size_t(k)];
                if (!startHolds && !endHoldsHere)
                    out += termBoundary(false, 0, false, 0);
            } else if (terms) {
                out += termBoundary(afterLiteral, base, beforeLiteral, after);
                // See termBoundary: where the boundary beside a bracket
                // follows from this one.
                const bool nonWord = base != 0 && !isWordCharacter(base);
                if (afterLiteral
                    && !(nonWord && isMark(before)) && !(base != 0 && isNoSpaceLetter(base) && before != base))
                    endHolds = i + 2;
            } else if (boundaries == Boundaries::Engine)
                out += engineBoundary(afterLiteral, before, beforeLiteral, after);
            afterLiteral = false;
            afterBoundary = true;
            base = 0;
            i += 2;
            continue;
        }
        const char32_t runBase = afterLiteral ? base : 0;
        afterLiteral = false;
        base = 0;
        if (c == u'\\') {
            // A symbol escaped is that character, a literal like a letter.
            if (i + 1 < n && isSymbolEscape(p[i + 1])) {
                before = p[i + 1].unicode();
                base = before;
                afterLiteral = true;
            }
            if (i + 1 < n && p[i + 1] == u'X') {
                if (terms)
                    out += kClusterStart;
                out += kCluster;
                i += 2;
                continue;
            }
            i = copyEscape(p, i, false, out);
            continue;
        }
        if (c == u'[') {
            // What the conversion writes for "any character" means that
            // under either rules.
            if (QStringView(p).mid(i).startsWith(u"[\\s\\S]")) {
                out += QStringView(p).mid(i, 6);
                i += 6;
                continue;
            }
            i = copyClass(p, i, out);
            if (i < 0)
                return p; // the engine reports the open class
            continue;
        }
        if (c == u'(' && i + 1 < n && (p[i + 1] == u'?' || p[i + 1] == u'*')) {
            const qsizetype close = p.indexOf(u')', i);
            if (close < 0)
                return p;
            const QStringView inside = QStringView(p).mid(i + 2, close - i - 2);
            if (p[i + 1] == u'*') {
                // A pattern that asks for Unicode properties itself gets
                // all of them.
                if (inside == u"UCP")
                    return p;
                // A verb or setting ("(*UTF)") is no literal.
                out += QStringView(p).mid(i, close + 1 - i);
                i = close + 1;
                continue;
            } else if (inside.startsWith(u'#')) {
                out += QStringView(p).mid(i, close + 1 - i);
                i = close + 1;
                continue;
            } else {
                // Options: with "x" blanks and "#" comments are no pattern,
                // and a comment may hide a bracket from this scan; such a
                // pattern keeps the ASCII rules.
                qsizetype k = i + 2;
                while (k < n && (p[k].isLetter() || p[k] == u'^' || p[k] == u'-'))
                    ++k;
                if (k < n && (p[k] == u')' || p[k] == u':')
                    && QStringView(p).mid(i + 2, k - i - 2).contains(u'x'))
                    return p;
                // A lookaround's or group's opening is no literal.
                qsizetype opening = 0;
                for (const char16_t *open : {u"(?<=", u"(?<!", u"(?=", u"(?!", u"(?:", u"(?>"})
                    if (QStringView(p).mid(i).startsWith(QStringView(open))) {
                        opening = QStringView(open).size();
                        break;
                    }
                if (opening > 0) {
                    out += QStringView(p).mid(i, opening);
                    i += opening;
                    continue;
                }
            }
        }
        if (isMeta(c)) {
            out += c;
            ++i;
            continue;
        }
        qsizetype length = 1;
        before = codePointAt(p, i, length);
        base = isMark(before) ? runBase : before;
        afterLiteral = true;
        out += QStringView(p).mid(i, length);
        i += length;
    }
    if (terms && afterLiteral)
        out += kNoCharacterEnd;
    unicode = true;
    return out;
}

PatternMatcher::PatternMatcher(const QString &pattern, bool caseSensitive, bool lazy, Boundaries boundaries)
{
    // Nothing reads a group's text, and an engine that keeps thousands of
    // groups per text spends seconds on each: no group captures.
    QRegularExpression::PatternOptions options = QRegularExpression::DontCaptureOption;
    if (!caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    if (lazy)
        options |= QRegularExpression::InvertedGreedinessOption;
    bool unicode = false;
    const QString compiled = unicodeWordPattern(pattern, unicode, boundaries);
    if (unicode)
        options |= QRegularExpression::UseUnicodePropertiesOption;
    m_re = QRegularExpression(kMatchLimit + compiled, options);
    m_re.optimize();
}

bool PatternMatcher::outgrown() const
{
    // The engine's own words for a compiled form beyond its size, and for
    // more lookbehinds than it measures.
    const QString e = m_re.errorString();
    return !m_re.isValid()
        && (e.contains(QLatin1String("too large"), Qt::CaseInsensitive)
            || e.contains(QLatin1String("lookbehind is too complicated"), Qt::CaseInsensitive));
}

Answer PatternMatcher::test(QStringView text) const
{
    if (!m_re.isValid())
        return Answer::No;
    const QRegularExpressionMatch m = m_re.match(text);
    if (m.hasMatch())
        return Answer::Yes;
    // A match that is not valid on a valid pattern is the engine giving up.
    return m.isValid() ? Answer::No : Answer::TooComplex;
}

bool PatternMatcher::find(QStringView text, qsizetype offset, qsizetype &start, qsizetype &end) const
{
    start = end = -1;
    if (!m_re.isValid())
        return true;
    const QRegularExpressionMatch m = m_re.match(text, offset);
    if (m.hasMatch()) {
        start = m.capturedStart(0);
        end = m.capturedEnd(0);
        return true;
    }
    return m.isValid();
}

bool endsEarliestWhenLazy(const QString &operand)
{
    // What the conversion writes; "any text" (a lookahead) tests a place.
    static const QString tokens[] = {QStringLiteral("([\\s\\S]*)"), QStringLiteral("(\\X)"), QStringLiteral("\\b"),
                                     basRegExp::AnyTextPattern};
    static const QString structural = QStringLiteral("\\|?*+[]{}");
    static const QString quantifiers = QStringLiteral("?*+{");
    const qsizetype n = operand.size();
    const auto quantified = [&](qsizetype at) { return at < n && quantifiers.contains(operand[at]); };
    qsizetype i = 0;
    while (i < n) {
        bool token = false;
        for (const QString &t : tokens)
            if (QStringView(operand).mid(i).startsWith(t)) {
                i += t.size();
                token = true;
                break;
            }
        if (token)
            continue;
        const QChar c = operand[i];
        // One character, as a group converted again as a term writes it
        // before its run ("([\s\S]([\s\S]*))").
        if (QStringView(operand).mid(i).startsWith(u"[\\s\\S]") && !quantified(i + 6)) {
            i += 6;
            continue;
        }
        // A pattern symbol taken as itself.
        if (c == u'\\' && i + 1 < n && operand[i + 1].unicode() < 0x80 && !operand[i + 1].isLetterOrNumber()) {
            i += 2;
            continue;
        }
        // A group of one way only; a lookaround or other group of its own is
        // none of what the conversion writes.
        if (c == u'(') {
            if (i + 1 < n && (operand[i + 1] == u'?' || operand[i + 1] == u'*'))
                return false;
            ++i;
            continue;
        }
        if (c == u')') {
            if (quantified(i + 1))
                return false;
            ++i;
            continue;
        }
        // Letters and the like match themselves.
        if (structural.contains(c))
            return false;
        ++i;
    }
    return true;
}

namespace {

// Moves `i` past the character class of `p` that starts there ("[");
// false when it is not closed.
bool skipPatternClass(const QString &p, qsizetype &i)
{
    const qsizetype n = p.size();
    qsizetype j = i + 1;
    if (j < n && p[j] == u'^')
        ++j;
    if (j < n && p[j] == u']')
        ++j;
    while (j < n && p[j] != u']')
        j += p[j] == u'\\' ? 2 : 1;
    if (j >= n)
        return false;
    i = j + 1;
    return true;
}

// Moves `i` past the group of `p` that starts there ("("), escapes and
// classes inside it kept whole; false when it is not closed.
bool skipGroup(const QString &p, qsizetype &i)
{
    const qsizetype n = p.size();
    int depth = 0;
    while (i < n) {
        const QChar d = p[i];
        if (d == u'\\') {
            i += 2;
            continue;
        }
        if (d == u'[') {
            if (!skipPatternClass(p, i))
                return false;
            continue;
        }
        ++i;
        if (d == u'(')
            ++depth;
        else if (d == u')' && --depth == 0)
            return true;
    }
    return false;
}

// The patterns an operand stands for, one per way through its groups: a
// group converted from brackets ("(a or b)", thousands of terms among
// them) is its alternatives, each in the group's place with the group's
// edges around it. Their union matches the same spans as the operand, and
// each has the boundaries of its own term. Empty when the operand does not
// read as groups (its brackets do not pair up), holds groups of several
// alternatives side by side (their product; see product()) or stands for
// more than `most` patterns.
class OperandReader
{
public:
    OperandReader(const QString &p, qsizetype most) : m_p(p), m_most(most) {}

    // Whether the reading stopped at groups side by side.
    bool product() const { return m_product; }

    QStringList read()
    {
        QStringList out;
        if (!alternatives(out) || m_i != m_p.size())
            return {};
        return out;
    }

private:
    bool alternatives(QStringList &out)
    {
        for (;;) {
            QStringList ways;
            if (!sequence(ways))
                return false;
            out += ways;
            if (out.size() > m_most)
                return false;
            if (m_i < m_p.size() && m_p[m_i] == u'|') {
                ++m_i;
                continue;
            }
            return true;
        }
    }

    // The ways through a sequence, up to a "|" or ")" of the group around
    // it or the end.
    bool sequence(QStringList &ways)
    {
        ways = QStringList{QString()};
        const qsizetype n = m_p.size();
        while (m_i < n && m_p[m_i] != u'|' && m_p[m_i] != u')') {
            const qsizetype from = m_i;
            QStringList item;
            const QChar c = m_p[m_i];
            if (c == u'(' && !(m_i + 1 < n && (m_p[m_i + 1] == u'?' || m_p[m_i + 1] == u'*'))) {
                ++m_i;
                QStringList inner;
                if (!alternatives(inner) || m_i >= n || m_p[m_i] != u')')
                    return false;
                ++m_i;
                if (m_i < n && QStringView(u"?*+{").contains(m_p[m_i])) {
                    // A group repeated is kept whole.
                    if (!quantifier())
                        return false;
                    item << m_p.mid(from, m_i - from);
                } else {
                    for (const QString &w : inner)
                        item << u'(' + w + u')';
                }
            } else {
                if (!atom())
                    return false;
                if (m_i < n && QStringView(u"?*+{").contains(m_p[m_i]) && !quantifier())
                    return false;
                item << m_p.mid(from, m_i - from);
            }
            // Groups side by side would multiply: such an operand is read
            // by its spans instead (see SpanEvaluator).
            if (ways.size() > 1 && item.size() > 1) {
                m_product = true;
                return false;
            }
            if (ways.size() * item.size() > m_most)
                return false;
            QStringList next;
            next.reserve(ways.size() * item.size());
            for (const QString &w : ways)
                for (const QString &x : item)
                    next << w + x;
            ways = std::move(next);
        }
        return true;
    }

    // One atom: an escape, a class, a lookaround or other group of its own
    // (kept whole), or a character.
    bool atom()
    {
        const qsizetype n = m_p.size();
        const QChar c = m_p[m_i];
        if (c == u'\\') {
            m_i += m_i + 1 < n && m_p[m_i + 1].isHighSurrogate() ? 3 : 2;
            return m_i <= n;
        }
        if (c == u'[')
            return skipClass();
        if (c == u'(') {
            return skipGroup(m_p, m_i);
        }
        ++m_i;
        return true;
    }

    bool skipClass() { return skipPatternClass(m_p, m_i); }

    bool quantifier()
    {
        if (m_p[m_i] == u'{') {
            const qsizetype close = m_p.indexOf(u'}', m_i);
            if (close < 0)
                return false;
            m_i = close + 1;
        } else {
            ++m_i;
        }
        // Lazy or possessive.
        if (m_i < m_p.size() && (m_p[m_i] == u'?' || m_p[m_i] == u'+'))
            ++m_i;
        return true;
    }

    const QString &m_p;
    const qsizetype m_most;
    qsizetype m_i = 0;
    bool m_product = false;
};

} // namespace

class SpanEvaluator;

struct ExpressionMatcher::Operand
{
    // The patterns it stands for (see OperandReader), lazy in an "and" (see
    // testAnd); a term alone is greedy. Each with the ASCII characters it
    // cannot match without (see asciiNeeds).
    std::vector<PatternMatcher> patterns;
    std::vector<uint64_t> needs;
    // Or, for groups side by side, its spans (see SpanEvaluator).
    std::shared_ptr<SpanEvaluator> spans;
};

namespace {

// ASCII characters as bits of a word, letters without their case where the
// search ignores it; a few characters share a bit.
uint64_t asciiBit(char16_t c, bool caseSensitive)
{
    if (!caseSensitive && c >= u'A' && c <= u'Z')
        c = char16_t(c + 32);
    return uint64_t(1) << (c % 64);
}

// The ASCII characters a converted pattern of one way (no "|", no group of
// its own) matches only where the text holds them: its literal characters.
// None for any other pattern.
uint64_t asciiNeeds(const QString &p, bool caseSensitive)
{
    static const QString tokens[] = {QStringLiteral("([\\s\\S]*)"), QStringLiteral("(\\X)"),
                                     QStringLiteral("[\\s\\S]"), QStringLiteral("\\b"), basRegExp::AnyTextPattern};
    uint64_t needs = 0;
    qsizetype i = 0;
    while (i < p.size()) {
        bool token = false;
        for (const QString &t : tokens)
            if (QStringView(p).mid(i).startsWith(t)) {
                i += t.size();
                token = true;
                break;
            }
        if (token)
            continue;
        QChar c = p[i];
        if (c == u'\\') {
            if (i + 1 >= p.size() || p[i + 1].unicode() >= 0x80 || p[i + 1].isLetterOrNumber())
                return 0;
            c = p[i + 1];
            i += 2;
        } else if (c == u'(' || c == u')') {
            ++i;
            continue;
        } else if (QStringView(u"|?*+[]{}^$.").contains(c)) {
            return 0;
        } else {
            ++i;
        }
        if (c.unicode() < 0x80)
            needs |= asciiBit(c.unicode(), caseSensitive);
    }
    return needs;
}

// What a text holds of those characters. Without letter case a few other
// characters match ASCII letters (KELVIN SIGN a "k", LONG S an "s", the
// dotted and dotless I an "i"): they count as those letters.
uint64_t asciiHeld(QStringView text, bool caseSensitive)
{
    uint64_t held = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            held |= asciiBit(u, caseSensitive);
        } else if (!caseSensitive) {
            if (u == 0x130 || u == 0x131)
                held |= asciiBit(u'i', false);
            for (const char32_t other : {QChar::toCaseFolded(char32_t(u)), QChar::toLower(char32_t(u)),
                                         QChar::toUpper(char32_t(u))})
                if (other < 0x80)
                    held |= asciiBit(char16_t(other), false);
        }
    }
    return held;
}

} // namespace

// An operand whose groups stand side by side ("(a or b) (c or d)", an "and"
// of groups inside brackets), decided without a pattern per way through its
// groups, whose number is the product of the groups' sizes. It is read as
// the pattern's own tree: alternatives, sequences, "any text" runs and runs
// of single-span atoms between groups (the leaves), each leaf compiled with
// its own term's edges. A text is walked through the tree with the set of
// places a part may start at and the set it may end at, so the time grows
// with the text and the number of leaves, not with the product.
class SpanEvaluator
{
public:
    // Reads the tree of a converted operand; false where it holds what no
    // leaf can take (a quantifier other than "any text" or a repeated group).
    bool read(const QString &p)
    {
        m_p = p;
        m_i = 0;
        m_nodes.clear();
        m_leafText.clear();
        m_root = alternatives(0);
        const bool ok = m_root >= 0 && m_i == m_p.size();
        m_p.clear();
        return ok;
    }
    int32_t leafCount() const { return int32_t(m_leafText.size()); }
    // Compiles the leaves, asking `step` after each; false when it said stop
    // or a leaf did not compile.
    bool compile(bool caseSensitive, Boundaries boundaries, const std::function<bool()> &step)
    {
        m_leaves.reserve(m_leafText.size());
        for (const QString &leaf : m_leafText) {
            m_leaves.emplace_back(leaf, caseSensitive, false, boundaries);
            m_needs.push_back(asciiNeeds(leaf, caseSensitive));
            if (!m_leaves.back().isValid() || (step && step()))
                return false;
        }
        return true;
    }

    // The earliest end of a span of the operand from each start, as an
    // "and" wants it (past the text: none).
    Answer earliestEnds(QStringView text, uint64_t held, std::vector<qsizetype> &first) const
    {
        const qsizetype n = text.size();
        // What the rest of the operand asks after a place: nothing, so a
        // span may end there (not inside a surrogate pair).
        std::vector<qsizetype> rest(size_t(n + 2), n + 1);
        for (qsizetype e = 0; e <= n; ++e)
            if (startsCharacter(text, e))
                rest[size_t(e)] = e;
        return earliest(m_root, text, held, rest, first);
    }
    // Whether a span of the operand lies anywhere in the text.
    Answer found(QStringView text, uint64_t held) const
    {
        std::vector<qsizetype> first;
        const Answer a = earliestEnds(text, held, first);
        if (a == Answer::TooComplex)
            return a;
        const qsizetype none = text.size() + 1;
        return std::any_of(first.begin(), first.end(), [&](qsizetype e) { return e < none; }) ? Answer::Yes
                                                                                              : Answer::No;
    }

private:
    struct Node
    {
        enum Kind { Leaf, AnyRun, Alternatives, Sequence } kind = Leaf;
        std::vector<int32_t> children;
        int32_t leaf = -1;
    };

    // Not inside a surrogate pair: a place the engine may start at.
    static bool startsCharacter(QStringView text, qsizetype i)
    {
        return i == 0 || i >= text.size() || !(text[i].isLowSurrogate() && text[i - 1].isHighSurrogate());
    }

    int32_t add(Node node)
    {
        m_nodes.push_back(std::move(node));
        return int32_t(m_nodes.size() - 1);
    }

    int32_t alternatives(int depth)
    {
        if (depth > 400)
            return -1;
        Node alt;
        alt.kind = Node::Alternatives;
        for (;;) {
            const int32_t seq = sequence(depth);
            if (seq < 0)
                return -1;
            alt.children.push_back(seq);
            if (m_i < m_p.size() && m_p[m_i] == u'|') {
                ++m_i;
                continue;
            }
            break;
        }
        return alt.children.size() == 1 ? alt.children.front() : add(std::move(alt));
    }

    int32_t sequence(int depth)
    {
        static const QString anyRun = QStringLiteral("([\\s\\S]*)");
        Node seq;
        seq.kind = Node::Sequence;
        const qsizetype n = m_p.size();
        QString leaf;
        const auto endLeaf = [&] {
            if (leaf.isEmpty())
                return;
            Node l;
            l.kind = Node::Leaf;
            l.leaf = int32_t(m_leafText.size());
            m_leafText << leaf;
            seq.children.push_back(add(std::move(l)));
            leaf.clear();
        };
        while (m_i < n && m_p[m_i] != u'|' && m_p[m_i] != u')') {
            const QChar c = m_p[m_i];
            if (QStringView(m_p).mid(m_i).startsWith(anyRun)) {
                endLeaf();
                Node run;
                run.kind = Node::AnyRun;
                seq.children.push_back(add(std::move(run)));
                m_i += anyRun.size();
                continue;
            }
            if (c == u'(' && !(m_i + 1 < n && (m_p[m_i + 1] == u'?' || m_p[m_i + 1] == u'*'))) {
                endLeaf();
                ++m_i;
                const int32_t inner = alternatives(depth + 1);
                if (inner < 0 || m_i >= n || m_p[m_i] != u')')
                    return -1;
                ++m_i;
                if (m_i < n && QStringView(u"?*+{").contains(m_p[m_i]))
                    return -1;
                seq.children.push_back(inner);
                continue;
            }
            const qsizetype from = m_i;
            if (!atom())
                return -1;
            if (m_i < n && QStringView(u"?*+{").contains(m_p[m_i]))
                return -1;
            leaf += QStringView(m_p).mid(from, m_i - from);
        }
        endLeaf();
        return seq.children.size() == 1 ? seq.children.front() : add(std::move(seq));
    }

    // One atom that spans one length from its start: an escape, a class, a
    // lookaround kept whole, or a character.
    bool atom()
    {
        const qsizetype n = m_p.size();
        const QChar c = m_p[m_i];
        if (c == u'\\') {
            m_i += m_i + 1 < n && m_p[m_i + 1].isHighSurrogate() ? 3 : 2;
            return m_i <= n;
        }
        if (c == u'[')
            return skipClass();
        if (c == u'(') {
            // Only lookarounds and atomic groups span one length.
            if (!(QStringView(m_p).mid(m_i).startsWith(u"(?=") || QStringView(m_p).mid(m_i).startsWith(u"(?!")
                  || QStringView(m_p).mid(m_i).startsWith(u"(?<=") || QStringView(m_p).mid(m_i).startsWith(u"(?<!")))
                return false;
            return skipGroup(m_p, m_i);
        }
        if (QStringView(u"^$.").contains(c))
            return false;
        ++m_i;
        return true;
    }

    bool skipClass() { return skipPatternClass(m_p, m_i); }

    // For each start, the earliest place where the node, followed by what
    // `rest` stands for, ends: rest[e] is the earliest end of the rest from
    // e. The rest of a sequence is its later items, so each item is asked
    // once, last first, and a leaf's one end per start needs no set of
    // places: the time grows with the text times the nodes.
    Answer earliest(int32_t id, QStringView text, uint64_t held, const std::vector<qsizetype> &rest,
                    std::vector<qsizetype> &out) const
    {
        const Node &node = m_nodes[size_t(id)];
        const qsizetype n = text.size();
        const qsizetype none = n + 1;
        out.assign(size_t(n + 2), none);
        switch (node.kind) {
        case Node::Leaf: {
            if ((m_needs[size_t(node.leaf)] & ~held) != 0)
                return Answer::No;
            const PatternMatcher &m = m_leaves[size_t(node.leaf)];
            qsizetype from = 0;
            while (from <= n) {
                if (basRegExp::pollStop())
                    return Answer::No;
                qsizetype s = 0, e = 0;
                if (!m.find(text, from, s, e))
                    return Answer::TooComplex;
                if (s < 0)
                    break;
                out[size_t(s)] = rest[size_t(e)];
                // On to the next character, a surrogate pair being one.
                from = s + (s + 1 < n && text[s].isHighSurrogate() && text[s + 1].isLowSurrogate() ? 2 : 1);
            }
            return Answer::Yes;
        }
        case Node::AnyRun: {
            qsizetype best = none;
            for (qsizetype s = n; s >= 0; --s) {
                best = std::min(best, rest[size_t(s)]);
                if (startsCharacter(text, s))
                    out[size_t(s)] = best;
            }
            return Answer::Yes;
        }
        case Node::Alternatives: {
            std::vector<qsizetype> one;
            for (int32_t child : node.children) {
                if (earliest(child, text, held, rest, one) == Answer::TooComplex)
                    return Answer::TooComplex;
                for (size_t i = 0; i < out.size(); ++i)
                    out[i] = std::min(out[i], one[i]);
            }
            return Answer::Yes;
        }
        case Node::Sequence: {
            std::vector<qsizetype> after = rest;
            for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
                if (earliest(*it, text, held, after, out) == Answer::TooComplex)
                    return Answer::TooComplex;
                if (std::all_of(out.begin(), out.end(), [&](qsizetype e) { return e == none; }))
                    return Answer::No;
                after.swap(out);
            }
            out.swap(after);
            return Answer::Yes;
        }
        }
        return Answer::No;
    }

    QString m_p;
    qsizetype m_i = 0;
    std::vector<Node> m_nodes;
    QStringList m_leafText;
    int32_t m_root = -1;
    std::vector<PatternMatcher> m_leaves;
    std::vector<uint64_t> m_needs;
};

struct ExpressionMatcher::Alternative
{
    // Decided by its operands (see testAnd); or, where one of them could
    // match in more than one length from one start, by its own folded
    // pattern.
    std::vector<Operand> operands;
    PatternMatcher folded;
    bool byFolded = false;
};

namespace {

// A pattern this long takes the engine a good part of a second to compile
// (thousands of "or" terms): it is compiled on another thread meanwhile.
constexpr qsizetype kCompileAsideLength = 4096;

// The patterns an expression's parts may stand for in all (the search
// field's 32,767 characters hold fewer terms, and groups side by side are
// read by their spans); an operand that would stand for more is decided as
// it is.
constexpr qsizetype kMostPatterns = 8192;

// From this many patterns on, a name is first tested against the folded
// pattern without boundaries (see ExpressionMatcher::m_candidates).
constexpr int32_t kCandidateParts = 16;

// A folded pattern. The boundaries of a user's words take a lookahead or a
// lookbehind at each edge of each term, and with thousands of "or" terms
// the engine takes the pattern no more (too large, or too many lookbehinds):
// such a pattern is compiled with the engine's own boundaries, the parts
// deciding with the user's wherever they can decide at all.
PatternMatcher foldedMatcher(const QString &pattern, bool caseSensitive, Boundaries boundaries)
{
    PatternMatcher m(pattern, caseSensitive, false, boundaries);
    if (boundaries == Boundaries::Terms && m.outgrown())
        m = PatternMatcher(pattern, caseSensitive, false, Boundaries::Engine);
    return m;
}

// Compiles the patterns on another thread, asking `waiting` every few
// milliseconds meanwhile. False when that answered true: the other thread
// then frees what it compiles.
bool compileAside(std::vector<std::function<PatternMatcher()>> builds, std::vector<PatternMatcher *> outs,
                  const std::function<bool()> &waiting)
{
    struct Job
    {
        std::mutex mutex;
        std::condition_variable ready;
        size_t done = 0;
        std::vector<PatternMatcher> results;
    };
    auto job = std::make_shared<Job>();
    job->results.resize(builds.size());
    for (size_t k = 0; k < builds.size(); ++k)
        QThreadPool::globalInstance()->start([job, k, build = std::move(builds[k])] {
            PatternMatcher m = build();
            const std::lock_guard lock(job->mutex);
            job->results[k] = std::move(m);
            ++job->done;
            job->ready.notify_all();
        });
    std::unique_lock lock(job->mutex);
    while (job->done < job->results.size()) {
        lock.unlock();
        if (waiting())
            return false;
        lock.lock();
        job->ready.wait_for(lock, std::chrono::milliseconds(5), [&] { return job->done == job->results.size(); });
    }
    for (size_t k = 0; k < outs.size(); ++k)
        *outs[k] = std::move(job->results[k]);
    return true;
}

} // namespace

ExpressionMatcher::ExpressionMatcher(const basRegExp::ExpressionParts &parts, const QString &folded,
                                     bool caseSensitive, const BuildStep &step, Boundaries boundaries,
                                     bool foldedFirst)
{
    // Each operand as the patterns it stands for (one, itself, where it
    // cannot be read as more, or would be too many).
    // An operand of groups side by side is read as its spans instead, its
    // leaves counted as its parts.
    std::vector<std::vector<QStringList>> patterns;
    std::vector<std::vector<std::shared_ptr<SpanEvaluator>>> spans;
    patterns.reserve(size_t(parts.alternatives.size()));
    int32_t total = 0;
    for (const QStringList &a : parts.alternatives) {
        std::vector<QStringList> operands;
        std::vector<std::shared_ptr<SpanEvaluator>> operandSpans;
        for (const QString &o : a) {
            OperandReader reader(o, kMostPatterns - total);
            QStringList ways = reader.read();
            std::shared_ptr<SpanEvaluator> tree;
            if (ways.isEmpty() && reader.product()) {
                tree = std::make_shared<SpanEvaluator>();
                if (!tree->read(o))
                    tree.reset();
            }
            if (ways.isEmpty())
                ways = QStringList{o};
            total += tree ? tree->leafCount() : int32_t(ways.size());
            operands.push_back(std::move(ways));
            operandSpans.push_back(std::move(tree));
        }
        patterns.push_back(std::move(operands));
        spans.push_back(std::move(operandSpans));
    }
    m_caseSensitive = caseSensitive;
    const bool candidates = total >= kCandidateParts && boundaries == Boundaries::Terms;
    const auto buildFolded = [=] { return foldedMatcher(folded, caseSensitive, boundaries); };
    const auto buildCandidates = [=] { return PatternMatcher(folded, caseSensitive, false, Boundaries::None); };
    if (step && folded.size() > kCompileAsideLength) {
        std::vector<std::function<PatternMatcher()>> builds{buildFolded};
        std::vector<PatternMatcher *> outs{&m_folded};
        if (candidates) {
            builds.push_back(buildCandidates);
            outs.push_back(&m_candidates);
        }
        if (!compileAside(std::move(builds), std::move(outs), [&] { return step(0, total); })) {
            m_stopped = true;
            return;
        }
    } else {
        m_folded = buildFolded();
        if (candidates)
            m_candidates = buildCandidates();
    }
    if (parts.isEmpty() || !m_folded.isValid())
        return;
    // A few terms, and few of them joined by "and": the folded pattern with
    // the terms' boundaries answers as the parts do, in one test, and seldom
    // runs out of steps (the parts then answer).
    if (foldedFirst && boundaries == Boundaries::Terms && total < kCandidateParts
        && std::all_of(parts.alternatives.begin(), parts.alternatives.end(),
                       [](const QStringList &a) { return a.size() <= 3; }))
        m_foldedFirst = !PatternMatcher(folded, caseSensitive, false, Boundaries::Terms).outgrown();
    // An operand that could match in more than one length from one start
    // leaves an "and" of it to a folded pattern: the whole one when it is
    // the expression's only alternative, else that alternative's own, so
    // that the other alternatives of a long "or" keep the boundaries of
    // their terms (the whole one may have the engine's, see foldedMatcher).
    // An operand read by its spans knows its earliest ends exactly.
    auto byOperands = [&](size_t ai) {
        const std::vector<QStringList> &a = patterns[ai];
        for (size_t k = 0; k < a.size(); ++k)
            if (!spans[ai][k] && !std::all_of(a[k].begin(), a[k].end(), endsEarliestWhenLazy))
                return false;
        return true;
    };
    if (parts.alternatives.size() == 1 && parts.alternatives.front().size() > 1 && !byOperands(0))
        return;
    // The parts are used only when they are, to the character, what the
    // pattern was folded from.
    if (basRegExp::FoldParts(parts) != folded)
        return;
    const auto give = [&] {
        m_alternatives.clear();
        m_partCount = 0;
    };
    m_alternatives.reserve(size_t(parts.alternatives.size()));
    for (qsizetype ai = 0; ai < parts.alternatives.size(); ++ai) {
        const QStringList &a = parts.alternatives[ai];
        const std::vector<QStringList> &ways = patterns[size_t(ai)];
        auto alt = std::make_unique<Alternative>();
        // A term alone is decided by its own patterns whatever they hold.
        if (a.size() > 1 && !byOperands(size_t(ai))) {
            alt->byFolded = true;
            alt->folded = foldedMatcher(basRegExp::FoldParts(basRegExp::ExpressionParts{QList<QStringList>{a}}),
                                        caseSensitive, boundaries);
            if (!alt->folded.isValid()) {
                give();
                return;
            }
            for (const QStringList &w : ways)
                m_partCount += int32_t(w.size());
            if (step && step(m_partCount, total)) {
                m_alternatives.push_back(std::move(alt));
                m_stopped = true;
                return;
            }
            m_alternatives.push_back(std::move(alt));
            continue;
        }
        alt->operands.resize(ways.size());
        for (size_t k = 0; k < ways.size(); ++k) {
            Operand &operand = alt->operands[k];
            if (const std::shared_ptr<SpanEvaluator> &tree = spans[size_t(ai)][k]) {
                operand.spans = tree;
                bool stop = false;
                const bool compiled = tree->compile(caseSensitive, boundaries, [&] {
                    ++m_partCount;
                    stop = step && step(m_partCount, total);
                    return stop;
                });
                if (stop) {
                    m_alternatives.push_back(std::move(alt));
                    m_stopped = true;
                    return;
                }
                if (!compiled) {
                    give();
                    return;
                }
                continue;
            }
            operand.patterns.reserve(size_t(ways[k].size()));
            for (const QString &w : ways[k]) {
                // A term alone answers by whether it is found at all: as
                // greedy as in the folded pattern.
                operand.patterns.emplace_back(w, caseSensitive, a.size() > 1, boundaries);
                operand.needs.push_back(asciiNeeds(w, caseSensitive));
                ++m_partCount;
                if (!operand.patterns.back().isValid()) {
                    give();
                    return;
                }
                // Each part costs about a millisecond to compile: the caller
                // may run its events or end the building between them.
                // What was built is kept for whoever frees the matcher (see
                // SearchClose); a stopped matcher answers by the folded
                // pattern.
                if (step && step(m_partCount, total)) {
                    m_alternatives.push_back(std::move(alt));
                    m_stopped = true;
                    return;
                }
            }
        }
        m_alternatives.push_back(std::move(alt));
    }
}

ExpressionMatcher::~ExpressionMatcher() = default;

bool ExpressionMatcher::isValid() const
{
    return m_folded.isValid();
}

QString ExpressionMatcher::errorString() const
{
    return m_folded.errorString();
}

bool ExpressionMatcher::outgrown() const
{
    return m_folded.outgrown();
}

Answer ExpressionMatcher::test(QStringView text) const
{
    if (m_alternatives.empty() || m_stopped)
        return m_folded.test(text);
    if (m_foldedFirst) {
        const Answer a = m_folded.test(text);
        if (a != Answer::TooComplex)
            return a;
    }
    // Most names hold none of the terms even where word edges are not
    // asked for: one test of the folded pattern without them rules those
    // out, as fast as the folded pattern alone.
    if (m_candidates.isValid() && m_candidates.test(text) == Answer::No)
        return Answer::No;
    bool undecided = false;
    const uint64_t held = asciiHeld(text, m_caseSensitive);
    for (const auto &a : m_alternatives) {
        const Answer r = a->byFolded ? a->folded.test(text) : testAnd(*a, text, held);
        if (r == Answer::Yes)
            return r;
        undecided = undecided || r == Answer::TooComplex;
    }
    return undecided ? Answer::TooComplex : Answer::No;
}

// The folded pattern of operands X1..Xn matches when X1, then each further
// Xk wholly before or wholly after the span matched so far, match without
// overlapping. For each start s, first[s] is the earliest end of such a
// span from s (past the text: none); the earliest end is all later operands
// need, as a span that ends earlier leaves them more room. With "after"
// the earliest end of an Xk starting at or after p:
//   first'[s] = min(afterX[first[s]], after[firstX[s]]).
Answer ExpressionMatcher::testAnd(const Alternative &a, QStringView text, uint64_t held) const
{
    const qsizetype n = text.size();
    const qsizetype none = n + 1;
    // Most texts lack some operand: one look each before any table.
    for (const Operand &o : a.operands) {
        if (o.spans) {
            const Answer found = o.spans->found(text, held);
            if (found != Answer::Yes)
                return found;
            continue;
        }
        bool gaveUp = false, found = false;
        for (size_t k = 0; k < o.patterns.size(); ++k) {
            // A pattern whose characters the text lacks finds nothing there.
            if ((o.needs[k] & ~held) != 0)
                continue;
            qsizetype start = 0, end = 0;
            if (!o.patterns[k].find(text, 0, start, end))
                gaveUp = true;
            else if (start >= 0) {
                found = true;
                break;
            }
        }
        if (!found)
            return gaveUp ? Answer::TooComplex : Answer::No;
    }
    // A term alone: found.
    if (a.operands.size() == 1)
        return Answer::Yes;
    // Stopped: the run is to stop (the answer no longer matters).
    enum class Scan { Done, Stopped, GaveUp };
    // An operand of several patterns ends where the earliest of them does.
    auto earliestEnds = [&](const Operand &o, std::vector<qsizetype> &first) {
        if (o.spans)
            return o.spans->earliestEnds(text, held, first) == Answer::TooComplex ? Scan::GaveUp : Scan::Done;
        first.assign(size_t(n + 2), none);
        for (size_t k = 0; k < o.patterns.size(); ++k) {
            if ((o.needs[k] & ~held) != 0)
                continue;
            const PatternMatcher &p = o.patterns[k];
            qsizetype from = 0;
            while (from <= n) {
                if (basRegExp::pollStop())
                    return Scan::Stopped;
                qsizetype s = 0, e = 0;
                if (!p.find(text, from, s, e))
                    return Scan::GaveUp;
                if (s < 0)
                    break;
                first[size_t(s)] = std::min(first[size_t(s)], e);
                // On to the next character, a surrogate pair being one.
                from = s + (s + 1 < n && text[s].isHighSurrogate() && text[s + 1].isLowSurrogate() ? 2 : 1);
            }
        }
        return Scan::Done;
    };
    auto suffixMin = [&](const std::vector<qsizetype> &first, std::vector<qsizetype> &after) {
        after.assign(size_t(n + 2), none);
        for (qsizetype s = n; s >= 0; --s)
            after[size_t(s)] = std::min(first[size_t(s)], after[size_t(s + 1)]);
    };
    std::vector<qsizetype> first, firstX, after, afterX;
    for (size_t k = 0; k < a.operands.size(); ++k) {
        const Scan scan = earliestEnds(a.operands[k], k == 0 ? first : firstX);
        if (scan != Scan::Done)
            return scan == Scan::Stopped ? Answer::No : Answer::TooComplex;
        if (k == 0)
            continue;
        suffixMin(first, after);
        suffixMin(firstX, afterX);
        for (qsizetype s = 0; s <= n; ++s) {
            const qsizetype e = first[size_t(s)], ex = firstX[size_t(s)];
            first[size_t(s)] = std::min(e < none ? afterX[size_t(e)] : none, ex < none ? after[size_t(ex)] : none);
        }
    }
    for (qsizetype s = 0; s <= n; ++s)
        if (first[size_t(s)] < none)
            return Answer::Yes;
    return Answer::No;
}

} // namespace zz::search
