#pragma once
// The search text language: a text with "*", "?", " and ", " or " and
// brackets becomes one regular expression, which is compiled once per search
// run and then tested against single record texts.

#include <QtCore/QList>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <cstdint>
#include <functional>
#include <memory>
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
// The pattern of the expression; empty when its brackets do not pair up, a
// term is missing or the pattern would be too long (see BracketError,
// TermMissing, PatternTooLong).
QString ConvertToRegExp(const QString &text);
// The or/and pass and the conversion of one term take a text whose pattern
// symbols are escaped already (as ConvertToRegExp escapes them first). The
// or/and pass reads brackets as the user does: " or ", " and " and brackets
// nest to any depth, and a group is an expression of its own, its terms
// with their own edges (no edge is added beside a bracket).
QString ConvertToRegExp_Pass2(const QString &text);
QString ConvertSimpleTerm(const QString &term);
ConversionError lastConversionError();

// The converted pattern read as its alternatives (" or " at the top), each
// an "and" of operands: the pattern is the alternatives, each its operands
// folded as the conversion folds them. Empty for a raw pattern, a bracket
// error and a text that converts to nothing.
struct ExpressionParts
{
    QList<QStringList> alternatives;
    bool isEmpty() const { return alternatives.isEmpty(); }
};
ExpressionParts SplitExpression(const QString &text);
// The pattern the parts stand for, built as the conversion builds it.
QString FoldParts(const ExpressionParts &parts);

// The engine of one search run: compiled from the current search
// parameters' pattern and case switch. An expression decided by its parts
// compiles each part's own pattern in turn (a long "or" text has thousands),
// telling `built` of each (parts done, parts in all) and asking pollStop()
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

// The pattern as the engine compiles it: with word rules for every script
// (`unicode` set: compile with the engine's Unicode properties), "\d",
// "\s" and the POSIX classes outside words kept to their ASCII sets. A
// pattern in extended syntax, or one that asks for Unicode properties
// itself, comes back unchanged with `unicode` false.
QString unicodeWordPattern(const QString &pattern, bool &unicode, Boundaries boundaries = Boundaries::Terms);

// A compiled expression on its own, for the run and for tests.
class PatternMatcher
{
public:
    PatternMatcher() = default;
    // lazy: every quantifier takes as little as it can (InvertedGreediness).
    PatternMatcher(const QString &pattern, bool caseSensitive, bool lazy = false,
                   Boundaries boundaries = Boundaries::Terms);
    bool isValid() const { return m_re.isValid(); }
    QString errorString() const { return m_re.errorString(); }
    int captureCount() const { return m_re.captureCount(); }
    // Refused for its size: a compiled form too large, or more lookbehinds
    // than the engine measures.
    bool outgrown() const;
    bool matches(QStringView text) const { return test(text) == Answer::Yes; }
    Answer test(QStringView text) const;
    // The first match from offset on: its start and end, or start -1 when
    // there is none; false when the engine gave up.
    bool find(QStringView text, qsizetype offset, qsizetype &start, qsizetype &end) const;

private:
    QRegularExpression m_re;
};

// Decides an expression by its parts: each alternative, each "and" of it
// through its operands' own patterns, with the same answer as the folded
// pattern. An operand that holds a group converted from brackets stands for
// one pattern per alternative of the group, each with its own term's
// boundaries, so a long "or" in brackets is decided as one at the top. The folded pattern grows twice per operand and its engine may
// run out of steps on a long name; the operands never do that. Where an
// operand of an "and" could match in more than one length from one start
// (alternatives or repeats of its own), that alternative's folded pattern
// answers, guarded by the step limit. A folded pattern too large for the
// engine with the boundaries of its terms is compiled with the engine's
// (see foldedMatcher); it answers only where the parts cannot.
class ExpressionMatcher
{
public:
    // Asked after each part's pattern is compiled, with the parts done and
    // the parts in all, and every few milliseconds while a long folded
    // pattern is compiled on another thread; true ends the building there.
    using BuildStep = std::function<bool(int32_t done, int32_t total)>;
    // foldedFirst: where the folded pattern has the terms' boundaries and
    // joins few terms, it is asked first, in one test per text (false: the
    // parts alone answer whatever they can, as the tests of them want).
    ExpressionMatcher(const basRegExp::ExpressionParts &parts, const QString &folded, bool caseSensitive,
                      const BuildStep &step = {}, Boundaries boundaries = Boundaries::Terms, bool foldedFirst = true);
    ~ExpressionMatcher();
    bool isValid() const;
    QString errorString() const;
    // Refused for its size (see PatternMatcher::outgrown).
    bool outgrown() const;
    // The building was ended by its step: the parts are not all there.
    bool stopped() const { return m_stopped; }
    // The parts' patterns compiled.
    int32_t partCount() const { return m_partCount; }
    Answer test(QStringView text) const;

private:
    struct Operand;
    struct Alternative;
    // held: the ASCII characters the text holds (see asciiHeld).
    Answer testAnd(const Alternative &a, QStringView text, uint64_t held) const;

    std::vector<std::unique_ptr<Alternative>> m_alternatives;
    PatternMatcher m_folded;
    // The folded pattern without boundaries (Boundaries::None), for an
    // expression of many parts: where it finds nothing, no part does.
    PatternMatcher m_candidates;
    int32_t m_partCount = 0;
    bool m_stopped = false;
    bool m_caseSensitive = false;
    bool m_foldedFirst = false;
};

// Whether a converted operand matches, from a given start, in one way only
// up to the lengths of its "*" runs: terms of letters, "?", "*", pattern
// symbols taken as themselves and word boundaries. The first match the engine finds with lazy runs then
// ends as early as any match from that start can.
bool endsEarliestWhenLazy(const QString &operand);

} // namespace zz::search
