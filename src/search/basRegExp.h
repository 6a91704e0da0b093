#pragma once
// The search text language: a text with "*", "?", " and ", " or " and
// brackets becomes one regular expression, which is compiled once per search
// run and then tested against single record texts.

#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstdint>

namespace basRegExp {

// Why a conversion gave no pattern: brackets that do not pair up, or an
// expression whose "and" terms would grow the pattern beyond reason (every
// further term doubles it).
enum class ConversionError { None, Brackets, TooLong };

// Longest pattern a conversion may build, in characters.
constexpr qsizetype MaxPatternLength = 1 << 16;

// Set by the last conversion.
extern bool BracketError;
extern bool PatternTooLong;

bool IsComplexSearch(const QString &text);
// The pattern of the expression; empty when its brackets do not pair up or
// the pattern would be too long (see BracketError, PatternTooLong).
QString ConvertToRegExp(const QString &text);
QString ConvertToRegExp_pass1(const QString &text);
QString ConvertToRegExp_Pass2(const QString &text);
QString ConvertSimpleTerm(const QString &term);
ConversionError lastConversionError();

// The engine of one search run: compiled from the current search
// parameters' pattern and case switch.
void SearchInit();
void SearchClose();
bool engineOpen();
// Empty when the engine took the pattern; else the engine's complaint.
QString engineError();
bool IsMatchFound(QStringView text);

} // namespace basRegExp

namespace zz::search {

// A compiled expression on its own, for the run and for tests.
class PatternMatcher
{
public:
    PatternMatcher() = default;
    PatternMatcher(const QString &pattern, bool caseSensitive);
    bool isValid() const { return m_re.isValid(); }
    QString errorString() const { return m_re.errorString(); }
    bool matches(QStringView text) const;

private:
    QRegularExpression m_re;
};

} // namespace zz::search
