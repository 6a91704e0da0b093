#pragma once
// Shared by the two search fuzz targets and the search benchmark: the long
// texts one input also stands for (many brackets, long "and" chains), and
// the test of one name by the search's engine, timed and compared with the
// folded pattern it must agree with.

#include "search/basRegExp.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdio>
#include <cstdlib>

namespace zz::fuzz {

// A test of one name may take this long at most, even under the sanitizers.
constexpr qint64 kNameBoundMs = 3000;

// The input's words as a chain of 7 to 9 "and" terms, and its text among
// thousands of brackets, plain and raw.
inline QStringList derivedSearchTexts(const QString &text)
{
    QStringList words = text.left(64).split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        words << QStringLiteral("*a*");
    const int terms = 7 + int(text.size() % 3);
    QStringList chain;
    for (int i = 0; i < terms; ++i)
        chain << words[i % words.size()];
    const QString head = text.left(8);
    // Brackets around "*": around nothing they are refused before any test.
    return {chain.join(QStringLiteral(" and ")), QStringLiteral("(*)").repeated(1000 + 200 * int(text.size() % 8)),
            QStringLiteral("(") + head + QStringLiteral(")") + QStringLiteral(" (*)").repeated(800),
            QStringLiteral("@@") + (QStringLiteral("(") + head + QStringLiteral("?)")).repeated(600)};
}

// Milliseconds the slowest name took; aborts past the bound, and on any
// answer other than the folded pattern's where that one could answer. The
// folded pattern is asked only of short names and patterns: on long ones it
// spends its whole step limit, and small cases show a disagreement as well.
inline qint64 checkSearchText(const QString &text, const QStringList &names, bool caseSensitive)
{
    if (!basRegExp::IsComplexSearch(text))
        return 0;
    const QString pattern = basRegExp::ConvertToRegExp(text);
    if (basRegExp::lastConversionError() != basRegExp::ConversionError::None)
        return 0;
    // The tree alone: a short expression's folded pattern would answer for
    // it. Where an "and" stands beside other parts of a phrase, the folded
    // pattern finds more than the tree and is no measure of it.
    const basRegExp::ExpressionTree tree = basRegExp::ParseExpression(text);
    const bool exact = tree && basRegExp::PatternIsExact(*tree);
    // The engine's pattern written from the tree is the shown pattern's
    // translation.
    bool unicode = false;
    if (tree && zz::search::enginePattern(*tree) != zz::search::unicodeWordPattern(pattern, unicode)) {
        std::fprintf(stderr, "the tree's pattern differs from the translated one\n");
        std::abort();
    }
    const zz::search::ExpressionMatcher engine(tree, pattern, caseSensitive, {}, zz::search::Boundaries::Terms,
                                               false);
    if (!engine.isValid())
        return 0;
    const zz::search::PatternMatcher folded(pattern, caseSensitive);
    qint64 slowest = 0;
    for (const QString &name : names) {
        QElapsedTimer clock;
        clock.start();
        const zz::search::Answer a = engine.test(name);
        const qint64 ms = clock.elapsed();
        slowest = std::max(slowest, ms);
        if (ms > kNameBoundMs) {
            std::fprintf(stderr, "one name took %lld ms\n", static_cast<long long>(ms));
            std::abort();
        }
        if (!exact || pattern.size() > 4096 || name.size() > 64)
            continue;
        const zz::search::Answer f = folded.test(name);
        if (a != zz::search::Answer::TooComplex && f != zz::search::Answer::TooComplex && a != f) {
            std::fprintf(stderr, "parts and folded pattern disagree\n");
            std::abort();
        }
    }
    return slowest;
}

} // namespace zz::fuzz
