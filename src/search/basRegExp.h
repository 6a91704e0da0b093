#pragma once
// The search text language: a text with "*", "?", " and ", " or " and
// brackets becomes one regular expression, which is compiled once per search
// run and then tested against single record texts.

#include <QtCore/QList>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace basRegExp {

// Why a conversion gave no pattern: brackets that do not pair up, a term
// missing beside an operator or inside brackets (which would find every
// text), or a pattern that would grow beyond reason (every further "and"
// term doubles it).
enum class ConversionError { None, Brackets, MissingTerm, TooLong };

// Longest pattern a conversion may build, in characters.
constexpr qsizetype MaxPatternLength = 1 << 16;

// Set by the last conversion.
extern bool BracketError;
extern bool PatternTooLong;
extern bool TermMissing;

bool IsComplexSearch(const QString &text);
// A raw pattern: "@@" and what goes to the engine as it is.
bool IsRawPattern(const QString &text);
// A text of "*" alone (or several): any text that is not empty.
bool IsAnyText(const QString &text);
// What a term of "*" alone converts to: one character ahead, not taken.
extern const QString AnyTextPattern;
// The operator ("AND" or "OR") a text or term begins or ends with as a word
// of its own, which therefore lacks a term on that side; empty for none.
QString OperatorWithoutTerm(const QString &text);
// What is missing, for the user, after a conversion that found a term
// missing: "OR needs a term on each side", or brackets around nothing; and
// the same beside an operator ("AND", "OR"; empty: brackets).
QString missingTermReason();
QString missingTermReason(const QString &beside);
// The search text read once: "or", "and", groups, and the phrases their
// terms spell out, each leaf a run of literal characters and "?" with the
// word edges its place gives it (a phrase has them at its ends, unless a
// "*" stands there; nothing is added beside a bracket).
struct Expression
{
    enum Kind {
        Or,       // any of the parts
        And,      // every part
        Group,    // brackets around one part
        Sequence, // parts side by side
        Leaf,     // literal characters and "?", with their edges
        AnyRun,   // "*" inside a phrase: any text, none included
        AnyText,  // a term of "*" alone: any text that is not empty
    };
    Kind kind = Sequence;
    // An "and" beside other parts of a phrase ("x (a and b)"): a span that
    // begins where one operand does, ends where one ends and holds them
    // all. Elsewhere an "and" asks for its operands anywhere in the text.
    bool inPhrase = false;
    std::vector<Expression> parts;
    // Leaf: its pattern as shown, edges included, and the characters typed
    // in it as themselves (a text without them holds no match).
    QString pattern;
    QString text;
    // Leaf: its runs of characters and its "?" in order (an empty piece is
    // one "?"), and whether a word edge lies at its start and at its end:
    // what the engine's pattern of it is written from.
    QStringList pieces;
    bool startEdge = false;
    bool endEdge = false;
};
using ExpressionTree = std::shared_ptr<const Expression>;

// The pattern of the expression; empty when its brackets do not pair up, a
// term is missing or the pattern would be too long (see BracketError,
// TermMissing, PatternTooLong).
QString ConvertToRegExp(const QString &text);
// The expression as a tree; null for a raw pattern and for a text that does
// not convert (see ConvertToRegExp). Sets none of the errors above.
ExpressionTree ParseExpression(const QString &text);
// The pattern a tree stands for, as ConvertToRegExp writes it.
QString ExpressionPattern(const Expression &tree);
// Whether that pattern answers as the tree does: an "and" beside other
// parts of a phrase has no pattern of its own (the pattern then finds more).
bool PatternIsExact(const Expression &tree);
ConversionError lastConversionError();

// The engine of one search run: compiled from the current search
// parameters' pattern and case switch. An expression decided by its tree
// compiles each leaf's own pattern in turn (a long "or" text has thousands),
// telling `built` of each (leaves done, leaves in all) and asking pollStop()
// after each. Told to stop, it leaves the engine closed and answers false.
using BuildProgress = std::function<void(int32_t done, int32_t total)>;
bool SearchInit(const BuildProgress &built = {});
// A large engine is freed on another thread: the window need not wait.
void SearchClose();
bool engineOpen();
// Empty when the engine took the pattern; else the engine's complaint.
QString engineError();
// Whether the engine refused the pattern for its size.
bool engineTooLarge();
bool IsMatchFound(QStringView text);
// Set when a test gave up (the engine's step limit) rather than answer:
// the search cannot tell whether that text is a hit. Cleared by SearchInit.
bool guardTripped();

// Asked between the fields of a record and inside long tests, so that a run
// can run its events and be stopped; answers true when it is to stop. A
// test that is told to stop answers False.
using StopPoll = bool (*)(void *context);
void setStopPoll(StopPoll poll, void *context);
bool pollStop();

} // namespace basRegExp

namespace zz::search {

// Whether a place in a field lies between two characters as a user sees
// them (Unicode's extended grapheme clusters, as ICU finds them: a letter
// with its marks, a flag's two indicators, a Hangul syllable stored as its
// letters, an emoji sequence, a prepended sign with what follows it, a
// conjunct under the virama), with flags taken in pairs from the first
// indicator of a run. An edge is read from the characters around it,
// never from the whole field: from the last place before it where the
// reading starts afresh (a letter of a script read by pairs; a blank,
// digit or sign before a letter), a few dozen characters back at most or
// where a longer run of marks and joiners goes on from, and a run of flags
// by its count, each run remembered along it. The plain search, a term's
// edges and "?" all ask it: one reading of a character.
class CharacterEdges
{
public:
    explicit CharacterEdges(QStringView field) : m_field(field) {}
    bool at(qsizetype i);
    // A match may end at `end`: a character ends there, or a variation
    // selector alone follows (it only picks how its emoji is drawn).
    bool endsAt(qsizetype end);
    // A match from `start` to `end` takes whole characters.
    bool whole(qsizetype start, qsizetype end) { return at(start) && endsAt(end); }
    // The edge after the character that begins at `i` (an edge), and the
    // edge before the one that ends there.
    qsizetype next(qsizetype i);
    qsizetype previous(qsizetype i);

private:
    bool flagsMeet(qsizetype i);
    bool window(qsizetype i);
    qsizetype runStart(qsizetype k);

    QStringView m_field;
    // The run of regional indicators last read: where it starts and the
    // last indicator known to belong to it, so that a walk along a long
    // run reads each indicator once.
    qsizetype m_runStart = -1;
    qsizetype m_runKnown = -1;
    // The run of marks and joiners last read past the window: the code
    // point it goes on from and the last place known to lie in it.
    qsizetype m_marksFrom = -1;
    qsizetype m_marksKnown = -1;
    // The window read last (see window): whether each place from
    // m_readFrom on is an edge, known up to m_readTo.
    static constexpr qsizetype kWindow = 160;
    std::array<unsigned char, kWindow> m_read{};
    qsizetype m_readFrom = -1;
    qsizetype m_readTo = -1;
};

// A test that could not be decided within the engine's step limit.
enum class Answer { No, Yes, TooComplex };

// How the "\b" of a pattern are read. Terms: the conversion wrote them at
// the edges of the terms, which end where a user means a word to end (see
// termBoundary), and a literal character is matched whole, as a user sees
// it. Engine: the engine's own boundary between word characters of every
// script and the rest, a combining mark beside a non-ASCII letter counted
// in its word (a raw pattern). None: no boundary and no edge at all, which
// matches wherever the pattern with the terms' boundaries does, and more.
enum class Boundaries { Terms, Engine, None };

// A pattern given as text (a raw pattern; a shown one, read the way it was
// written), as the engine compiles it: with word rules for every script
// (`unicode` set: compile with the engine's Unicode properties), "\d",
// "\s" and the POSIX classes outside words kept to their ASCII sets. A
// pattern in extended syntax, or one that asks for Unicode properties
// itself, comes back unchanged with `unicode` false.
QString unicodeWordPattern(const QString &pattern, bool &unicode, Boundaries boundaries = Boundaries::Terms);

// The pattern the engine compiles for an expression read into a tree (with
// the engine's Unicode properties), written from its nodes: each leaf's
// characters, "?" and edges, and the "or", "and", groups and "*" around
// them: what unicodeWordPattern makes of the shown pattern, written
// without reading it.
QString enginePattern(const basRegExp::Expression &tree, Boundaries boundaries = Boundaries::Terms);

// A compiled expression on its own, for the run and for tests.
class PatternMatcher
{
public:
    PatternMatcher() = default;
    // lazy: every quantifier takes as little as it can (InvertedGreediness).
    PatternMatcher(const QString &pattern, bool caseSensitive, bool lazy = false,
                   Boundaries boundaries = Boundaries::Terms);
    // A pattern already as the engine takes it (see enginePattern).
    static PatternMatcher engine(const QString &enginePattern, bool caseSensitive);
    bool isValid() const { return m_valid; }
    QString errorString() const { return m_re.errorString(); }
    int captureCount() const { return m_re.captureCount(); }
    // Refused for its size: a compiled form too large, or more lookbehinds
    // than the engine measures.
    bool outgrown() const;
    bool matches(QStringView text) const { return test(text) == Answer::Yes; }
    // valid: the caller found the text valid UTF-16, which the engine
    // otherwise checks whole on every call (most of the time of many calls
    // on a long text).
    Answer test(QStringView text, bool valid = false) const;
    // The first match from offset on: its start and end, or start -1 when
    // there is none; false when the engine gave up.
    bool find(QStringView text, qsizetype offset, qsizetype &start, qsizetype &end, bool valid = false) const;
    // The match that begins at `at`: its end, or -1 when none begins there;
    // false when the engine gave up.
    bool matchAt(QStringView text, qsizetype at, qsizetype &end, bool valid = false) const;

private:
    void compile(const QString &compiled, bool unicode, bool caseSensitive, bool lazy);

    QRegularExpression m_re;
    // The engine's isValid() takes a lock on every call, and a walk asks it
    // at every place of a field: asked once, when the pattern is set.
    bool m_valid = m_re.isValid();
};

// Decides an expression by walking its tree: "or" and "and" by their
// parts, a phrase by one pattern where it is short and by its leaves'
// spans where it is long or holds an "and" (the time then grows with the
// text and the number of leaves, not with the product of its groups). A
// folded pattern too large for the engine with the boundaries of its terms
// is compiled with the engine's (see foldedMatcher); it answers only where
// the tree cannot.
class ExpressionMatcher
{
public:
    // Asked after each leaf's pattern is compiled, with the leaves done and
    // the leaves in all, and every few milliseconds while a long folded
    // pattern is compiled on another thread; true ends the building there.
    using BuildStep = std::function<bool(int32_t done, int32_t total)>;
    // A tree's patterns, folded and per leaf, are written from its nodes
    // (see enginePattern); `folded` is compiled as it is only without a
    // tree (a raw pattern). foldedFirst: where the folded pattern answers
    // as the tree does and joins few terms and no "and", it is asked first,
    // in one test per text of ASCII alone (false: the tree alone answers,
    // as the tests of it want).
    ExpressionMatcher(const basRegExp::ExpressionTree &tree, const QString &folded, bool caseSensitive,
                      const BuildStep &step = {}, Boundaries boundaries = Boundaries::Terms, bool foldedFirst = true);
    ~ExpressionMatcher();
    bool isValid() const;
    QString errorString() const;
    // Refused for its size (see PatternMatcher::outgrown).
    bool outgrown() const;
    // The building was ended by its step: the leaves are not all there.
    bool stopped() const { return m_stopped; }
    // The leaves' patterns compiled.
    int32_t partCount() const { return m_partCount; }
    Answer test(QStringView text) const;

    struct Node;

private:
    // held: the ASCII characters the text holds (see asciiHeld).
    Answer found(const Node &node, QStringView text, uint64_t held) const;
    Answer earliest(const Node &node, QStringView text, uint64_t held, const std::vector<qsizetype> &rest,
                    std::vector<qsizetype> &out) const;
    Answer latest(const Node &node, QStringView text, uint64_t held, const std::vector<qsizetype> &before,
                  std::vector<qsizetype> &out) const;
    Answer andBounds(const Node &node, QStringView text, uint64_t held, std::vector<qsizetype> &least,
                     std::vector<qsizetype> &lastStart) const;
    // The same walk for a node without "*" beneath it, from leaf match to
    // leaf match: places and their values, in order of place, each place
    // once (a `rest` or `before` of null: every place stands for itself).
    // Its time grows with the matches of the leaves, not with the text.
    using Points = std::vector<std::pair<qsizetype, qsizetype>>;
    // then: a leaf that follows the node, asked only where the node ends
    // (its start anchored there) before `rest` is.
    Answer earliestAt(const Node &node, QStringView text, uint64_t held, const Points *rest, Points &out,
                      const Node *then = nullptr) const;
    Answer latestAt(const Node &node, QStringView text, uint64_t held, const Points *before, Points &out) const;
    Answer andBoundsAt(const Node &node, QStringView text, uint64_t held, Points &least, Points &lastStart) const;
    Answer leafMatches(int32_t leaf, QStringView text, uint64_t held,
                       const std::function<void(qsizetype, qsizetype)> &each) const;
    // The operands of each "and" beside text that a phrase needs wherever
    // it matches: No when the text lacks one (the span walk need not run).
    Answer operandsHeld(const Node &node, QStringView text, uint64_t held) const;
    // Whether a match of pattern k from s to e takes whole characters at
    // its literal edges, as the plain search reads them (see CharacterEdges).
    bool wholeAtEdges(int32_t k, QStringView text, qsizetype s, qsizetype e) const;
    // A leaf with "?" read by the walk itself (see leafParts): its match
    // from s (end e), and its matches in the text in order of their starts.
    // first: the first match alone (a hit needs no more).
    struct Walk;
    const PatternMatcher *compileWalk(Walk &w) const;
    Answer walkFrom(int32_t k, QStringView text, qsizetype s, qsizetype &e) const;
    Answer walkMatches(int32_t k, QStringView text, std::vector<std::pair<qsizetype, qsizetype>> &spans,
                       bool first = false) const;
    // The same for a leaf of "?" alone: from character to character, along
    // the field's edges read once (see edgeAt).
    Answer onesMatches(Walk &w, QStringView text, std::vector<std::pair<qsizetype, qsizetype>> &spans,
                       bool first) const;
    CharacterEdges &edges(QStringView text) const;
    // The field's i-th character edge (0 the start), -1 past its end: the
    // edges read from the start so far are kept for the current test.
    qsizetype edgeAt(QStringView text, size_t i) const;
    // Whether the field holds at least `count` characters.
    bool holdsCharacters(QStringView text, qsizetype count) const;
    // Pattern k, compiled when first asked where it was left for later (the
    // leaves of a phrase that one pattern of its own answers, asked only on
    // a text that is not all ASCII).
    const PatternMatcher &pattern(int32_t k) const;

    // Buffers of the span walk, kept from text to text: a walk over long
    // fields otherwise spends its time making and freeing them.
    class Buffer;
    mutable std::vector<std::vector<qsizetype>> m_spare;
    class PointsBuffer;
    mutable std::vector<Points> m_sparePoints;

    std::unique_ptr<Node> m_root;
    mutable std::vector<PatternMatcher> m_leaves;
    mutable std::vector<std::unique_ptr<Walk>> m_walks;
    // A part the engine refused: the search is refused with its words.
    std::optional<PatternMatcher> m_refused;
    // Patterns left for later: their text, empty once compiled.
    mutable std::vector<QString> m_later;
    std::vector<uint64_t> m_needs;
    bool m_anyNeeds = false;
    // Every match holds a character typed that is not ASCII (see otherNeeded).
    bool m_otherNeeded = false;
    // Per pattern: 1 its start is a literal character, 2 its end is.
    std::vector<uint8_t> m_literalEdges;
    // Per pattern of a leaf of characters alone: the length of every match
    // (a character matches one of its cases, of its own length); else -1.
    std::vector<qsizetype> m_lengths;
    // The current test's text is all ASCII (every edge whole but CR LF,
    // which no term can split), and its character edges once asked.
    mutable bool m_ascii = true;
    // The current test's text is valid UTF-16 (every surrogate paired):
    // checked once here rather than by the engine on each call.
    mutable bool m_valid = false;
    mutable std::optional<CharacterEdges> m_edges;
    // The current test's character edges in order from its start, as far
    // as a walk of "?" alone has read them (see edgeAt), and whether they
    // reach its end.
    mutable std::vector<qsizetype> m_edgeList;
    mutable bool m_edgeListEnds = false;
    // Found by the first match alone: the leaves' matches, where a found()
    // asks for no more than one (see walkMatches).
    mutable std::vector<std::pair<qsizetype, qsizetype>> m_firstSpans;
    // The tree holds an "and" beside text: its operands are asked before
    // any span is walked, and the folded pattern is not (it tries every
    // operand at every place).
    bool m_phraseAnd = false;
    // Each leaf's matches in the text of the current test (m_round).
    struct Matches
    {
        uint64_t round = 0;
        Answer answer = Answer::Yes;
        std::vector<std::pair<qsizetype, qsizetype>> spans;
    };
    mutable std::vector<Matches> m_matches;
    mutable uint64_t m_round = 0;
    PatternMatcher m_folded;
    // The folded pattern without boundaries (Boundaries::None), for an
    // expression of many leaves: where it finds nothing, no leaf does.
    PatternMatcher m_candidates;
    int32_t m_partCount = 0;
    bool m_stopped = false;
    bool m_caseSensitive = false;
    bool m_foldedFirst = false;
};

} // namespace zz::search
