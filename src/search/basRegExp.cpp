#include "search/basRegExp.h"

#include "platform/basError.h"
#include "search/basSearch.h"

#include <QtCore/QHash>
#include <QtCore/QThreadPool>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iterator>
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

// "*.*" as typed: every name, one without a dot too.
bool everyName(QStringView term)
{
    return term == u"*.*";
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

// Every pattern symbol of a leaf's characters escaped: they are matched as
// typed.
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

// What the text says, before the place of each part decides its edges.
struct Syntax
{
    enum Kind { Or, And, Term, Text, Star, One, Group };
    Kind kind = Term;
    // Or, And: operands; Term: its pieces; Group: the expression inside.
    std::vector<Syntax> items;
    // Text: the characters as typed.
    QString text;
};

// What reading a text found wrong (see ConversionError).
struct Reading
{
    bool brackets = false;
    bool missing = false;
    bool tooLong = false;
    QString beside;

    void missingTerm(const QString &op)
    {
        if (!missing)
            beside = op;
        missing = true;
    }
    bool failed() const { return brackets || missing || tooLong; }
};

Syntax readOr(QStringView text, Reading &r);

Syntax readTerm(QStringView text, Reading &r)
{
    const QString t = trimBlanks(text.toString());
    const auto only = [&t](QStringView chars) {
        return !t.isEmpty() && std::all_of(t.begin(), t.end(), [&](QChar c) { return chars.contains(c); });
    };
    // An operator word at a term's edge was typed where a term belongs
    // ("a or", "a or or b"), as are brackets around nothing ("(())").
    if (t.compare(u"or", Qt::CaseInsensitive) == 0 || t.compare(u"and", Qt::CaseInsensitive) == 0)
        r.missingTerm(t.toUpper());
    else if (const QString op = OperatorWithoutTerm(t); !op.isEmpty())
        r.missingTerm(op);
    else if (only(u"() "))
        r.missingTerm(QString());
    Syntax term;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'(') {
            const qsizetype close = closingBracket(t, i);
            const QStringView inside = QStringView(t).mid(i + 1, close - i - 1);
            if (blankOnly(inside))
                r.missingTerm(QString());
            Syntax group;
            group.kind = Syntax::Group;
            group.items.push_back(readOr(inside, r));
            term.items.push_back(std::move(group));
            i = close;
        } else if (c == u'*' || c == u'?') {
            Syntax wildcard;
            wildcard.kind = c == u'*' ? Syntax::Star : Syntax::One;
            term.items.push_back(std::move(wildcard));
        } else if (!term.items.empty() && term.items.back().kind == Syntax::Text) {
            term.items.back().text += c;
        } else {
            Syntax literal;
            literal.kind = Syntax::Text;
            literal.text = c;
            term.items.push_back(std::move(literal));
        }
    }
    return term;
}

// The operands of an operator (" or ", " and ") outside brackets; a text
// without it is read by `next`.
Syntax readOperands(QStringView text, QLatin1String op, Syntax::Kind kind, const QString &name, Reading &r,
                    Syntax (*next)(QStringView, Reading &))
{
    const QList<QStringView> pieces = splitOutside(text, op);
    if (pieces.size() < 2)
        return next(text, r);
    Syntax out;
    out.kind = kind;
    for (QStringView piece : pieces) {
        // An empty operand would find every text.
        if (blankOnly(piece))
            r.missingTerm(name);
        out.items.push_back(next(piece, r));
    }
    return out;
}

Syntax readAnd(QStringView text, Reading &r)
{
    return readOperands(text, kAnd, Syntax::And, QStringLiteral("AND"), r, readTerm);
}

Syntax readOr(QStringView text, Reading &r)
{
    return readOperands(text, kOr, Syntax::Or, QStringLiteral("OR"), r, readAnd);
}

// Where a part stands in its phrase: whether the phrase starts or ends with
// it (its edges are then word edges), and whether it stands beside other
// parts of a phrase.
struct Place
{
    bool start = true;
    bool end = true;
    bool inPhrase = false;
    // Inside an operand of an "and" beside other parts of a phrase: the
    // operand's ends are its span's, so a "*" there is any text still.
    bool bounded = false;
};

Expression lower(const Syntax &s, Place place);

bool onlyStars(const std::vector<Syntax> &items)
{
    return !items.empty()
        && std::all_of(items.begin(), items.end(), [](const Syntax &i) { return i.kind == Syntax::Star; });
}

// "*.*" as typed: every name, one without a dot too, as every user of it
// means.
bool starDotStar(const std::vector<Syntax> &items)
{
    return items.size() == 3 && items[0].kind == Syntax::Star && items[1].kind == Syntax::Text
        && items[1].text == u"." && items[2].kind == Syntax::Star;
}

Expression lowerTerm(const std::vector<Syntax> &items, Place place)
{
    Expression seq;
    // Stars alone, where they are a phrase of their own, stand at both ends
    // of their term and drop both edges: any text that is not empty, also
    // one without a word in it (a name of quotes).
    if (!place.inPhrase && (onlyStars(items) || starDotStar(items))) {
        seq.kind = Expression::AnyText;
        return seq;
    }
    // A "*" at a phrase's edge drops that edge; anywhere else it is any
    // text. Where the phrase ends a span (an operand of an "and" beside
    // text), it is any text there too: the edge goes, the "*" stays.
    qsizetype from = 0, to = items.size();
    const bool dropStart = place.start && to > 0 && items[0].kind == Syntax::Star;
    if (dropStart && !place.bounded)
        ++from;
    const bool dropEnd = place.end && to > from && items[to - 1].kind == Syntax::Star;
    if (dropEnd && !place.bounded)
        --to;
    const bool startEdge = place.start && !dropStart, endEdge = place.end && !dropEnd;
    // A group alone keeps the place of its term.
    const bool alone = to - from == 1;
    for (qsizetype i = from; i < to; ++i) {
        const Syntax &item = items[i];
        Expression part;
        if (item.kind == Syntax::Star) {
            part.kind = Expression::AnyRun;
        } else if (item.kind == Syntax::Group) {
            part.kind = Expression::Group;
            part.parts.push_back(lower(item.items.front(), Place{startEdge && i == from, endEdge && i == to - 1,
                                                                 alone ? place.inPhrase : true, place.bounded}));
        } else {
            // Literal characters and "?" up to the next "*" or group.
            part.kind = Expression::Leaf;
            part.startEdge = startEdge && i == from;
            if (part.startEdge)
                part.pattern += kBoundary;
            qsizetype j = i;
            for (; j < to && (items[j].kind == Syntax::Text || items[j].kind == Syntax::One); ++j) {
                if (items[j].kind == Syntax::Text) {
                    part.pattern += escapeSymbols(items[j].text);
                    part.text += items[j].text;
                    part.pieces << items[j].text;
                } else {
                    part.pattern += kAnyOne;
                    part.pieces << QString();
                }
            }
            part.endEdge = endEdge && j == to;
            if (part.endEdge)
                part.pattern += kBoundary;
            i = j - 1;
        }
        seq.parts.push_back(std::move(part));
    }
    if (seq.parts.size() == 1) {
        Expression one = std::move(seq.parts.front());
        return one;
    }
    return seq;
}

Expression lower(const Syntax &s, Place place)
{
    if (s.kind == Syntax::Term)
        return lowerTerm(s.items, place);
    Expression out;
    out.kind = s.kind == Syntax::Or ? Expression::Or : Expression::And;
    out.inPhrase = place.inPhrase;
    for (const Syntax &item : s.items)
        // The alternatives of an "or" stand in its place; each operand of an
        // "and" is a phrase of its own.
        out.parts.push_back(lower(item, s.kind == Syntax::Or
                                            ? place
                                            : Place{true, true, place.inPhrase, place.bounded || place.inPhrase}));
    return out;
}

int bracketDepth(QStringView text)
{
    int depth = 0, most = 0;
    for (QChar c : text) {
        if (c == u'(')
            most = std::max(most, ++depth);
        else if (c == u')')
            --depth;
    }
    return most;
}

// Reads a text that is no raw pattern into `out`.
Reading readExpression(const QString &text, Expression &out)
{
    Reading r;
    const QString t = collapseBlanks(text);
    if (!bracketsPair(t)) {
        r.brackets = true;
        return r;
    }
    // The pattern is never shorter than half the text; and the engine takes
    // a limited depth of groups.
    if (t.size() > 2 * MaxPatternLength || bracketDepth(t) > kMostDepth) {
        r.tooLong = true;
        return r;
    }
    if (blankOnly(t)) {
        out = Expression();
        return r;
    }
    out = lower(readOr(t, r), Place());
    return r;
}

// Writes a leaf into a pattern: as shown, or as the engine compiles it.
using LeafWriter = void (*)(const Expression &leaf, QString &out, zz::search::Boundaries boundaries);

void shownLeaf(const Expression &leaf, QString &out, zz::search::Boundaries)
{
    out += leaf.pattern;
}

// The pattern of a tree, each leaf written by `leaf`; it stops growing past
// `limit` characters.
void render(const Expression &e, QString &out, LeafWriter leaf, zz::search::Boundaries boundaries, qsizetype limit)
{
    if (out.size() > limit)
        return;
    switch (e.kind) {
    case Expression::Or:
        for (size_t i = 0; i < e.parts.size(); ++i) {
            if (i > 0)
                out += u'|';
            out += u'(';
            render(e.parts[i], out, leaf, boundaries, limit);
            out += u')';
        }
        return;
    case Expression::And:
        // A look-ahead per operand: each is found on its own, anywhere in
        // the text (from the span's start, beside other parts).
        if (!e.inPhrase)
            out += u'^';
        for (const Expression &p : e.parts) {
            out += QLatin1String("(?=[\\s\\S]*(");
            render(p, out, leaf, boundaries, limit);
            out += QLatin1String("))");
        }
        if (e.inPhrase)
            out += kAnyRun;
        return;
    case Expression::Group:
        out += u'(';
        render(e.parts.front(), out, leaf, boundaries, limit);
        out += u')';
        return;
    case Expression::Sequence:
        for (const Expression &p : e.parts)
            render(p, out, leaf, boundaries, limit);
        return;
    case Expression::Leaf:
        leaf(e, out, boundaries);
        return;
    case Expression::AnyRun:
        out += kAnyRun;
        return;
    case Expression::AnyText:
        out += AnyTextPattern;
        return;
    }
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
        Expression tree;
        const Reading r = readExpression(text, tree);
        BracketError = r.brackets;
        TermMissing = r.missing;
        g_missingBeside = r.beside;
        PatternTooLong = r.tooLong;
        if (r.failed())
            return QString();
        const QString result = ExpressionPattern(tree);
        if (result.size() > MaxPatternLength)
            PatternTooLong = true;
        return PatternTooLong ? QString() : result;
    });
}

ExpressionTree ParseExpression(const QString &text)
{
    if (isRaw(text))
        return nullptr;
    auto tree = std::make_shared<Expression>();
    if (readExpression(text, *tree).failed())
        return nullptr;
    return tree;
}

QString ExpressionPattern(const Expression &tree)
{
    QString out;
    render(tree, out, shownLeaf, zz::search::Boundaries::Terms, MaxPatternLength);
    return out;
}

bool PatternIsExact(const Expression &tree)
{
    if (tree.kind == Expression::And && tree.inPhrase)
        return false;
    return std::all_of(tree.parts.begin(), tree.parts.end(), [](const Expression &p) { return PatternIsExact(p); });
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
            p.Complex ? basSearch::expressionTree() : nullptr, p.Pattern, p.CaseSensitive,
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
// tone, the Thai and Lao vowel AM): no term ends before it. A variation selector alone only picks how
// its emoji is drawn and may follow.
const QString kNoCharacterEnd =
    QStringLiteral("(?![\\x{FE0E}\\x{FE0F}]?+[\\p{M}\\p{Gr_Ext}\\p{EMod}\\x{200D}\\x{0E33}\\x{0EB3}])");

// Where a character that continues the one before it (a mark, a joiner, a
// skin tone) typed first in a term may stand: where a character begins
// before it too, at the start or after a control, as Unicode's clusters
// read a character's edges; elsewhere it is part of the character before it.
const QString kNoCharacterStart = QStringLiteral("(?<![^\\p{Cc}])");

bool continuesCharacter(char32_t c)
{
    return isMark(c) || c == 0x0E33 || c == 0x0EB3 || c == 0x200C || c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF)
        || (c >= 0xE0020 && c <= 0xE007F);
}

// One character as a user sees it, for "?": a letter with its marks, an
// emoji with its modifiers and the emoji joined to it, a flag. The engine's
// own cluster takes two emoji in a row as one, so an emoji's sequence is
// spelt out; the rest is the engine's. It begins where a character does
// (at the start, after a control, or where nothing continues the character
// before), not at a mark.
const QString kCluster = QStringLiteral(
    "(?>\\p{ExtPict}(?:[\\p{M}\\p{Gr_Ext}\\p{EMod}\\x{200D}]|(?<=\\x{200D})\\p{ExtPict})*+|\\X)");
// Without boundaries (a pattern that only rules texts out, see
// ExpressionMatcher::m_candidates) "?" is any run of characters: the walk
// reads a character as Unicode's clusters do, which may take more than one of the
// engine's own.
const QString kAnyClusterRun = QStringLiteral("[\\s\\S]+?");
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

// Hangul written as its letters: a leading consonant (L), a vowel (V), a
// trailing consonant (T), and the syllables made of L and V, or of L, V and
// T. A syllable goes on while the next letter may join it: no term ends or
// begins inside one.
const QString kHangulL = QStringLiteral("\\x{1100}-\\x{115F}\\x{A960}-\\x{A97C}");
const QString kHangulV = QStringLiteral("\\x{1160}-\\x{11A7}\\x{D7B0}-\\x{D7C6}");
const QString kHangulT = QStringLiteral("\\x{11A8}-\\x{11FF}\\x{D7CB}-\\x{D7FB}");
const QString kHangulSyllables = QStringLiteral("\\x{AC00}-\\x{D7A3}");

enum class Hangul { None, L, V, T, LV, LVT };

// An emoji, asked of the engine itself so that the pattern's test of the
// text and this test of the term agree.
bool isPictographic(char32_t c)
{
    static const QRegularExpression emoji(QStringLiteral("^\\p{ExtPict}$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return emoji.match(QString::fromUcs4(&c, 1)).hasMatch();
}

Hangul hangulKind(char32_t c)
{
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97C))
        return Hangul::L;
    if ((c >= 0x1160 && c <= 0x11A7) || (c >= 0xD7B0 && c <= 0xD7C6))
        return Hangul::V;
    if ((c >= 0x11A8 && c <= 0x11FF) || (c >= 0xD7CB && c <= 0xD7FB))
        return Hangul::T;
    if (c >= 0xAC00 && c <= 0xD7A3)
        return (c - 0xAC00) % 28 == 0 ? Hangul::LV : Hangul::LVT;
    return Hangul::None;
}

// Where a run of literal characters ends without a word boundary: nothing
// after it continues its last character.
QString characterEnd(char32_t last)
{
    QString out = kNoCharacterEnd;
    if (isRegionalIndicator(last))
        out += flagEdge();
    switch (hangulKind(last)) {
    case Hangul::L:
        out += QStringLiteral("(?![") + kHangulL + kHangulV + kHangulSyllables + QStringLiteral("])");
        break;
    case Hangul::V:
    case Hangul::LV:
        out += QStringLiteral("(?![") + kHangulV + kHangulT + QStringLiteral("])");
        break;
    case Hangul::T:
    case Hangul::LVT:
        out += QStringLiteral("(?![") + kHangulT + QStringLiteral("])");
        break;
    case Hangul::None:
        break;
    }
    return out;
}

// Where a run of literal characters begins without a word boundary: its
// first character continues none before it.
QString characterStart(char32_t first)
{
    QString out;
    if (continuesCharacter(first))
        out += kNoCharacterStart;
    if (isRegionalIndicator(first))
        out += flagEdge();
    // An emoji after an emoji and a joiner is part of its sequence.
    if (first >= 0x80 && isPictographic(first))
        out += QStringLiteral("(?<!\\p{ExtPict}\\x{200D})(?<!\\p{ExtPict}[\\p{EMod}\\x{FE0F}]\\x{200D})");
    switch (hangulKind(first)) {
    case Hangul::L:
    case Hangul::LV:
    case Hangul::LVT:
        out += QStringLiteral("(?<![") + kHangulL + QStringLiteral("])");
        break;
    case Hangul::V:
        out += QStringLiteral("(?<![") + kHangulL + kHangulV + kHangulSyllables + QStringLiteral("])");
        break;
    case Hangul::T:
        out += QStringLiteral("(?<![") + kHangulV + kHangulT + kHangulSyllables + QStringLiteral("])");
        break;
    case Hangul::None:
        break;
    }
    return out;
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
QString termBoundary(bool afterLiteral, char32_t base, bool beforeLiteral, char32_t after, bool characters = true)
{
    // characters false: a character's own edges are read elsewhere (see
    // CharacterEdges), and only the rules of a word are written here.
    if (afterLiteral) {
        if (base != 0 && isRegionalIndicator(base))
            return characters ? kNoCharacterEnd + flagEdge() : QString();
        if (base != 0 && !isWordCharacter(base))
            return characters ? kNoCharacterEnd : QString();
        if (base != 0 && isNoSpaceLetter(base))
            return characters ? QStringLiteral("(?![\\p{M}\\p{Gr_Ext}\\p{EMod}\\x{200D}_])") : QStringLiteral("(?!_)");
        if (base != 0 && base != U'_')
            return QStringLiteral("(?![\\p{M}\\p{Gr_Ext}\\p{EMod}\\x{200D}]|(?![") + kNoSpaceScripts
                + QStringLiteral("])\\w)");
        return QStringLiteral("(?![\\w\\p{M}\\p{Gr_Ext}\\p{EMod}\\x{200D}])");
    }
    if (beforeLiteral) {
        if (isRegionalIndicator(after))
            return characters ? flagEdge() : QString();
        if (characters && continuesCharacter(after))
            return kNoCharacterStart;
        if (!isWordOrMark(after))
            return characters ? QStringLiteral("(?<!\\x{200D})") : QString();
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
                out += characterEnd(before);
            qsizetype length = 1;
            if (literal && !afterLiteral && !afterBoundary)
                out += characterStart(symbol ? p[i + 1].unicode() : codePointAt(p, i, length));
        }
        afterBoundary = false;
        if (c == u'\\' && i + 1 < n && p[i + 1] == u'b') {
            // The literal character right after, unless a quantifier may
            // leave it out.
            char32_t after = 0;
            const bool beforeLiteral = literalAfter(i, after);
            if (terms)
                out += termBoundary(afterLiteral, base, beforeLiteral, after);
            else if (boundaries == Boundaries::Engine)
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
                out += boundaries == Boundaries::None ? kAnyClusterRun : kCluster;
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
        out += characterEnd(before);
    unicode = true;
    return out;
}

namespace {

// A leaf's pattern as the engine compiles it, written from its pieces and
// edges: a word edge by what stands on its inner side (the first or last
// character, "?"), and where no word edge is asked, each run of characters
// matched whole (no character before it continues into it, none after it
// continues its last). It is what the translation above writes for the
// leaf's shown pattern.
void engineLeaf(const basRegExp::Expression &leaf, QString &out, Boundaries boundaries)
{
    const bool terms = boundaries == Boundaries::Terms;
    // The last thing written was a character (`before`; `base` the last of
    // its run that is no mark, 0 when the run is marks alone), or the word
    // edge before the first.
    bool afterLiteral = false;
    bool afterEdge = false;
    char32_t before = 0;
    char32_t base = 0;
    const auto wordEdge = [&](bool beforeLiteral, char32_t after) {
        if (terms)
            out += termBoundary(afterLiteral, base, beforeLiteral, after);
        else if (boundaries == Boundaries::Engine)
            out += engineBoundary(afterLiteral, before, beforeLiteral, after);
    };
    if (leaf.startEdge) {
        const QString first = leaf.pieces.isEmpty() ? QString() : leaf.pieces.front();
        qsizetype length = 1;
        wordEdge(!first.isEmpty(), first.isEmpty() ? 0 : codePointAt(first, 0, length));
        afterEdge = true;
    }
    for (const QString &piece : leaf.pieces) {
        if (piece.isEmpty()) {
            if (terms && afterLiteral)
                out += characterEnd(before);
            out += u'(';
            if (terms)
                out += kClusterStart;
            out += boundaries == Boundaries::None ? kAnyClusterRun : kCluster;
            out += u')';
            afterLiteral = afterEdge = false;
            base = 0;
            continue;
        }
        qsizetype length = 1;
        for (qsizetype i = 0; i < piece.size(); i += length) {
            const char32_t c = codePointAt(piece, i, length);
            if (terms && !afterLiteral && !afterEdge)
                out += characterStart(c);
            base = isMark(c) ? (afterLiteral ? base : 0) : c;
            before = c;
            afterLiteral = true;
            afterEdge = false;
            if (length == 1 && basRegExp::isPatternSymbol(piece[i]))
                out += u'\\';
            out += QStringView(piece).mid(i, length);
        }
    }
    if (leaf.endEdge)
        wordEdge(false, 0);
    else if (terms && afterLiteral)
        out += characterEnd(before);
}

// A leaf as the tree's walk reads it with the boundaries of terms: the
// engine finds its runs of characters, each with the word edges its place
// gives it and no rule of a character's edges; the walk reads those edges,
// and takes each "?" as one character, with the reading the plain search
// uses (see CharacterEdges). `parts`: each run's pattern in order; `before`
// and `after`: the word edges beside a "?" at the leaf's ends, empty where
// there are none.
struct LeafParts
{
    QStringList parts;
    std::vector<bool> one; // per piece: a "?"
    QString before, after;
};

LeafParts leafParts(const basRegExp::Expression &leaf)
{
    LeafParts out;
    const qsizetype count = leaf.pieces.size();
    for (qsizetype j = 0; j < count; ++j) {
        const QString &piece = leaf.pieces[j];
        out.one.push_back(piece.isEmpty());
        const bool first = j == 0, last = j == count - 1;
        if (piece.isEmpty()) {
            if (first && leaf.startEdge)
                out.before = termBoundary(false, 0, false, 0, false);
            if (last && leaf.endEdge)
                out.after = termBoundary(false, 0, false, 0, false);
            continue;
        }
        QString part;
        qsizetype length = 1;
        if (first && leaf.startEdge)
            part += termBoundary(false, 0, true, codePointAt(piece, 0, length), false);
        char32_t base = 0;
        for (qsizetype i = 0; i < piece.size(); i += length) {
            const char32_t c = codePointAt(piece, i, length);
            if (!isMark(c))
                base = c;
            if (length == 1 && basRegExp::isPatternSymbol(piece[i]))
                part += u'\\';
            part += QStringView(piece).mid(i, length);
        }
        if (last && leaf.endEdge)
            part += termBoundary(true, base, false, 0, false);
        out.parts << part;
    }
    return out;
}

} // namespace

QString enginePattern(const basRegExp::Expression &tree, Boundaries boundaries)
{
    QString out;
    basRegExp::render(tree, out, engineLeaf, boundaries, std::numeric_limits<qsizetype>::max());
    return out;
}

PatternMatcher::PatternMatcher(const QString &pattern, bool caseSensitive, bool lazy, Boundaries boundaries)
{
    bool unicode = false;
    const QString compiled = unicodeWordPattern(pattern, unicode, boundaries);
    compile(compiled, unicode, caseSensitive, lazy);
}

PatternMatcher PatternMatcher::engine(const QString &enginePattern, bool caseSensitive)
{
    PatternMatcher m;
    m.compile(enginePattern, true, caseSensitive, false);
    return m;
}

void PatternMatcher::compile(const QString &compiled, bool unicode, bool caseSensitive, bool lazy)
{
    // Nothing reads a group's text, and an engine that keeps thousands of
    // groups per text spends seconds on each: no group captures.
    QRegularExpression::PatternOptions options = QRegularExpression::DontCaptureOption;
    if (!caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    if (lazy)
        options |= QRegularExpression::InvertedGreedinessOption;
    if (unicode)
        options |= QRegularExpression::UseUnicodePropertiesOption;
    m_re = QRegularExpression(kMatchLimit + compiled, options);
    m_re.optimize();
    m_valid = m_re.isValid();
}

bool PatternMatcher::outgrown() const
{
    // The engine's own words for a compiled form beyond its size, and for
    // more lookbehinds than it measures.
    const QString e = m_re.errorString();
    return !m_valid
        && (e.contains(QLatin1String("too large"), Qt::CaseInsensitive)
            || e.contains(QLatin1String("lookbehind is too complicated"), Qt::CaseInsensitive));
}

Answer PatternMatcher::test(QStringView text, bool valid) const
{
    if (!m_valid)
        return Answer::No;
    const QRegularExpressionMatch m =
        m_re.match(text, 0, QRegularExpression::NormalMatch,
                   valid ? QRegularExpression::DontCheckSubjectStringMatchOption : QRegularExpression::NoMatchOption);
    if (m.hasMatch())
        return Answer::Yes;
    // A match that is not valid on a valid pattern is the engine giving up.
    return m.isValid() ? Answer::No : Answer::TooComplex;
}

bool PatternMatcher::matchAt(QStringView text, qsizetype at, qsizetype &end, bool valid) const
{
    end = -1;
    if (!m_valid)
        return true;
    QRegularExpression::MatchOptions options = QRegularExpression::AnchorAtOffsetMatchOption;
    if (valid)
        options |= QRegularExpression::DontCheckSubjectStringMatchOption;
    const QRegularExpressionMatch m = m_re.match(text, at, QRegularExpression::NormalMatch, options);
    if (m.hasMatch()) {
        end = m.capturedEnd(0);
        return true;
    }
    return m.isValid();
}

bool PatternMatcher::find(QStringView text, qsizetype offset, qsizetype &start, qsizetype &end, bool valid) const
{
    start = end = -1;
    if (!m_valid)
        return true;
    const QRegularExpressionMatch m =
        m_re.match(text, offset, QRegularExpression::NormalMatch,
                   valid ? QRegularExpression::DontCheckSubjectStringMatchOption : QRegularExpression::NoMatchOption);
    if (m.hasMatch()) {
        start = m.capturedStart(0);
        end = m.capturedEnd(0);
        return true;
    }
    return m.isValid();
}

namespace {

// ASCII characters as bits of a word, letters without their case where the
// search ignores it; a few characters share a bit.
uint64_t asciiBit(char16_t c, bool caseSensitive)
{
    if (!caseSensitive && c >= u'A' && c <= u'Z')
        c = char16_t(c + 32);
    return uint64_t(1) << (c % 64);
}

// The ASCII characters a part of an expression matches only where the
// text holds them: the literal characters of its leaves, those of every
// alternative of an "or".
uint64_t asciiNeeds(const basRegExp::Expression &e, bool caseSensitive)
{
    using basRegExp::Expression;
    uint64_t needs = 0;
    switch (e.kind) {
    case Expression::Leaf:
        for (QChar c : e.text)
            if (c.unicode() < 0x80)
                needs |= asciiBit(c.unicode(), caseSensitive);
        return needs;
    case Expression::Or:
        needs = ~uint64_t(0);
        for (const Expression &p : e.parts)
            needs &= asciiNeeds(p, caseSensitive);
        return e.parts.empty() ? 0 : needs;
    case Expression::And:
    case Expression::Group:
    case Expression::Sequence:
        for (const Expression &p : e.parts)
            needs |= asciiNeeds(p, caseSensitive);
        return needs;
    case Expression::AnyRun:
    case Expression::AnyText:
        return 0;
    }
    return 0;
}

// What a text holds of those characters. Without letter case a few other
// characters match ASCII letters (KELVIN SIGN a "k", LONG S an "s", the
// dotted and dotless I an "i"): they count as those letters.
uint64_t foldsToAscii(char16_t u)
{
    uint64_t held = 0;
    if (u == 0x130 || u == 0x131)
        held |= asciiBit(u'i', false);
    for (const char32_t other :
         {QChar::toCaseFolded(char32_t(u)), QChar::toLower(char32_t(u)), QChar::toUpper(char32_t(u))})
        if (other < 0x80)
            held |= asciiBit(char16_t(other), false);
    return held;
}

// Whether every match of a part holds a character typed that no ASCII
// character matches: a text of ASCII alone then holds none.
bool otherNeeded(const basRegExp::Expression &e, bool caseSensitive)
{
    using basRegExp::Expression;
    switch (e.kind) {
    case Expression::Leaf:
        return std::any_of(e.text.begin(), e.text.end(), [&](QChar c) {
            return c.unicode() >= 0x80 && (caseSensitive || foldsToAscii(c.unicode()) == 0);
        });
    case Expression::Or:
        return !e.parts.empty()
            && std::all_of(e.parts.begin(), e.parts.end(),
                           [&](const Expression &p) { return otherNeeded(p, caseSensitive); });
    case Expression::And:
    case Expression::Group:
    case Expression::Sequence:
        return std::any_of(e.parts.begin(), e.parts.end(),
                           [&](const Expression &p) { return otherNeeded(p, caseSensitive); });
    case Expression::AnyRun:
    case Expression::AnyText:
        return false;
    }
    return false;
}

uint64_t asciiHeld(QStringView text, bool caseSensitive)
{
    // The few such characters, found once from the same tables: a long
    // text of other scripts then costs one look per character.
    static const std::vector<bool> folds = [] {
        std::vector<bool> f(0x10000, false);
        for (char32_t u = 0x80; u < 0x10000; ++u)
            f[u] = foldsToAscii(char16_t(u)) != 0;
        return f;
    }();
    uint64_t held = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            held |= asciiBit(u, caseSensitive);
        else if (!caseSensitive && folds[u])
            held |= foldsToAscii(u);
    }
    return held;
}

} // namespace

struct ExpressionMatcher::Node
{
    basRegExp::Expression::Kind kind = basRegExp::Expression::Sequence;
    bool inPhrase = false;
    std::vector<Node> parts;
    // Leaf: its pattern among the compiled ones; a phrase found by one
    // pattern of its own (see build): that pattern.
    int32_t leaf = -1;
    int32_t whole = -1;
    // No "*" beneath: its spans begin and end where its leaves' matches do,
    // so its walk goes from match to match (see earliestAt).
    bool noStar = true;
    // A term of "?" and "*" alone that a field holds wherever it holds this
    // many characters (see countedOnes); -1 for any other node.
    int32_t counted = -1;
};

namespace {

using basRegExp::Expression;

// A pattern this long takes the engine a good part of a second to compile
// (thousands of "or" terms): it is compiled on another thread meanwhile.
constexpr qsizetype kCompileAsideLength = 4096;

// From this many leaves on, a name is first tested against the folded
// pattern without boundaries (see ExpressionMatcher::m_candidates).
constexpr int32_t kCandidateParts = 16;

// A phrase of up to this many leaves, and no "and", is found by one pattern
// of its own: one test of the text rather than a walk over its spans.
constexpr int32_t kWholeLeaves = 16;

// The best (least or greatest, by `better`) of the values set so far at
// places up to a given one; a value set is never taken back.
template <typename Better>
class PrefixBest
{
public:
    PrefixBest(std::vector<qsizetype> &tree, size_t size, qsizetype empty, Better better)
        : m_tree(tree), m_empty(empty), m_better(std::move(better))
    {
        m_tree.assign(size, empty);
    }
    void improve(size_t at, qsizetype value)
    {
        for (size_t i = at + 1; i <= m_tree.size(); i += i & (~i + 1))
            if (m_better(value, m_tree[i - 1]))
                m_tree[i - 1] = value;
    }
    qsizetype best(size_t upTo) const
    {
        qsizetype out = m_empty;
        for (size_t i = upTo + 1; i > 0; i -= i & (~i + 1))
            if (m_better(m_tree[i - 1], out))
                out = m_tree[i - 1];
        return out;
    }

private:
    std::vector<qsizetype> &m_tree;
    qsizetype m_empty;
    Better m_better;
};

int32_t leafCount(const Expression &e)
{
    int32_t n = e.kind == Expression::Leaf ? 1 : 0;
    for (const Expression &p : e.parts)
        n += leafCount(p);
    return n;
}

// A pattern to compile, and the ASCII characters it needs (see asciiNeeds).
struct Compiled
{
    QString pattern;
    uint64_t needs = 0;
    uint8_t literalEdges = 0;
    // Compiled only when first asked (see ExpressionMatcher::pattern).
    bool later = false;
    // See ExpressionMatcher::m_lengths.
    qsizetype length = -1;
    // A leaf with "?" that the walk reads itself (see leafParts).
    bool walk = false;
    LeafParts parts;
};

// The patterns to compile, each once however many leaves have it (a text of
// many groups repeats its blanks between them).
struct Patterns
{
    std::vector<Compiled> list;
    QHash<QString, int32_t> index;

    int32_t add(const QString &pattern, uint64_t needs, uint8_t literalEdges, bool later, qsizetype length = -1,
                const LeafParts *parts = nullptr)
    {
        const auto it = index.constFind(pattern);
        if (it != index.constEnd()) {
            list[size_t(it.value())].later = list[size_t(it.value())].later && later;
            return it.value();
        }
        list.push_back({pattern, needs, literalEdges, later, length, parts != nullptr, parts ? *parts : LeafParts()});
        index.insert(pattern, int32_t(list.size() - 1));
        return int32_t(list.size() - 1);
    }
};

// Whether a leaf begins (1) and ends (2) with a character typed, whose
// edge is then a character's edge.
uint8_t literalEdges(const Expression &leaf)
{
    if (leaf.pieces.isEmpty())
        return 0;
    return uint8_t((leaf.pieces.front().isEmpty() ? 0 : 1) | (leaf.pieces.back().isEmpty() ? 0 : 2));
}

// A leaf of "?" alone.
bool onesAlone(const Expression &e)
{
    return e.kind == Expression::Leaf && !e.pieces.isEmpty()
        && std::all_of(e.pieces.begin(), e.pieces.end(), [](const QString &p) { return p.isEmpty(); });
}

// The characters a term of "?" and "*" alone needs, where that count is all
// it needs: a field holds it wherever it holds as many characters, the
// first "?" at the field's start and the last at its end, where the word
// edge beside a "?" always lies, and a "*" between them taking the rest. A
// run of "?" with a word edge at both ends is not one: a field longer than
// it holds it only where a word edge lies at each end. -1: not such a term.
int32_t countedOnes(const Expression &e)
{
    if (onesAlone(e))
        return e.startEdge && e.endEdge ? -1 : int32_t(e.pieces.size());
    if (e.kind != Expression::Sequence)
        return -1;
    int32_t count = 0;
    bool star = false;
    for (const Expression &p : e.parts) {
        if (p.kind == Expression::AnyRun)
            star = true;
        else if (onesAlone(p))
            count += int32_t(p.pieces.size());
        else
            return -1;
    }
    return star ? count : -1;
}

// Every leaf of "?" alone: nothing typed to look for.
bool nothingTyped(const Expression &e)
{
    if (e.kind == Expression::Leaf)
        return onesAlone(e);
    return std::all_of(e.parts.begin(), e.parts.end(), [](const Expression &p) { return nothingTyped(p); });
}

bool holdsAnd(const Expression &e, bool besideText)
{
    if (e.kind == Expression::And && (!besideText || e.inPhrase))
        return true;
    return std::any_of(e.parts.begin(), e.parts.end(), [&](const Expression &p) { return holdsAnd(p, besideText); });
}

// The node of `e` and the patterns it compiles, appended to `patterns`.
// `anywhere`: the node is asked only whether it occurs in the text (not
// beside other parts of a phrase). `later`: its patterns are compiled only
// when first asked.
void build(const Expression &e, bool anywhere, bool later, bool caseSensitive, Boundaries boundaries,
           ExpressionMatcher::Node &node, Patterns &patterns)
{
    node.kind = e.kind;
    node.inPhrase = e.inPhrase;
    if (e.kind == Expression::Leaf) {
        // Characters alone, without a "?": a match as long as they are.
        qsizetype length = 0;
        for (const QString &piece : e.pieces)
            length = length < 0 || piece.isEmpty() ? -1 : length + piece.size();
        // With the terms' boundaries a character's edges, and "?", are read
        // by the walk as the plain search reads them: the engine is asked
        // only for runs of characters and the word edges.
        if (boundaries == Boundaries::Terms && !e.pieces.isEmpty()) {
            node.counted = countedOnes(e);
            const LeafParts parts = leafParts(e);
            if (length > 0) {
                node.leaf = patterns.add(parts.parts.front(), asciiNeeds(e, caseSensitive), literalEdges(e), later,
                                         length);
            } else {
                node.leaf = patterns.add(QStringLiteral("(*WALK)") + enginePattern(e, boundaries),
                                         asciiNeeds(e, caseSensitive), 0, later, -1, &parts);
            }
            return;
        }
        node.leaf = patterns.add(enginePattern(e, boundaries), asciiNeeds(e, caseSensitive), literalEdges(e), later,
                                 e.pieces.isEmpty() ? -1 : length);
        return;
    }
    node.counted = countedOnes(e);
    if (anywhere && e.kind == Expression::Sequence && leafCount(e) <= kWholeLeaves && basRegExp::PatternIsExact(e)) {
        node.whole = patterns.add(enginePattern(e, boundaries), asciiNeeds(e, caseSensitive), 0, later);
        // Its leaves decide a text that is not all ASCII, each edge read
        // as the plain search reads it.
        later = true;
    }
    const bool partsAnywhere = anywhere
        && (e.kind == Expression::Or || e.kind == Expression::Group || (e.kind == Expression::And && !e.inPhrase));
    node.parts.resize(e.parts.size());
    node.noStar = e.kind != Expression::AnyRun && e.kind != Expression::AnyText;
    for (size_t i = 0; i < e.parts.size(); ++i) {
        build(e.parts[i], partsAnywhere, later, caseSensitive, boundaries, node.parts[i], patterns);
        node.noStar = node.noStar && node.parts[i].noStar;
    }
}

// Not inside a surrogate pair: a place the engine may start at.
bool startsCharacter(QStringView text, qsizetype i)
{
    return i == 0 || i >= text.size() || !(text[i].isLowSurrogate() && text[i - 1].isHighSurrogate());
}

// A folded pattern. The boundaries of a user's words take a lookahead or a
// lookbehind at each edge of each term, and with thousands of "or" terms
// the engine takes the pattern no more (too large, or too many lookbehinds):
// such a pattern is compiled with the engine's own boundaries, the tree
// deciding with the user's wherever it can decide at all.
PatternMatcher foldedMatcher(const QString &pattern, bool caseSensitive, Boundaries boundaries)
{
    PatternMatcher m(pattern, caseSensitive, false, boundaries);
    if (boundaries == Boundaries::Terms && m.outgrown())
        m = PatternMatcher(pattern, caseSensitive, false, Boundaries::Engine);
    return m;
}

// The same for a tree, its pattern written from its nodes.
PatternMatcher foldedMatcher(const Expression &tree, bool caseSensitive, Boundaries boundaries)
{
    PatternMatcher m = PatternMatcher::engine(enginePattern(tree, boundaries), caseSensitive);
    if (boundaries == Boundaries::Terms && m.outgrown())
        m = PatternMatcher::engine(enginePattern(tree, Boundaries::Engine), caseSensitive);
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

namespace {

// The word edge beside a "?" at a leaf's end (see leafParts). It reads the
// one character on each side of its place, so the engine is asked once
// per pair of characters and its answer kept, not once per place of a
// field.
class SideEdge
{
public:
    // There is such an edge (a "?" at that end), and the engine took it.
    bool isValid() const { return m_present && m_edge.isValid(); }
    const PatternMatcher &pattern() const { return m_edge; }
    void compile(const QString &pattern, bool caseSensitive)
    {
        m_edge = PatternMatcher::engine(pattern, caseSensitive);
        m_present = true;
    }
    // At place p of the text; false when the engine gave up. valid: the
    // text is valid UTF-16 (else the engine reads the text itself).
    bool at(QStringView text, qsizetype p, bool valid, bool &holds)
    {
        if (!valid)
            return ask(text, p, holds);
        const qsizetype n = text.size();
        qsizetype length = 0;
        const char32_t before = p > 0 ? codePointEndingAt(text, p, length) : kNone;
        const char32_t after = p < n ? codePointStartingAt(text, p) : kNone;
        if (before < 0x80 && after < 0x80) {
            int8_t &known = m_ascii[size_t(before * 0x80 + after)];
            if (known == 0) {
                if (!ask(text.mid(p - 1, 2), 1, holds))
                    return false;
                known = holds ? 2 : 1;
            }
            holds = known == 2;
            return true;
        }
        const uint64_t key = (uint64_t(before) << 32) | after;
        const auto it = m_other.constFind(key);
        if (it != m_other.constEnd()) {
            holds = it.value();
            return true;
        }
        const qsizetype from = p - length;
        qsizetype to = p;
        if (after != kNone)
            to += after > 0xFFFF ? 2 : 1;
        if (!ask(text.mid(from, to - from), length, holds))
            return false;
        // The pairs of a catalogue of many scripts are many: the memory
        // kept stays small.
        if (m_other.size() >= kMostKept)
            m_other.clear();
        m_other.insert(key, holds);
        return true;
    }

private:
    static constexpr char32_t kNone = 0x110000;
    static constexpr qsizetype kMostKept = 1 << 16;

    static char32_t codePointEndingAt(QStringView t, qsizetype p, qsizetype &length)
    {
        if (p >= 2 && t[p - 1].isLowSurrogate() && t[p - 2].isHighSurrogate()) {
            length = 2;
            return QChar::surrogateToUcs4(t[p - 2], t[p - 1]);
        }
        length = 1;
        return t[p - 1].unicode();
    }
    static char32_t codePointStartingAt(QStringView t, qsizetype p)
    {
        if (p + 1 < t.size() && t[p].isHighSurrogate() && t[p + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(t[p], t[p + 1]);
        return t[p].unicode();
    }
    bool ask(QStringView text, qsizetype p, bool &holds) const
    {
        qsizetype end = -1;
        if (!m_edge.matchAt(text, p, end, false))
            return false;
        holds = end == p;
        return true;
    }

    PatternMatcher m_edge;
    bool m_present = false;
    // Pairs of ASCII characters: 0 not asked yet, 1 no edge, 2 an edge.
    std::array<int8_t, 0x80 * 0x80> m_ascii{};
    QHash<uint64_t, bool> m_other;
};

} // namespace

struct ExpressionMatcher::Walk
{
    LeafParts layout;
    bool compiled = false;
    // Per piece: the index of its run's pattern in `parts`, -1 for a "?".
    std::vector<int32_t> pieces;
    std::vector<PatternMatcher> parts;
    SideEdge before, after;
    // The first run of characters, and the "?" before it: where the
    // engine's finds of that run put a match's start.
    int32_t first = -1;
    int32_t onesBefore = 0;
};

ExpressionMatcher::ExpressionMatcher(const basRegExp::ExpressionTree &tree, const QString &folded,
                                     bool caseSensitive, const BuildStep &step, Boundaries boundaries,
                                     bool foldedFirst)
{
    m_caseSensitive = caseSensitive;
    Patterns compiled;
    auto root = std::make_unique<Node>();
    if (tree)
        build(*tree, true, false, caseSensitive, boundaries, *root, compiled);
    const std::vector<Compiled> &patterns = compiled.list;
    const auto total = int32_t(std::count_if(patterns.begin(), patterns.end(), [](const Compiled &p) { return !p.later; }));
    // An "and" beside text asks its operands first: the folded pattern
    // without boundaries would try each at every place.
    m_phraseAnd = tree && holdsAnd(*tree, true);
    m_otherNeeded = tree && otherNeeded(*tree, caseSensitive);
    const bool candidates = total >= kCandidateParts && boundaries == Boundaries::Terms && !m_phraseAnd;
    // A tree's patterns are written from its nodes; the folded text is
    // compiled as it is only where there is no tree (a raw pattern).
    const auto buildFolded = [=] {
        return tree ? foldedMatcher(*tree, caseSensitive, boundaries) : foldedMatcher(folded, caseSensitive, boundaries);
    };
    const auto buildCandidates = [=] {
        return tree ? PatternMatcher::engine(enginePattern(*tree, Boundaries::None), caseSensitive)
                    : PatternMatcher(folded, caseSensitive, false, Boundaries::None);
    };
    const qsizetype foldedLength = tree ? basRegExp::ExpressionPattern(*tree).size() : folded.size();
    if (step && foldedLength > kCompileAsideLength) {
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
    if (!tree || !m_folded.isValid())
        return;
    // A few leaves: the folded pattern with the terms' boundaries answers as
    // the tree does, in one test, and seldom runs out of steps (the tree
    // then answers).
    // Not for an "and": its folded pattern tries each operand at every
    // place of the text, where the operands asked one by one are each one
    // search.
    // Nor for a text of "?" and "*" alone: its engine pattern tries a run
    // of clusters from every place, where the walk reads a field's
    // characters once.
    if (foldedFirst && boundaries == Boundaries::Terms && total < kCandidateParts && basRegExp::PatternIsExact(*tree)
        && !holdsAnd(*tree, false) && !nothingTyped(*tree))
        m_foldedFirst = !PatternMatcher::engine(enginePattern(*tree, Boundaries::Terms), caseSensitive).outgrown();
    m_leaves.resize(patterns.size());
    m_later.resize(patterns.size());
    m_walks.resize(patterns.size());
    for (size_t k = 0; k < patterns.size(); ++k) {
        const Compiled &p = patterns[k];
        m_needs.push_back(p.needs);
        m_anyNeeds = m_anyNeeds || p.needs != 0;
        m_literalEdges.push_back(p.literalEdges);
        m_lengths.push_back(p.length);
        if (p.walk) {
            m_walks[k] = std::make_unique<Walk>();
            m_walks[k]->layout = p.parts;
        }
        if (p.later) {
            m_later[k] = p.pattern;
            continue;
        }
        const PatternMatcher *refused = nullptr;
        if (p.walk) {
            refused = compileWalk(*m_walks[k]);
        } else {
            m_leaves[k] = PatternMatcher::engine(p.pattern, caseSensitive);
            if (!m_leaves[k].isValid())
                refused = &m_leaves[k];
        }
        ++m_partCount;
        // A part the engine refuses: the search is refused with the
        // engine's words (the folded pattern alone reads a character's
        // edges, and "?", by the engine's rules, not the search's).
        if (refused) {
            m_refused = *refused;
            return;
        }
        // Each leaf costs about a millisecond to compile: the caller may run
        // its events or end the building between them. What was built is
        // kept for whoever frees the matcher (see SearchClose); a stopped
        // matcher answers by the folded pattern.
        if (step && step(m_partCount, total)) {
            m_stopped = true;
            return;
        }
    }
    m_matches.resize(m_leaves.size());
    m_root = std::move(root);
}

ExpressionMatcher::~ExpressionMatcher() = default;

bool ExpressionMatcher::isValid() const
{
    return m_folded.isValid() && !m_refused.has_value();
}

QString ExpressionMatcher::errorString() const
{
    return m_refused ? m_refused->errorString() : m_folded.errorString();
}

bool ExpressionMatcher::outgrown() const
{
    return m_folded.outgrown() || (m_refused && m_refused->outgrown());
}

const PatternMatcher *ExpressionMatcher::compileWalk(Walk &w) const
{
    w.compiled = true;
    int32_t run = 0;
    for (const bool one : w.layout.one) {
        if (one) {
            w.pieces.push_back(-1);
            if (w.first < 0)
                ++w.onesBefore;
            continue;
        }
        if (w.first < 0)
            w.first = int32_t(w.pieces.size());
        w.pieces.push_back(run);
        w.parts.push_back(PatternMatcher::engine(w.layout.parts[run++], m_caseSensitive));
        if (!w.parts.back().isValid())
            return &w.parts.back();
    }
    if (!w.layout.before.isEmpty())
        w.before.compile(w.layout.before, m_caseSensitive);
    if (!w.layout.after.isEmpty())
        w.after.compile(w.layout.after, m_caseSensitive);
    if (!w.layout.before.isEmpty() && !w.before.isValid())
        return &w.before.pattern();
    if (!w.layout.after.isEmpty() && !w.after.isValid())
        return &w.after.pattern();
    return nullptr;
}

CharacterEdges &ExpressionMatcher::edges(QStringView text) const
{
    if (!m_edges)
        m_edges.emplace(text);
    return *m_edges;
}

Answer ExpressionMatcher::walkFrom(int32_t k, QStringView text, qsizetype s, qsizetype &e) const
{
    Walk &w = *m_walks[size_t(k)];
    if (!w.compiled)
        compileWalk(w);
    e = -1;
    CharacterEdges &edge = edges(text);
    const qsizetype n = text.size();
    if (!edge.at(s))
        return Answer::No;
    bool holds = true;
    if (w.before.isValid() && !w.before.at(text, s, m_valid, holds))
        return Answer::TooComplex;
    if (!holds)
        return Answer::No;
    if (w.first < 0) {
        // "?" alone: the characters along the edges read from the start.
        qsizetype i = std::lower_bound(m_edgeList.begin(), m_edgeList.end(), s) - m_edgeList.begin();
        while (edgeAt(text, size_t(i)) >= 0 && edgeAt(text, size_t(i)) < s)
            ++i;
        if (edgeAt(text, size_t(i)) != s)
            return Answer::No;
        const qsizetype p = edgeAt(text, size_t(i) + w.pieces.size());
        if (p < 0)
            return Answer::No;
        if (w.after.isValid() && !w.after.at(text, p, m_valid, holds))
            return Answer::TooComplex;
        if (!holds)
            return Answer::No;
        e = p;
        return Answer::Yes;
    }
    qsizetype end = -1;
    qsizetype p = s;
    for (size_t j = 0; j < w.pieces.size(); ++j) {
        if (w.pieces[j] < 0) {
            // One character, from an edge to the next.
            if (p >= n)
                return Answer::No;
            p = edge.next(p);
            continue;
        }
        if (!w.parts[size_t(w.pieces[j])].matchAt(text, p, end, m_valid))
            return Answer::TooComplex;
        if (end < 0)
            return Answer::No;
        // The run ends where a character does: the last where a match may
        // end, one before a "?" at the edge that character begins at.
        if (j + 1 == w.pieces.size() ? !edge.endsAt(end) : !edge.at(end))
            return Answer::No;
        p = end;
    }
    if (w.after.isValid() && !w.after.at(text, p, m_valid, holds))
        return Answer::TooComplex;
    if (!holds)
        return Answer::No;
    e = p;
    return Answer::Yes;
}

qsizetype ExpressionMatcher::edgeAt(QStringView text, size_t i) const
{
    if (m_edgeList.empty()) {
        m_edgeList.push_back(0);
        m_edgeListEnds = text.isEmpty();
    }
    const qsizetype n = text.size();
    if (i >= m_edgeList.size() && !m_edgeListEnds) {
        if (m_ascii) {
            // Every place of ASCII is an edge but inside a CR LF.
            for (qsizetype p = m_edgeList.back(); i >= m_edgeList.size() && p < n;) {
                p += p + 1 < n && text[p] == u'\r' && text[p + 1] == u'\n' ? 2 : 1;
                m_edgeList.push_back(p);
            }
        } else {
            CharacterEdges &edge = edges(text);
            while (i >= m_edgeList.size() && m_edgeList.back() < n)
                m_edgeList.push_back(edge.next(m_edgeList.back()));
        }
        m_edgeListEnds = m_edgeList.back() >= n;
    }
    return i < m_edgeList.size() ? m_edgeList[i] : -1;
}

bool ExpressionMatcher::holdsCharacters(QStringView text, qsizetype count) const
{
    // A character is one unit at least.
    if (text.size() < count)
        return false;
    return edgeAt(text, size_t(count)) >= 0;
}

Answer ExpressionMatcher::onesMatches(Walk &w, QStringView text,
                                      std::vector<std::pair<qsizetype, qsizetype>> &spans, bool first) const
{
    const auto count = size_t(w.pieces.size());
    if (text.size() < qsizetype(count))
        return Answer::Yes;
    for (size_t i = 0;; ++i) {
        bool holds = true;
        // Stop is asked now and then: each place costs little.
        if ((i & 255) == 255 && basRegExp::pollStop())
            return Answer::No;
        const qsizetype end = edgeAt(text, i + count);
        if (end < 0)
            return Answer::Yes;
        const qsizetype start = m_edgeList[i];
        if (w.before.isValid() && !w.before.at(text, start, m_valid, holds))
            return Answer::TooComplex;
        if (holds && w.after.isValid() && !w.after.at(text, end, m_valid, holds))
            return Answer::TooComplex;
        if (!holds)
            continue;
        spans.emplace_back(start, end);
        if (first)
            return Answer::Yes;
    }
}

Answer ExpressionMatcher::walkMatches(int32_t k, QStringView text,
                                      std::vector<std::pair<qsizetype, qsizetype>> &spans, bool first) const
{
    Walk &w = *m_walks[size_t(k)];
    if (!w.compiled)
        compileWalk(w);
    if (w.first < 0)
        return onesMatches(w, text, spans, first);
    CharacterEdges &edge = edges(text);
    const qsizetype n = text.size();
    const auto tryFrom = [&](qsizetype s) {
        qsizetype e = -1;
        const Answer a = walkFrom(k, text, s, e);
        if (a == Answer::Yes && (spans.empty() || spans.back().first < s))
            spans.emplace_back(s, e);
        return a;
    };
    const PatternMatcher &m = w.parts[size_t(w.pieces[size_t(w.first)])];
    for (qsizetype from = 0; from <= n;) {
        if (first && !spans.empty())
            break;
        if (basRegExp::pollStop())
            return Answer::No;
        qsizetype q = 0, qe = 0;
        if (!m.find(text, from, q, qe, m_valid))
            return Answer::TooComplex;
        if (q < 0)
            break;
        // Back over the "?" before the run, one character each.
        qsizetype s = q;
        bool whole = true;
        for (int32_t i = 0; i < w.onesBefore && whole; ++i) {
            whole = s > 0 && edge.at(s);
            if (whole)
                s = edge.previous(s);
        }
        if (whole && tryFrom(s) == Answer::TooComplex)
            return Answer::TooComplex;
        from = q + (q + 1 < n && text[q].isHighSurrogate() && text[q + 1].isLowSurrogate() ? 2 : 1);
    }
    return Answer::Yes;
}

class ExpressionMatcher::Buffer
{
public:
    explicit Buffer(const ExpressionMatcher &owner) : m_owner(owner)
    {
        if (!owner.m_spare.empty()) {
            v = std::move(owner.m_spare.back());
            owner.m_spare.pop_back();
        }
    }
    ~Buffer() { m_owner.m_spare.push_back(std::move(v)); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    std::vector<qsizetype> v;

private:
    const ExpressionMatcher &m_owner;
};

class ExpressionMatcher::PointsBuffer
{
public:
    explicit PointsBuffer(const ExpressionMatcher &owner) : m_owner(owner)
    {
        if (!owner.m_sparePoints.empty()) {
            v = std::move(owner.m_sparePoints.back());
            owner.m_sparePoints.pop_back();
        }
        v.clear();
    }
    ~PointsBuffer() { m_owner.m_sparePoints.push_back(std::move(v)); }
    PointsBuffer(const PointsBuffer &) = delete;
    PointsBuffer &operator=(const PointsBuffer &) = delete;
    Points v;

private:
    const ExpressionMatcher &m_owner;
};

const PatternMatcher &ExpressionMatcher::pattern(int32_t k) const
{
    QString &later = m_later[size_t(k)];
    if (!later.isEmpty()) {
        m_leaves[size_t(k)] = PatternMatcher::engine(later, m_caseSensitive);
        later.clear();
    }
    return m_leaves[size_t(k)];
}

bool ExpressionMatcher::wholeAtEdges(int32_t k, QStringView text, qsizetype s, qsizetype e) const
{
    const uint8_t edges = m_literalEdges[size_t(k)];
    if (m_ascii || edges == 0)
        return true;
    CharacterEdges &edge = this->edges(text);
    return ((edges & 1) == 0 || edge.at(s)) && ((edges & 2) == 0 || edge.endsAt(e));
}

namespace {

// Whether a text is valid UTF-16, for the engine not to check it on every
// call: a text with no surrogate at all is (most texts), looked for eight
// units a step; one with surrogates is read pair by pair.
bool validUtf16(QStringView text)
{
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i high = _mm_set1_epi16(short(0xF800)), surrogate = _mm_set1_epi16(short(0xD800));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), surrogate)))
            return text.isValidUtf16();
    }
#endif
    for (; i < n; ++i)
        if ((p[i] & 0xF800) == 0xD800)
            return text.isValidUtf16();
    return true;
}

} // namespace

Answer ExpressionMatcher::test(QStringView text) const
{
    if (!m_root || m_stopped)
        return m_folded.test(text);
    m_edges.reset();
    m_edgeList.clear();
    m_edgeListEnds = false;
    m_ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (m_ascii && m_otherNeeded)
        return Answer::No;
    m_valid = m_ascii || validUtf16(text);
    // The folded pattern reads a character's edges by hand: on a text that
    // is not all ASCII the leaves answer, each edge read as the plain search
    // reads it.
    if (m_foldedFirst && m_ascii) {
        const Answer a = m_folded.test(text, true);
        if (a != Answer::TooComplex)
            return a;
    }
    // Most names hold none of the terms even where word edges are not
    // asked for: one test of the folded pattern without them rules those
    // out, as fast as the folded pattern alone.
    if (m_candidates.isValid() && m_candidates.test(text, m_valid) == Answer::No)
        return Answer::No;
    ++m_round;
    // No part needs an ASCII character (terms of other scripts alone): the
    // text need not be read for them.
    return found(*m_root, text, m_anyNeeds ? asciiHeld(text, m_caseSensitive) : 0);
}

Answer ExpressionMatcher::leafMatches(int32_t leaf, QStringView text, uint64_t held,
                                      const std::function<void(qsizetype, qsizetype)> &each) const
{
    // A pattern whose characters the text lacks finds nothing there.
    if ((m_needs[size_t(leaf)] & ~held) != 0)
        return Answer::Yes;
    // Found once per text, however often the walk asks.
    Matches &found = m_matches[size_t(leaf)];
    if (found.round != m_round && m_walks[size_t(leaf)]) {
        found.round = m_round;
        found.spans.clear();
        found.answer = walkMatches(leaf, text, found.spans);
    }
    if (found.round != m_round) {
        found.round = m_round;
        found.answer = Answer::Yes;
        found.spans.clear();
        const PatternMatcher &m = pattern(leaf);
        const qsizetype n = text.size();
        qsizetype from = 0;
        while (from <= n) {
            // Stopped: the run is to stop (the answer no longer matters).
            if (basRegExp::pollStop()) {
                found.answer = Answer::No;
                break;
            }
            qsizetype s = 0, e = 0;
            if (!m.find(text, from, s, e, m_valid)) {
                found.answer = Answer::TooComplex;
                break;
            }
            if (s < 0)
                break;
            if (wholeAtEdges(leaf, text, s, e))
                found.spans.emplace_back(s, e);
            // On to the next character, a surrogate pair being one.
            from = s + (s + 1 < n && text[s].isHighSurrogate() && text[s + 1].isLowSurrogate() ? 2 : 1);
        }
    }
    if (found.answer != Answer::Yes)
        return found.answer;
    for (const auto &[s, e] : found.spans)
        each(s, e);
    return Answer::Yes;
}

Answer ExpressionMatcher::found(const Node &node, QStringView text, uint64_t held) const
{
    switch (node.kind) {
    case Expression::Or: {
        bool undecided = false;
        for (const Node &p : node.parts) {
            const Answer a = found(p, text, held);
            if (a == Answer::Yes)
                return a;
            undecided = undecided || a == Answer::TooComplex;
        }
        return undecided ? Answer::TooComplex : Answer::No;
    }
    case Expression::And:
        if (!node.inPhrase) {
            // Each operand found on its own, anywhere: most texts lack one.
            bool undecided = false;
            for (const Node &p : node.parts) {
                const Answer a = found(p, text, held);
                if (a == Answer::No)
                    return a;
                undecided = undecided || a == Answer::TooComplex;
            }
            return undecided ? Answer::TooComplex : Answer::Yes;
        }
        break;
    case Expression::Group:
        return found(node.parts.front(), text, held);
    case Expression::AnyText:
        return text.isEmpty() ? Answer::No : Answer::Yes;
    case Expression::AnyRun:
        return Answer::Yes;
    case Expression::Leaf:
    case Expression::Sequence:
        if (node.counted >= 0)
            return holdsCharacters(text, node.counted) ? Answer::Yes : Answer::No;
        // A phrase's own pattern reads a character's edges by hand: on a
        // text that is not all ASCII its leaves answer.
        if (node.leaf >= 0 && m_walks[size_t(node.leaf)]) {
            // Found already in full for this text, or else to its first
            // match alone: a hit needs no more.
            if (m_matches[size_t(node.leaf)].round == m_round || (m_needs[size_t(node.leaf)] & ~held) != 0) {
                bool any = false;
                const Answer a =
                    leafMatches(node.leaf, text, held, [&](qsizetype, qsizetype) { any = true; });
                return a == Answer::Yes && !any ? Answer::No : a;
            }
            m_firstSpans.clear();
            const Answer a = walkMatches(node.leaf, text, m_firstSpans, true);
            return a == Answer::Yes && m_firstSpans.empty() ? Answer::No : a;
        }
        if (node.leaf >= 0 || (node.whole >= 0 && m_ascii)) {
            const int32_t k = node.leaf >= 0 ? node.leaf : node.whole;
            if ((m_needs[size_t(k)] & ~held) != 0)
                return Answer::No;
            const PatternMatcher &m = pattern(k);
            const qsizetype n = text.size();
            for (qsizetype from = 0; from <= n;) {
                // Stopped: the run is to stop (the answer no longer matters).
                if (basRegExp::pollStop())
                    return Answer::No;
                qsizetype s = 0, e = 0;
                if (!m.find(text, from, s, e, m_valid))
                    return Answer::TooComplex;
                if (s < 0)
                    break;
                if (wholeAtEdges(k, text, s, e))
                    return Answer::Yes;
                from = s + (s + 1 < n && text[s].isHighSurrogate() && text[s + 1].isLowSurrogate() ? 2 : 1);
            }
            return Answer::No;
        }
        break;
    }
    // One term with "*" beside it ("*日?語*"): the "*" take any text around
    // wherever the term lies, so the term's first match answers, with no
    // list of the places each part may start and end at.
    if (node.kind == Expression::Sequence) {
        const Node *term = nullptr;
        bool more = false;
        for (const Node &p : node.parts) {
            if (p.kind == Expression::AnyRun)
                continue;
            more = more || term != nullptr || p.kind != Expression::Leaf;
            term = &p;
        }
        if (term && !more)
            return found(*term, text, held);
    }
    // A text that lacks an operand of an "and" beside text holds no span.
    if (m_phraseAnd && operandsHeld(node, text, held) == Answer::No)
        return Answer::No;
    // A phrase of many leaves, or one holding an "and": its spans.
    if (node.noStar) {
        PointsBuffer first(*this);
        const Answer a = earliestAt(node, text, held, nullptr, first.v);
        if (a == Answer::TooComplex)
            return a;
        return first.v.empty() ? Answer::No : Answer::Yes;
    }
    const qsizetype n = text.size();
    const qsizetype none = n + 1;
    Buffer rest(*this), first(*this);
    rest.v.assign(size_t(n + 2), none);
    for (qsizetype e = 0; e <= n; ++e)
        if (startsCharacter(text, e))
            rest.v[size_t(e)] = e;
    const Answer a = earliest(node, text, held, rest.v, first.v);
    if (a == Answer::TooComplex)
        return a;
    return std::any_of(first.v.begin(), first.v.end(), [&](qsizetype e) { return e < none; }) ? Answer::Yes
                                                                                              : Answer::No;
}

Answer ExpressionMatcher::operandsHeld(const Node &node, QStringView text, uint64_t held) const
{
    switch (node.kind) {
    case Expression::Sequence:
        for (const Node &p : node.parts)
            if (operandsHeld(p, text, held) == Answer::No)
                return Answer::No;
        return Answer::Yes;
    case Expression::Group:
        return operandsHeld(node.parts.front(), text, held);
    case Expression::And:
        if (node.inPhrase)
            for (const Node &p : node.parts) {
                // A leaf's every match, which the walk then reads again.
                bool any = false;
                const Answer a = p.kind == Expression::Leaf
                    ? leafMatches(p.leaf, text, held, [&](qsizetype, qsizetype) { any = true; })
                    : found(p, text, held);
                if (a == Answer::No || (p.kind == Expression::Leaf && a == Answer::Yes && !any))
                    return Answer::No;
            }
        return Answer::Yes;
    default:
        return Answer::Yes;
    }
}

// For each start, the earliest place where the node, followed by what
// `rest` stands for, ends: rest[e] is the earliest end of the rest from e.
// The rest of a sequence is its later parts, so each part is asked once,
// last first, and a leaf's one end per start needs no set of places: the
// time grows with the text times the nodes.
Answer ExpressionMatcher::earliest(const Node &node, QStringView text, uint64_t held,
                                   const std::vector<qsizetype> &rest, std::vector<qsizetype> &out) const
{
    const qsizetype n = text.size();
    const qsizetype none = n + 1;
    out.assign(size_t(n + 2), none);
    switch (node.kind) {
    case Expression::Leaf:
        return leafMatches(node.leaf, text, held, [&](qsizetype s, qsizetype e) { out[size_t(s)] = rest[size_t(e)]; });
    case Expression::AnyRun:
    case Expression::AnyText: {
        // Any text from s on (AnyText: at least one character).
        const bool some = node.kind == Expression::AnyText;
        qsizetype best = none;
        for (qsizetype s = n; s >= 0; --s) {
            if (!some)
                best = std::min(best, rest[size_t(s)]);
            if (startsCharacter(text, s))
                out[size_t(s)] = best;
            if (some)
                best = std::min(best, rest[size_t(s)]);
        }
        return Answer::Yes;
    }
    case Expression::Group:
        return earliest(node.parts.front(), text, held, rest, out);
    case Expression::Or: {
        Buffer one(*this);
        bool undecided = false;
        for (const Node &p : node.parts) {
            const Answer a = earliest(p, text, held, rest, one.v);
            undecided = undecided || a == Answer::TooComplex;
            for (size_t i = 0; i < out.size(); ++i)
                out[i] = std::min(out[i], one.v[i]);
        }
        return undecided ? Answer::TooComplex : Answer::Yes;
    }
    case Expression::Sequence: {
        Buffer after(*this);
        after.v = rest;
        for (auto it = node.parts.rbegin(); it != node.parts.rend(); ++it) {
            if (earliest(*it, text, held, after.v, out) == Answer::TooComplex)
                return Answer::TooComplex;
            if (std::all_of(out.begin(), out.end(), [&](qsizetype e) { return e == none; }))
                return Answer::Yes;
            after.v.swap(out);
        }
        out.swap(after.v);
        return Answer::Yes;
    }
    case Expression::And: {
        // out[s]: the least rest[e] over the ends e the "and" may span to
        // from s (see andBounds). From the last start down, an end joins
        // once s reaches its operand's latest start; then the least over
        // the ends from least[s] on.
        Buffer leastBuffer(*this), lastStartBuffer(*this), headBuffer(*this), nextBuffer(*this), tree(*this);
        std::vector<qsizetype> &least = leastBuffer.v, &lastStart = lastStartBuffer.v;
        const Answer a = andBounds(node, text, held, least, lastStart);
        if (a != Answer::Yes)
            return a;
        std::vector<qsizetype> &head = headBuffer.v, &next = nextBuffer.v;
        head.assign(size_t(n + 1), -1);
        next.assign(size_t(n + 1), -1);
        for (qsizetype e = 0; e <= n; ++e)
            if (lastStart[size_t(e)] >= 0 && startsCharacter(text, e)) {
                next[size_t(e)] = head[size_t(lastStart[size_t(e)])];
                head[size_t(lastStart[size_t(e)])] = e;
            }
        // Indexed from the end, so that "from least[s] on" is a prefix.
        PrefixBest ends(tree.v, size_t(n + 1), none, std::less<qsizetype>());
        for (qsizetype s = n; s >= 0; --s) {
            for (qsizetype e = head[size_t(s)]; e >= 0; e = next[size_t(e)])
                ends.improve(size_t(n - e), rest[size_t(e)]);
            if (least[size_t(s)] <= n)
                out[size_t(s)] = ends.best(size_t(n - least[size_t(s)]));
        }
        return Answer::Yes;
    }
    }
    return Answer::No;
}

// For each end, the latest place where the node, after what `before`
// stands for, begins: before[s] is the latest start of what goes before
// that ends at s (-1: none). The mirror of earliest, for the ends an
// "and" beside other parts of a phrase reaches.
Answer ExpressionMatcher::latest(const Node &node, QStringView text, uint64_t held,
                                 const std::vector<qsizetype> &before, std::vector<qsizetype> &out) const
{
    const qsizetype n = text.size();
    out.assign(size_t(n + 1), -1);
    switch (node.kind) {
    case Expression::Leaf:
        return leafMatches(node.leaf, text, held, [&](qsizetype s, qsizetype e) {
            out[size_t(e)] = std::max(out[size_t(e)], before[size_t(s)]);
        });
    case Expression::AnyRun:
    case Expression::AnyText: {
        const bool some = node.kind == Expression::AnyText;
        qsizetype best = -1;
        for (qsizetype e = 0; e <= n; ++e) {
            if (!some)
                best = std::max(best, before[size_t(e)]);
            if (startsCharacter(text, e))
                out[size_t(e)] = best;
            if (some)
                best = std::max(best, before[size_t(e)]);
        }
        return Answer::Yes;
    }
    case Expression::Group:
        return latest(node.parts.front(), text, held, before, out);
    case Expression::Or: {
        Buffer one(*this);
        bool undecided = false;
        for (const Node &p : node.parts) {
            const Answer a = latest(p, text, held, before, one.v);
            undecided = undecided || a == Answer::TooComplex;
            for (size_t i = 0; i < out.size(); ++i)
                out[i] = std::max(out[i], one.v[i]);
        }
        return undecided ? Answer::TooComplex : Answer::Yes;
    }
    case Expression::Sequence: {
        Buffer after(*this);
        after.v = before;
        for (const Node &p : node.parts) {
            if (latest(p, text, held, after.v, out) == Answer::TooComplex)
                return Answer::TooComplex;
            if (std::all_of(out.begin(), out.end(), [](qsizetype s) { return s < 0; }))
                return Answer::Yes;
            after.v.swap(out);
        }
        out.swap(after.v);
        return Answer::Yes;
    }
    case Expression::And: {
        // out[e]: the greatest before[s] over the starts s the "and" may
        // span from to e. From the first end on, a start joins once e
        // reaches its least end; then the greatest over the starts up to
        // lastStart[e].
        Buffer leastBuffer(*this), lastStartBuffer(*this), headBuffer(*this), nextBuffer(*this), tree(*this);
        std::vector<qsizetype> &least = leastBuffer.v, &lastStart = lastStartBuffer.v;
        const Answer a = andBounds(node, text, held, least, lastStart);
        if (a != Answer::Yes)
            return a;
        std::vector<qsizetype> &head = headBuffer.v, &next = nextBuffer.v;
        head.assign(size_t(n + 1), -1);
        next.assign(size_t(n + 1), -1);
        for (qsizetype s = 0; s <= n; ++s)
            if (least[size_t(s)] <= n) {
                next[size_t(s)] = head[size_t(least[size_t(s)])];
                head[size_t(least[size_t(s)])] = s;
            }
        PrefixBest starts(tree.v, size_t(n + 1), -1, std::greater<qsizetype>());
        for (qsizetype e = 0; e <= n; ++e) {
            for (qsizetype s = head[size_t(e)]; s >= 0; s = next[size_t(s)])
                starts.improve(size_t(s), before[size_t(s)]);
            if (lastStart[size_t(e)] >= 0 && startsCharacter(text, e))
                out[size_t(e)] = starts.best(size_t(lastStart[size_t(e)]));
        }
        return Answer::Yes;
    }
    }
    return Answer::No;
}

// What an "and" beside other parts of a phrase spans: from where one of
// its operands begins to where one ends, holding a span of each. For each
// start s, the least end such a span from s may have (each operand's
// earliest end from s on, and one that begins at s; past the text: none);
// for each end e, the latest start of an operand's span ending there (a
// span from s may end at e from the least end on, where that start is s or
// later). Each operand is walked once each way: the time grows with the
// text, not with its square.
Answer ExpressionMatcher::andBounds(const Node &node, QStringView text, uint64_t held, std::vector<qsizetype> &least,
                                    std::vector<qsizetype> &lastStart) const
{
    const qsizetype n = text.size();
    const qsizetype none = n + 1;
    Buffer endsBuffer(*this), startsBuffer(*this), needBuffer(*this), beginsBuffer(*this), firstBuffer(*this),
        lastBuffer(*this);
    std::vector<qsizetype> &ends = endsBuffer.v, &starts = startsBuffer.v, &need = needBuffer.v,
                           &beginsHere = beginsBuffer.v, &first = firstBuffer.v, &last = lastBuffer.v;
    ends.assign(size_t(n + 2), none);
    starts.assign(size_t(n + 1), -1);
    for (qsizetype i = 0; i <= n; ++i)
        if (startsCharacter(text, i))
            ends[size_t(i)] = starts[size_t(i)] = i;
    need.assign(size_t(n + 1), 0);
    beginsHere.assign(size_t(n + 1), none);
    lastStart.assign(size_t(n + 1), -1);
    for (const Node &p : node.parts) {
        Answer a = earliest(p, text, held, ends, first);
        if (a == Answer::Yes)
            a = latest(p, text, held, starts, last);
        if (a != Answer::Yes)
            return a;
        qsizetype earliestFrom = none;
        for (qsizetype s = n; s >= 0; --s) {
            earliestFrom = std::min(earliestFrom, first[size_t(s)]);
            need[size_t(s)] = std::max(need[size_t(s)], earliestFrom);
            beginsHere[size_t(s)] = std::min(beginsHere[size_t(s)], first[size_t(s)]);
        }
        for (qsizetype e = 0; e <= n; ++e)
            lastStart[size_t(e)] = std::max(lastStart[size_t(e)], last[size_t(e)]);
    }
    least.assign(size_t(n + 1), none);
    for (qsizetype s = 0; s <= n; ++s)
        least[size_t(s)] = std::max(need[size_t(s)], beginsHere[size_t(s)]);
    return Answer::Yes;
}


namespace {

using Points = std::vector<std::pair<qsizetype, qsizetype>>;

// The value at a place, `none` where there is none; null points: every
// place where a character starts stands for itself.
qsizetype valueAt(const Points *points, QStringView text, qsizetype at, qsizetype none)
{
    if (!points)
        return startsCharacter(text, at) ? at : none;
    const auto it = std::lower_bound(points->begin(), points->end(), at,
                                     [](const std::pair<qsizetype, qsizetype> &p, qsizetype x) { return p.first < x; });
    return it != points->end() && it->first == at ? it->second : none;
}

// The points themselves; for null, each place where a character starts.
void everyPlace(const Points *points, QStringView text, Points &out)
{
    if (points) {
        out = *points;
        return;
    }
    for (qsizetype at = 0; at <= text.size(); ++at)
        if (startsCharacter(text, at))
            out.emplace_back(at, at);
}

// Points in order of place, one value per place (the better one).
template <typename Better>
void settle(Points &points, Better better)
{
    if (!std::is_sorted(points.begin(), points.end(),
                        [](const auto &a, const auto &b) { return a.first < b.first; }))
        std::sort(points.begin(), points.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    size_t kept = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (kept > 0 && points[kept - 1].first == points[i].first) {
            if (better(points[i].second, points[kept - 1].second))
                points[kept - 1].second = points[i].second;
        } else {
            points[kept++] = points[i];
        }
    }
    points.resize(kept);
}

// Both lists' places, each with the better of its values.
template <typename Better>
void join(Points &into, const Points &more, Points &spare, Better better)
{
    spare.clear();
    std::merge(into.begin(), into.end(), more.begin(), more.end(), std::back_inserter(spare),
               [](const auto &a, const auto &b) { return a.first < b.first; });
    settle(spare, better);
    into.swap(spare);
}

} // namespace

// Walks a node without "*": what earliest does, at the places a leaf's
// match begins rather than at every place of the text.
Answer ExpressionMatcher::earliestAt(const Node &node, QStringView text, uint64_t held, const Points *rest,
                                     Points &out, const Node *then) const
{
    const qsizetype none = text.size() + 1;
    out.clear();
    switch (node.kind) {
    case Expression::Leaf: {
        // Where few places go on, a leaf of a known length is asked only
        // whether it ends at each, rather than for every match in the text.
        const auto k = size_t(node.leaf);
        const qsizetype length = m_lengths[k];
        if (rest && length > 0 && m_matches[k].round != m_round && qsizetype(rest->size()) * 16 < text.size()) {
            if ((m_needs[k] & ~held) != 0)
                return Answer::Yes;
            const PatternMatcher &m = pattern(node.leaf);
            for (const auto &[e, v] : *rest) {
                const qsizetype s = e - length;
                if (s < 0 || !startsCharacter(text, s))
                    continue;
                qsizetype end = -1;
                if (!m.matchAt(text, s, end, m_valid))
                    return Answer::TooComplex;
                if (end == e && wholeAtEdges(node.leaf, text, s, e))
                    out.emplace_back(s, v);
            }
            return Answer::Yes;
        }
        // A leaf's matches come in order of their starts, one a start.
        return leafMatches(node.leaf, text, held, [&](qsizetype s, qsizetype e) {
            const qsizetype v = valueAt(rest, text, e, none);
            if (v != none)
                out.emplace_back(s, v);
        });
    }
    case Expression::Group:
        return earliestAt(node.parts.front(), text, held, rest, out, then);
    case Expression::Or: {
        PointsBuffer one(*this), spare(*this);
        bool undecided = false;
        for (const Node &p : node.parts) {
            const Answer a = earliestAt(p, text, held, rest, one.v);
            undecided = undecided || a == Answer::TooComplex;
            join(out, one.v, spare.v, std::less<qsizetype>());
        }
        return undecided ? Answer::TooComplex : Answer::Yes;
    }
    case Expression::Sequence: {
        PointsBuffer a(*this), b(*this);
        Points *buffers[2] = {&a.v, &b.v};
        const Points *after = rest;
        int k = 0;
        const Node *then = nullptr;
        for (auto it = node.parts.rbegin(); it != node.parts.rend(); ++it, k ^= 1) {
            // A leaf after an "and" is asked only where the "and" may end.
            const auto next = std::next(it);
            const Node *inner = next == node.parts.rend() ? nullptr : &*next;
            while (inner && inner->kind == Expression::Group)
                inner = &inner->parts.front();
            if (!then && it->kind == Expression::Leaf && inner && inner->kind == Expression::And) {
                then = &*it;
                k ^= 1;
                continue;
            }
            Points &now = *buffers[k];
            const Answer a = earliestAt(*it, text, held, after, now, then);
            then = nullptr;
            if (a == Answer::TooComplex)
                return Answer::TooComplex;
            if (now.empty())
                return Answer::Yes;
            after = &now;
        }
        // No parts (a "*" alone in brackets at a phrase's edge): the empty
        // text, which ends where it begins.
        if (after == rest) {
            everyPlace(rest, text, out);
            return Answer::Yes;
        }
        out.swap(*buffers[k ^ 1]);
        return Answer::Yes;
    }
    case Expression::And: {
        // out[s]: the least rest[e] over the ends e the "and" may span to
        // from s: e from least[s] on, where an operand that begins at s or
        // later ends. From the last start down, an end joins once s reaches
        // its latest start; then the least over the ends from least[s] on.
        PointsBuffer leastBuffer(*this), lastStartBuffer(*this), endsBuffer(*this);
        Points &least = leastBuffer.v, &lastStart = lastStartBuffer.v;
        const Answer a = andBoundsAt(node, text, held, least, lastStart);
        if (a != Answer::Yes || least.empty())
            return a;
        // The ends the rest goes on from: (end, value of the rest there).
        Points &ends = endsBuffer.v;
        Buffer order(*this), tree(*this);
        order.v.clear();
        for (const auto &[e, start] : lastStart) {
            qsizetype v = none;
            if (then && m_walks[size_t(then->leaf)]) {
                qsizetype end = -1;
                const Answer walked = (m_needs[size_t(then->leaf)] & ~held) == 0
                    ? walkFrom(then->leaf, text, e, end)
                    : Answer::No;
                if (walked == Answer::TooComplex)
                    return Answer::TooComplex;
                if (walked == Answer::Yes)
                    v = valueAt(rest, text, end, none);
            } else if (then) {
                qsizetype end = -1;
                if (!pattern(then->leaf).matchAt(text, e, end, m_valid))
                    return Answer::TooComplex;
                if (end >= 0 && (m_needs[size_t(then->leaf)] & ~held) == 0 && wholeAtEdges(then->leaf, text, e, end))
                    v = valueAt(rest, text, end, none);
            } else {
                v = valueAt(rest, text, e, none);
            }
            if (v != none) {
                ends.emplace_back(e, v);
                order.v.push_back(start);
            }
        }
        if (ends.empty())
            return Answer::Yes;
        const size_t count = ends.size();
        // Ends by their latest start, greatest first: (start, index).
        PointsBuffer byStart(*this);
        for (size_t i = 0; i < count; ++i)
            byStart.v.emplace_back(order.v[i], qsizetype(i));
        std::sort(byStart.v.begin(), byStart.v.end(), std::greater<>());
        // Indexed from the last end, so that "from least[s] on" is a prefix.
        PrefixBest best(tree.v, count, none, std::less<qsizetype>());
        size_t joined = 0;
        for (auto it = least.rbegin(); it != least.rend(); ++it) {
            const auto [s, from] = *it;
            for (; joined < count && byStart.v[joined].first >= s; ++joined) {
                const auto i = size_t(byStart.v[joined].second);
                best.improve(count - 1 - i, ends[i].second);
            }
            const auto first = std::lower_bound(ends.begin(), ends.end(), from,
                                                [](const auto &p, qsizetype x) { return p.first < x; });
            if (first == ends.end())
                continue;
            const qsizetype v = best.best(count - 1 - size_t(first - ends.begin()));
            if (v != none)
                out.emplace_back(s, v);
        }
        std::reverse(out.begin(), out.end());
        return Answer::Yes;
    }
    case Expression::AnyRun:
    case Expression::AnyText:
        break;
    }
    // Not walked here (see Node::noStar).
    return Answer::TooComplex;
}

// The mirror of earliestAt: for each end a match of the node reaches, the
// latest start of what goes before (before: per start, its latest start).
Answer ExpressionMatcher::latestAt(const Node &node, QStringView text, uint64_t held, const Points *before,
                                   Points &out) const
{
    out.clear();
    switch (node.kind) {
    case Expression::Leaf: {
        const Answer a = leafMatches(node.leaf, text, held, [&](qsizetype s, qsizetype e) {
            const qsizetype v = valueAt(before, text, s, -1);
            if (v >= 0)
                out.emplace_back(e, v);
        });
        settle(out, std::greater<qsizetype>());
        return a;
    }
    case Expression::Group:
        return latestAt(node.parts.front(), text, held, before, out);
    case Expression::Or: {
        PointsBuffer one(*this), spare(*this);
        bool undecided = false;
        for (const Node &p : node.parts) {
            const Answer a = latestAt(p, text, held, before, one.v);
            undecided = undecided || a == Answer::TooComplex;
            join(out, one.v, spare.v, std::greater<qsizetype>());
        }
        return undecided ? Answer::TooComplex : Answer::Yes;
    }
    case Expression::Sequence: {
        PointsBuffer a(*this), b(*this);
        Points *buffers[2] = {&a.v, &b.v};
        const Points *after = before;
        int k = 0;
        for (auto it = node.parts.begin(); it != node.parts.end(); ++it, k ^= 1) {
            Points &now = *buffers[k];
            if (latestAt(*it, text, held, after, now) == Answer::TooComplex)
                return Answer::TooComplex;
            if (now.empty())
                return Answer::Yes;
            after = &now;
        }
        if (after == before) {
            everyPlace(before, text, out);
            return Answer::Yes;
        }
        out.swap(*buffers[k ^ 1]);
        return Answer::Yes;
    }
    case Expression::And: {
        // out[e]: the greatest before[s] over the starts s the "and" may
        // span from to e. From the first end on, a start joins once e
        // reaches its least end; then the greatest over the starts up to
        // lastStart[e].
        PointsBuffer leastBuffer(*this), lastStartBuffer(*this), startsBuffer(*this), byLeastBuffer(*this);
        Points &least = leastBuffer.v, &lastStart = lastStartBuffer.v;
        const Answer a = andBoundsAt(node, text, held, least, lastStart);
        if (a != Answer::Yes || least.empty())
            return a;
        // The starts what goes before reaches: (start, its value there).
        Points &starts = startsBuffer.v, &byLeast = byLeastBuffer.v;
        for (const auto &[s, from] : least) {
            const qsizetype v = valueAt(before, text, s, -1);
            if (v >= 0) {
                byLeast.emplace_back(from, qsizetype(starts.size()));
                starts.emplace_back(s, v);
            }
        }
        if (starts.empty())
            return Answer::Yes;
        std::sort(byLeast.begin(), byLeast.end());
        const size_t count = starts.size();
        Buffer tree(*this);
        PrefixBest best(tree.v, count, -1, std::greater<qsizetype>());
        size_t joined = 0;
        for (const auto &[e, start] : lastStart) {
            for (; joined < count && byLeast[joined].first <= e; ++joined) {
                const auto i = size_t(byLeast[joined].second);
                best.improve(i, starts[i].second);
            }
            const auto past = std::upper_bound(starts.begin(), starts.end(), start,
                                               [](qsizetype x, const auto &p) { return x < p.first; });
            if (past == starts.begin())
                continue;
            const qsizetype v = best.best(size_t(past - starts.begin()) - 1);
            if (v >= 0)
                out.emplace_back(e, v);
        }
        return Answer::Yes;
    }
    case Expression::AnyRun:
    case Expression::AnyText:
        break;
    }
    return Answer::TooComplex;
}

// What andBounds finds, at the places an operand begins (least: per start,
// the least end of a span from there) and ends (lastStart: per end, the
// latest start of an operand's span ending there). No span: least empty.
Answer ExpressionMatcher::andBoundsAt(const Node &node, QStringView text, uint64_t held, Points &least,
                                      Points &lastStart) const
{
    const qsizetype none = text.size() + 1;
    least.clear();
    lastStart.clear();
    // Buffers that stay where they are made, each given back at the end.
    std::deque<PointsBuffer> firsts;
    PointsBuffer last(*this), spare(*this), begins(*this);
    for (const Node &p : node.parts) {
        firsts.emplace_back(*this);
        Answer a = earliestAt(p, text, held, nullptr, firsts.back().v);
        if (a == Answer::Yes && firsts.back().v.empty()) {
            // An operand found nowhere: no span holds them all.
            lastStart.clear();
            return Answer::Yes;
        }
        if (a == Answer::Yes)
            a = latestAt(p, text, held, nullptr, last.v);
        if (a != Answer::Yes)
            return a;
        join(begins.v, firsts.back().v, spare.v, std::less<qsizetype>());
        join(lastStart, last.v, spare.v, std::greater<qsizetype>());
    }
    // begins: each place an operand begins, with the least end of one that
    // begins there. A span from s holds every operand from the greatest of
    // their earliest ends from s on.
    Buffer need(*this);
    need.v.assign(begins.v.size(), 0);
    for (const PointsBuffer &first : firsts) {
        const Points &f = first.v;
        auto j = f.rbegin();
        qsizetype earliestFrom = none;
        for (size_t i = begins.v.size(); i-- > 0;) {
            for (; j != f.rend() && j->first >= begins.v[i].first; ++j)
                earliestFrom = std::min(earliestFrom, j->second);
            need.v[i] = std::max(need.v[i], earliestFrom);
        }
    }
    for (size_t i = 0; i < begins.v.size(); ++i) {
        const qsizetype from = std::max(need.v[i], begins.v[i].second);
        if (from < none)
            least.emplace_back(begins.v[i].first, from);
    }
    // Ends where no character starts take no span (see startsCharacter).
    lastStart.erase(std::remove_if(lastStart.begin(), lastStart.end(),
                                   [&](const auto &p) { return p.second < 0 || !startsCharacter(text, p.first); }),
                    lastStart.end());
    return Answer::Yes;
}

} // namespace zz::search
