// The search text language: conversion to a pattern, and the matching of
// record fields by pattern and by plain text.

#include "EnginePatterns.h"
#include "SearchFixture.h"
#include "search/basRegExp.h"
#include "search/basSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

// Every text these tests convert or read into a tree also has its tree's
// engine patterns checked against the translation of its shown pattern.
QString converted(const QString &text)
{
    const QString pattern = basRegExp::ConvertToRegExp(text);
    const basRegExp::ConversionError error = basRegExp::lastConversionError();
    zz::test::expectEnginePatternsAsTranslated(text);
    // The check leaves the conversion's own report as it was.
    EXPECT_EQ(basRegExp::lastConversionError(), error);
    return pattern;
}

basRegExp::ExpressionTree parsed(const QString &text)
{
    zz::test::expectEnginePatternsAsTranslated(text);
    return basRegExp::ParseExpression(text);
}

struct Conversion
{
    const char *text;
    const char *pattern;
};

TEST(SearchExpression, ConvertsEveryFormOfTheLanguageByteForByte)
{
    const Conversion table[] = {
        // "and": a look-ahead per operand, each found on its own.
        {"Game* AND *Car*", R"(^(?=[\s\S]*(\bGame))(?=[\s\S]*(Car)))"},
        {"cat or dog", R"((\bcat\b)|(\bdog\b))"},
        {"f?le", R"(\bf(\X)le\b)"},
        {"*.txt", R"(\.txt\b)"},
        // A group is an expression of its own: its terms keep their own
        // edges and their "*", and nothing is added beside its brackets.
        {"(a*b or c)", R"(((\ba([\s\S]*)b\b)|(\bc\b)))"},
        {"((a) or b)", R"((((\ba\b))|(\bb\b)))"},
        {"((a or b) and c)", R"((^(?=[\s\S]*(((\ba\b)|(\bb\b))))(?=[\s\S]*(\bc\b))))"},
        {"(holiday*)", R"((\bholiday))"},
        // Text with groups is the phrases it spells out: edges at their
        // ends only, and a "*" there drops the edge.
        {"x(a)?(b)*", R"(\bx(a)(\X)(b))"},
        {"IMG_(1234 or 5678)", R"(\bIMG_((1234\b)|(5678\b)))"},
        {"(holiday* or vacation*) 2021", R"(((\bholiday([\s\S]*))|(\bvacation([\s\S]*))) 2021\b)"},
        {"*(2021)", R"((2021\b))"},
        // "and" beside text: a span holding each operand.
        {"x (a and b)", R"(\bx ((?=[\s\S]*(\ba\b))(?=[\s\S]*(\bb\b))([\s\S]*)))"},
        // Stars alone: any text that is not empty, words or none.
        {"*", R"((?=[\s\S]))"},
        {"**", R"((?=[\s\S]))"},
        {"* or (*)", R"(((?=[\s\S]))|(((?=[\s\S]))))"},
        {"@@a.*b", "a.*b"},
        {"  @@a.*b  ", "a.*b"},
        {"A OR b", R"((\bA\b)|(\bb\b))"},
        {"a  or   b", R"((\ba\b)|(\bb\b))"},
        {"a or b or c", R"((\ba\b)|(\bb\b)|(\bc\b))"},
        // A pattern symbol alone is that character.
        {"$ or x", R"((\b\$\b)|(\bx\b))"},
        {"caf or |", R"((\bcaf\b)|(\b\|\b))"},
        {"mp3 and (rock or jazz)", R"(^(?=[\s\S]*(\bmp3\b))(?=[\s\S]*(((\brock\b)|(\bjazz\b)))))"},
        // A backslash typed is a backslash: "*\.*" is no "*.*".
        {"*\\.*", R"(\\\.)"},
        // The four bracket typos give no pattern at all, nor does a missing
        // term (it would find every text).
        {"()", ""},
        {"a or ", ""},
        {"x (a", ""},
        {"x)", ""},
        {"(x", ""},
        {")x(", ""},
    };
    for (const Conversion &c : table)
        EXPECT_EQ(converted(QString::fromUtf8(c.text)), QString::fromUtf8(c.pattern))
            << c.text << " gives " << qPrintable(converted(QString::fromUtf8(c.text)));
}

TEST(SearchExpression, AndTermsAreOneLookAheadEach)
{
    // However many, in the order typed: none nests in another.
    EXPECT_EQ(converted(QStringLiteral("a and b and c")),
              QStringLiteral(R"(^(?=[\s\S]*(\ba\b))(?=[\s\S]*(\bb\b))(?=[\s\S]*(\bc\b)))"));
    EXPECT_EQ(converted(QStringLiteral("c and b or a")),
              QStringLiteral(R"((^(?=[\s\S]*(\bc\b))(?=[\s\S]*(\bb\b)))|(\ba\b))"));
}

TEST(SearchExpression, BracketTyposAndRunawayFoldsAreReportedNotMatchedAgainst)
{
    for (const char *t : {"x (a", "x)", "(x", ")x("}) {
        EXPECT_TRUE(converted(QString::fromUtf8(t)).isEmpty());
        EXPECT_EQ(basRegExp::lastConversionError(), basRegExp::ConversionError::Brackets) << t;
    }
    // An "and" grows the pattern by its operand alone: forty terms are
    // fine, and a good conversion clears the last error.
    QStringList terms;
    for (int i = 0; i < 40; ++i)
        terms << QStringLiteral("word%1").arg(i);
    EXPECT_FALSE(converted(terms.join(QStringLiteral(" and "))).isEmpty());
    EXPECT_EQ(basRegExp::lastConversionError(), basRegExp::ConversionError::None);
    // Thousands are too long.
    for (int i = 40; i < 4000; ++i)
        terms << QStringLiteral("word%1").arg(i);
    EXPECT_TRUE(converted(terms.join(QStringLiteral(" and "))).isEmpty());
    EXPECT_EQ(basRegExp::lastConversionError(), basRegExp::ConversionError::TooLong);
}

TEST(SearchExpression, AMissingTermIsReportedNotMatchedAgainst)
{
    const struct
    {
        const char *text;
        const char *reason;
    } rows[] = {
        {"caf or ", "OR needs a term on each side"},
        {"caf* or", "OR needs a term on each side"},
        {" or caf", "OR needs a term on each side"},
        {"or caf*", "OR needs a term on each side"},
        {"a or or b", "OR needs a term on each side"},
        {"a or and or b", "AND needs a term on each side"},
        {"a and or b", "AND needs a term on each side"},
        {"a AND AND b", "AND needs a term on each side"},
        {" and ", "AND needs a term on each side"},
        {"(x) and", "AND needs a term on each side"},
        {"x and (y or )", "OR needs a term on each side"},
        {"()", "brackets around no term"},
        {"a or ( )", "brackets around no term"},
        {"(())", "brackets around no term"},
    };
    for (const auto &r : rows) {
        EXPECT_TRUE(converted(QString::fromUtf8(r.text)).isEmpty()) << r.text;
        EXPECT_EQ(basRegExp::lastConversionError(), basRegExp::ConversionError::MissingTerm) << r.text;
        EXPECT_EQ(basRegExp::missingTermReason(), QString::fromUtf8(r.reason)) << r.text;
    }
    // Words that hold an operator's letters, and operators between terms.
    for (const char *t : {"band or oregon", "android and *", "a or b and c", "(a) or (b)"}) {
        EXPECT_FALSE(converted(QString::fromUtf8(t)).isEmpty()) << t;
        EXPECT_EQ(basRegExp::lastConversionError(), basRegExp::ConversionError::None) << t;
    }
}

TEST(SearchExpression, OnlyOperatorsWildcardsAndBracketsMakeAnExpression)
{
    struct Row
    {
        const char *text;
        bool complex;
    } rows[] = {
        {"@@", false}, {"@@x", false}, {"a or", false}, {"a or b", true}, {"a AND b", true}, {"f?le", true},
        {"*.txt", true}, {"(x", true}, {"x)", true}, {"two words", false}, {"Oregon", false}, {"band", false},
    };
    for (const Row &r : rows)
        EXPECT_EQ(basRegExp::IsComplexSearch(QString::fromUtf8(r.text)), r.complex) << r.text;
}

// Matching through the converted pattern, as the engine sees it.
bool matches(const char *expression, const char *text, bool caseSensitive = false)
{
    const zz::search::PatternMatcher m(converted(QString::fromUtf8(expression)), caseSensitive);
    return m.matches(QString::fromUtf8(text));
}

TEST(SearchExpression, PatternsFindWhatTheLanguagePromises)
{
    EXPECT_TRUE(matches("cat and dog", "a dog chased the cat"));
    EXPECT_TRUE(matches("Game* AND *Car*", "racecar gamepad"));
    EXPECT_FALSE(matches("Game* AND *Car*", "endgame cart"));
    EXPECT_TRUE(matches("f?le", "my file.txt"));
    EXPECT_FALSE(matches("f?le", "fle"));
    EXPECT_TRUE(matches("*.txt", "notes.txt"));
    EXPECT_FALSE(matches("*.txt", "notes_txt")); // a dot is a dot
    EXPECT_TRUE(matches("cat or dog", "DOG"));
    EXPECT_FALSE(matches("cat or dog", "DOG", true));
    EXPECT_FALSE(matches("cat or dog", "catalogue"));
    EXPECT_TRUE(matches("@@^re.*t$", "report"));
    EXPECT_FALSE(matches("@@^re.*t$", "a report"));
}

TEST(SearchExpression, EngineRefusalIsVisibleBeforeAnyRecordIsTested)
{
    // A raw pattern whose brackets do not pair up.
    const QString p = converted(QStringLiteral("@@((a|b) c"));
    EXPECT_FALSE(p.isEmpty());
    const zz::search::PatternMatcher m(p, false);
    EXPECT_FALSE(m.isValid());
    EXPECT_FALSE(m.matches(QStringLiteral("a c")));
}

TEST(SearchExpression, StepLimitReportsRatherThanMisses)
{
    // A raw pattern that backtracks without end: the engine gives up, and
    // says so, rather than answer that the name is no hit.
    const zz::search::PatternMatcher runaway(QStringLiteral("(a+)+b"), false);
    EXPECT_EQ(runaway.test(QStringLiteral("a").repeated(40) + QStringLiteral("c b")), zz::search::Answer::TooComplex);
    EXPECT_EQ(runaway.test(QStringLiteral("aab")), zz::search::Answer::Yes);
    // The limit leaves ordinary expressions and raw patterns alone.
    EXPECT_TRUE(zz::search::PatternMatcher(converted(QStringLiteral("b and a and c")), false)
                    .matches(QStringLiteral("c a b")));
    EXPECT_TRUE(zz::search::PatternMatcher(QStringLiteral("(*UTF)^re.*t$"), false).matches(QStringLiteral("report")));
}

TEST(SearchExpression, ThousandsOfBracketsCaptureNothing)
{
    // Every bracket pair was a group the engine copied for each text: with
    // thousands of them, seconds per name.
    const QString empties = QStringLiteral("(*)").repeated(2800);
    const QString raw = QStringLiteral("@@") + QStringLiteral("(x?)").repeated(3000);
    for (const QString &text : {empties, raw}) {
        const QString pattern = converted(text);
        const zz::search::PatternMatcher m(pattern, false);
        ASSERT_TRUE(m.isValid()) << qPrintable(m.errorString());
        EXPECT_EQ(m.captureCount(), 0);
        EXPECT_EQ(m.test(QStringLiteral("holiday photo x.jpg")), zz::search::Answer::Yes);
    }
}

TEST(SearchExpression, LongBracketTextsConvertGroupByGroup)
{
    // The field holds up to 32,767 characters: 16,383 empty pairs are seen
    // through to say a term is missing, and 9,000 groups side by side
    // convert to the one phrase they spell.
    EXPECT_TRUE(converted(QStringLiteral("()").repeated(16383)).isEmpty());
    EXPECT_EQ(basRegExp::lastConversionError(), basRegExp::ConversionError::MissingTerm);
    EXPECT_EQ(converted(QStringLiteral("(x)").repeated(9000)),
              QStringLiteral("(\\bx)") + QStringLiteral("(x)").repeated(8998) + QStringLiteral("(x\\b)"));
    EXPECT_EQ(basRegExp::lastConversionError(), basRegExp::ConversionError::None);
    // Half a million pairs: no stack runs out, and the pattern is refused
    // as too long rather than built.
    EXPECT_TRUE(converted(QStringLiteral("(a) ").repeated(500000)).isEmpty());
    EXPECT_EQ(basRegExp::lastConversionError(), basRegExp::ConversionError::TooLong);
    // Brackets nest as deep as the engine takes their groups, and no
    // deeper.
    const auto nested = [](int depth) {
        return QStringLiteral("(").repeated(depth) + QStringLiteral("a or b") + QStringLiteral(")").repeated(depth);
    };
    EXPECT_TRUE(zz::search::PatternMatcher(converted(nested(48)), false).matches(QStringLiteral("b")));
    EXPECT_EQ(basRegExp::lastConversionError(), basRegExp::ConversionError::None);
    EXPECT_TRUE(converted(nested(49)).isEmpty());
    EXPECT_EQ(basRegExp::lastConversionError(), basRegExp::ConversionError::TooLong);
    EXPECT_TRUE(converted(nested(16000)).isEmpty());
    EXPECT_EQ(basRegExp::lastConversionError(), basRegExp::ConversionError::TooLong);
    // A typo after many good groups is still a typo.
    EXPECT_TRUE(converted(QStringLiteral("(a)").repeated(20000) + QStringLiteral(" x)")).isEmpty());
    EXPECT_EQ(basRegExp::lastConversionError(), basRegExp::ConversionError::Brackets);
}

// The whole expression, decided by its tree as a search run decides a
// long one (a short one asks its folded pattern first, which the tests ask
// on their own).
zz::search::Answer decide(const QString &expression, const QString &name, bool caseSensitive = false)
{
    const QString pattern = converted(expression);
    const zz::search::ExpressionMatcher m(parsed(expression), pattern, caseSensitive, {},
                                          zz::search::Boundaries::Terms, false);
    return m.test(name);
}

TEST(SearchExpression, AWordIsAWordInAnyScript)
{
    // Each text alone and in an expression, both ways of deciding it.
    const struct
    {
        const char *expression;
        const char *name;
        bool hit;
    } rows[] = {
        {"café or 日本語", "café résumé.txt", true},
        {"café or 日本語", "日本語 ファイル.txt", true},
        {"café or 日本語", "cafés.txt", false},
        {"résumé or x", "café résumé.txt", true},
        {"caf and sum", "café résumé.txt", false},
        {"caf* and *sumé", "café résumé.txt", true},
        // No boundary between two letters of a script written without
        // blanks.
        {"日本 or x", "日本語 ファイル.txt", true},
        {"ファイル and 日本語", "日本語 ファイル.txt", true},
        {"Straße or x", "STRASSE straße", true},
        {"ÉCOLE or x", "école.doc", true},
        {"москва and 2021", "Москва 2021.jpg", true},
        {"москв or x", "Москва.jpg", false},
        // Words of mixed scripts, digits and "_" at their edges. A letter
        // of a script written without blanks and a letter or digit of
        // another script meet at a boundary; "_" joins them.
        {"tokyo東京 or x", "tokyo東京.png", true},
        {"東京 or x", "tokyo東京.png", true},
        {"tokyo or x", "tokyo東京.png", true},
        {"2021 or x", "2021年.txt", true},
        {"2021年 or x", "2021年.txt", true},
        {"日本語 or x", "日本語abc.txt", true},
        {"日本語 or x", "abc日本語.txt", true},
        {"日本語 or x", "日本語2024.txt", true},
        {"abc and 日本語", "abc日本語.txt", true},
        {"2024 or x", "日本語2024.txt", true},
        {"ภาษา or x", "ภาษาthai.txt", true},
        {"thai or x", "ภาษาthai.txt", true},
        {"東京 or x", "Москва東京", true},
        {"日本語 or x", "日本語２０２４.txt", true},
        {"ab or x", "abc日本語.txt", false},
        {"日本 or x", "日本_draft", false},
        {"draft or x", "日本_draft", false},
        {"ภาษ or x", "ภาษี.txt", false}, // a vowel sign ends no word
        {"thai or x", "ภาษีthai.txt", true},
        {"é1 or x", "é1_draft", false},
        {"é1_draft or x", "é1_draft", true},
        {"_ß or x", "_ß.txt", true},
        {"ß or x", "_ß.txt", false},
        // A word ending in a combining mark (a vowel sign) ends there.
        {"नमस्ते or x", "नमस्ते दुनिया.txt", true},
        {"हिन्दी or x", "हिन्दी.txt", true},
        {"हिन्द or x", "हिन्दी.txt", false},
        {"ी* or x", "हिन्दी.txt", false},
        // A character beyond the first 65,536 is one word character.
        {"\U00020000\U00020001 or x", "\U00020000\U00020001 ok", true},
        {"\U00020000 or x", "\U00020000\U00020001 ok", true}, // both Han
        {"\U00020000 or x", "a\U00020000 ok", true}, // Han beside a Latin letter
        // The ASCII cases as they always were.
        {"cat or dog", "a dog.txt", true},
        {"cat or dog", "catalogue", false},
        {"cat* or x", "catalogue", true},
        {"f?le and *.txt", "file.txt", true},
        {"a_b or x", "a_b.txt", true},
        {"b or x", "a_b.txt", false},
        {"x! or y", "x! z", true}, // no boundary after a character of no word
        {"x! or y", "x!z", true},
        // Letters that match ASCII letters without letter case.
        {"kelvin or x", "\u212Aelvin.txt", true},
        {"stop or x", "\u017Ftop.txt", true},
        {"*top and *elvin", "\u017Ftop \u212Aelvin", true},
        // And such a letter typed finds the ASCII letter in a name of ASCII.
        {"\u212Aelvin*", "kelvin.txt", true},
        {"*\u017Ftop*", "a stop.txt", true},
        // A term with "*" beside it, anywhere in the name and in whole
        // characters; a name of ASCII holds none of its own.
        {"*日?語*", "x日本語y.txt", true},
        {"*日?語*", "日本.語", false},
        {"*日?語*", "日本\u0301語", true},
        {"*日?*", "日\u0301", false},
        {"*日?語*", "abc.txt", false},
    };
    for (const auto &r : rows) {
        const QString e = QString::fromUtf8(r.expression), n = QString::fromUtf8(r.name);
        EXPECT_EQ(decide(e, n), r.hit ? zz::search::Answer::Yes : zz::search::Answer::No)
            << r.expression << " / " << r.name;
        EXPECT_EQ(zz::search::PatternMatcher(converted(e), false).matches(n), r.hit)
            << r.expression << " / " << r.name;
    }
}

TEST(SearchExpression, TermsAndFoldedPatternAgreeOnTheDottedAndDotlessI)
{
    for (const char *name : {"\u0130stanbul.txt", "\u0131stanbul.txt", "ISTANBUL.txt"})
        for (const bool caseSensitive : {false, true}) {
            const QString e = QStringLiteral("istanbul or x"), n = QString::fromUtf8(name);
            EXPECT_EQ(decide(e, n, caseSensitive),
                      zz::search::PatternMatcher(converted(e), caseSensitive).test(n))
                << name << " " << caseSensitive;
        }
}

TEST(SearchExpression, OneCharacterIsWhatAUserSeesAsOne)
{
    // An emoji sequence (joined by zero-width joiners, a flag of two
    // regional indicators, a skin tone) is found whole or not at all, and
    // "?" takes a letter with its combining marks.
    const char *const man = "\U0001F468", *const family3 = "\U0001F468\u200D\U0001F469\u200D\U0001F467",
                      *const family4 = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    const std::string de = "\U0001F1E9\U0001F1EA", fr = "\U0001F1EB\U0001F1F7", ef = "\U0001F1EA\U0001F1EB";
    const std::string thumb = "\U0001F44D", tone = "\U0001F3FD";
    const struct
    {
        std::string expression;
        std::string name;
        bool hit;
    } rows[] = {
        {std::string(man) + " or x", std::string(family3) + ".jpg", false},
        {std::string(man) + " or x", std::string(man) + " " + family3 + ".jpg", true},
        {std::string(family3) + " or x", std::string(family4) + ".jpg", false},
        {std::string(family3) + " or x", std::string(family3) + ".jpg", true},
        {std::string(family4) + " or x", std::string(family4) + ".jpg", true},
        {"\U0001F469 or x", std::string(family3) + ".jpg", false},
        {"\U0001F467 or x", std::string(family3) + ".jpg", false},
        {ef + " or x", de + fr + ".png", false},
        {de + " or x", de + fr + ".png", true},
        {fr + " or x", de + fr + ".png", true},
        {de + fr + " or x", de + fr + ".png", true},
        {"\U0001F1E9 or x", de + ".png", false},
        {"\U0001F1EA or x", de + ".png", false},
        {fr + " or x", de + de + fr + ".png", true},
        {ef + " or x", de + de + fr + ".png", false},
        {thumb + " or x", thumb + tone + ".png", false},
        {thumb + tone + " or x", thumb + tone + ".png", true},
        {thumb + " or x", thumb + " ok.png", true},
        // A variation selector alone only draws the emoji as one.
        {"\u2764 or x", "I \u2764\uFE0F NY.jpg", true},
        {"\u2764 or x", "\u2764\uFE0F\u200D\U0001F525.jpg", false},
        // "?" over combining marks and sequences.
        {"caf?", "cafe\u0301.txt", true},
        {"caf? or x", "cafe\u0301 noir.txt", true},
        {"caf?", "café.txt", true},
        {"caf?", "cafe\u0301s.txt", false},
        {"r?sum?", "re\u0301sume\u0301.pdf", true},
        {"f?le", "file.txt", true},
        {"x?y", std::string("x") + family4 + "y", true},
        {"x??y", std::string("x") + family4 + "y", false},
        // A letter typed keeps the marks that follow it in the name, so "?"
        // begins at the next character; a mark, a joiner or a skin tone is
        // part of the character before it, and two emoji are two.
        {"cafe?", "cafe\u0301.txt", false},
        {"cafe? and txt", "cafe\u0301.txt", false},
        {"cafe* or x", "cafe\u0301s.txt", false},
        {"caf??", "menu cafe\u0301", false},
        {"qa?zb", "qa\u0301zb.txt", false},
        {"qa?zb", "qa\u200Dzb.txt", false},
        {"qa or x", "qa\u200Dzb.txt", false},
        {"qa?zb", "qa\U0001F600\U0001F600zb.txt", false},
        {"qa??zb", "qa\U0001F600\U0001F600zb.txt", true},
        {"qa?zb", "qa\U0001F600zb.txt", true},
        {"qa?zb", "qa\u2764\uFE0Fzb.txt", true},
        {"qa?zb", "qa\u2764\uFE0F\U0001F600zb.txt", false},
        {"*?zb", "\U0001F44D" + tone + "zb.txt", true},
        {"?zb", "\U0001F44D" + tone + "zb.txt", true},
        {tone + " or x", thumb + tone + ".png", false},
        {tone + " or x", tone + " swatch.png", true},
        {tone + "* or x", thumb + tone + ".png", false},
    };
    for (const auto &r : rows) {
        const QString e = QString::fromStdString(r.expression), n = QString::fromStdString(r.name);
        EXPECT_EQ(decide(e, n), r.hit ? zz::search::Answer::Yes : zz::search::Answer::No)
            << r.expression << " / " << r.name;
        EXPECT_EQ(zz::search::PatternMatcher(converted(e), false).matches(n), r.hit)
            << r.expression << " / " << r.name;
    }
}

TEST(SearchExpression, APatternSymbolIsThatCharacter)
{
    // "$" and "^" matched every text at its end or start, "|" every text
    // through an empty alternative, "[" no text (an open class), "." any
    // character, "\\d" a digit: alone, several together or beside letters.
    const struct
    {
        const char *expression;
        const char *name;
        bool hit;
    } rows[] = {
        {"$ or x", "plain name.txt", false},      {"$ or x", "price $5.txt", true},
        {"^ or x", "plain name.txt", false},      {"^ or x", "^_^.txt", true},
        {"caf or |", "plain name.txt", false},    {"caf or |", "a|b.txt", true},
        {"caf or |", "caf.txt", true},            {". or x", "plain name", false},
        {". or x", "plain.name", true},           {"+ or x", "plain name.txt", false},
        {"+ or x", "c++.txt", true},              {"\\ or x", "plain name.txt", false},
        {"\\ or x", "a\\b.txt", true},            {"[ or x", "plain name.txt", false},
        {"[ or x", "[draft].txt", true},          {"] or x", "[draft].txt", true},
        {"{ or }", "plain name.txt", false},      {"{ or x", "{a}.txt", true},
        {"$ and x", "x $.txt", true},             {"$ and x", "x.txt", false},
        {"^^ or x", "plain name.txt", false},     {"^^ or x", "smile ^^.txt", true},
        {"$$ or x", "plain name.txt", false},     {"$5 or x", "cost $5.txt", true},
        {".. or x", "plain.name", false},         {".. or x", "v1..v2.txt", true},
        {"|| or x", "plain name.txt", false},     {"|| or x", "a || b.txt", true},
        {"a| or x", "a b.txt", false},            {"a| or x", "a|b.txt", true},
        {"\\d or x", "5.txt", false},             {"\\d or x", "a\\d.txt", true},
        {"[a-z]* or x", "abc.txt", false},        {"[a-z]* or x", "[a-z]1.txt", true},
        {"a{2} or x", "aa.txt", false},           {"a{2} or x", "a{2}.txt", true},
        {"*.txt or x", "notes_txt", false},       {"*.txt or x", "notes.txt", true},
    };
    for (const auto &r : rows) {
        const QString e = QString::fromUtf8(r.expression), n = QString::fromUtf8(r.name);
        EXPECT_EQ(decide(e, n), r.hit ? zz::search::Answer::Yes : zz::search::Answer::No)
            << r.expression << " / " << r.name;
        EXPECT_EQ(zz::search::PatternMatcher(converted(e), false).matches(n), r.hit)
            << r.expression << " / " << r.name;
    }
}

// A long "or" finds what its terms find one by one, each within its own
// word edges, also when some term holds a pattern symbol: the combined
// pattern of so many terms is too large for the engine with the terms'
// edges, and the terms decide.
TEST(SearchExpression, ALongOrFindsWhatEachOfItsTermsFinds)
{
    const QStringList fillers = zz::test::fillerTerms();
    const QStringList terms = {
        QStringLiteral("#tag"),  QStringLiteral("50%"),  QStringLiteral("日本語"), QStringLiteral("photo"),
        QStringLiteral("ภาษา"),  QStringLiteral("café"), QStringLiteral("caf?"),   QStringLiteral("\U0001F1EB\U0001F1F7"),
        QStringLiteral("2024"),  QStringLiteral("v1.*"), QStringLiteral("\U0001F468")};
    const QStringList symbols = {QStringLiteral("C++"), QStringLiteral("[draft]")};
    const QStringList names = {
        QStringLiteral("photo #tag.jpg"), QStringLiteral("sale 50%.txt"), QStringLiteral("日本語ファイル.txt"),
        QStringLiteral("abc日本語.txt"), QStringLiteral("ภาษาthai.txt"), QStringLiteral("cafe\u0301.txt"),
        QStringLiteral("café crème.txt"), QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7.png"),
        QStringLiteral("report_2024.doc"), QStringLiteral("report 2024.doc"), QStringLiteral("C++ primer.pdf"),
        QStringLiteral("notes [draft].txt"), QStringLiteral("price $5"), QStringLiteral("v1.2.zip"),
        QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467.jpg"), QStringLiteral("photograph.jpg"),
        QStringLiteral("plain.txt")};
    for (const bool withSymbols : {false, true}) {
        const QStringList all = fillers + terms + (withSymbols ? symbols : QStringList());
        const QString text = all.join(QStringLiteral(" or "));
        ASSERT_LE(text.size(), 32767);
        std::vector<zz::search::PatternMatcher> own;
        for (const QString &t : terms + (withSymbols ? symbols : QStringList()))
            own.emplace_back(converted(t), false);
        const QString pattern = converted(text);
        const zz::search::ExpressionMatcher engine(parsed(text), pattern, false);
        int found = 0;
        for (const QString &name : names) {
            // The fillers ("qab", "wxy") are in none of the names.
            const bool expected =
                std::any_of(own.begin(), own.end(), [&](const auto &m) { return m.matches(name); });
            found += expected;
            EXPECT_EQ(engine.test(name), expected ? zz::search::Answer::Yes : zz::search::Answer::No)
                << qPrintable(name) << (withSymbols ? " with symbols" : "");
        }
        EXPECT_GE(found, 10);
    }
}

// Whether a name holds a character edge the folded pattern's own rules do
// not see: the search reads a character's edges as Unicode's clusters,
// where a character after a joiner that joins no emoji is one of its own.
// The folded pattern, which answers only texts of ASCII alone, takes them as
// continuing the character before.
bool readsApartFromThePattern(const QString &name)
{
    zz::search::CharacterEdges edges(name);
    for (qsizetype i = 1; i < name.size(); ++i) {
        if (name[i].isLowSurrogate() && name[i - 1].isHighSurrogate())
            continue;
        const char32_t c = name[i].isHighSurrogate() && i + 1 < name.size()
            ? QChar::surrogateToUcs4(name[i], name[i + 1])
            : char32_t(name[i].unicode());
        const bool continues = QChar::isMark(c) || c == 0x200C || c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF);
        if ((continues || name[i - 1] == QChar(0x200D)) && edges.at(i))
            return true;
    }
    return false;
}

TEST(SearchExpression, PartsAndFoldedPatternAgreeOnWordsOfOtherScripts)
{
    // Boundaries beside letters, digits and combining marks of other
    // scripts: the tree decides as the folded pattern does.
    const char *const terms[] = {"é", "日", "ी", "aé", "é*", "*ी", "ि*", "日?", "*é*", "a", "*", "éी", "?ी", "_1"};
    const char *const letters[] = {"a", "é", "日", " ", "ी", "ि", "_", "1", "\U00020000"};
    std::mt19937 random(11);
    int compared = 0;
    for (int i = 0; i < 1500; ++i) {
        QStringList chosen;
        const int count = 2 + int(random() % 3);
        for (int k = 0; k < count; ++k)
            chosen << QString::fromUtf8(terms[random() % std::size(terms)]);
        const QString e = chosen.join(random() % 4 == 0 ? QStringLiteral(" or ") : QStringLiteral(" and "));
        QString name;
        const int length = int(random() % 12);
        for (int k = 0; k < length; ++k)
            name += QString::fromUtf8(letters[random() % std::size(letters)]);
        const bool caseSensitive = random() % 2 == 0;
        const zz::search::Answer folded =
            zz::search::PatternMatcher(converted(e), caseSensitive).test(name);
        if (folded == zz::search::Answer::TooComplex)
            continue;
        ++compared;
        const zz::search::Answer tree = decide(e, name, caseSensitive);
        if (tree != folded) {
            EXPECT_TRUE(readsApartFromThePattern(name)) << qPrintable(e) << " / " << qPrintable(name);
        }
    }
    EXPECT_GT(compared, 1450);
}

TEST(SearchExpression, ATermKeepsItsOwnEdgesInBrackets)
{
    // Terms of letters with and without marks, digits, "_", pattern symbols
    // and emoji, "?" inside: in brackets, in a long "or" in brackets and
    // after "and" they find what they find alone. (A "*" in brackets, and a
    // mark typed alone after a symbol, meet what brackets add of their own:
    // a run of at least one character, and edges of the group.)
    const char *const pieces[] = {"a", "é", "e\u0301", "日", "_", "1", "^", ".", "\U0001F600", "\U0001F3FD", "?"};
    const char *const letters[] = {"a", "e", "\u0301", "日", "ー", " ", "ी", "ि", "_", "1", "^", ".", "\U0001F600",
                                   "\U0001F3FD", "\u200D"};
    const QStringList fillers = zz::test::fillerTerms();
    const QString longOr = fillers.join(QStringLiteral(" or "));
    std::mt19937 random(5);
    for (int i = 0; i < 16; ++i) {
        QString term;
        const int length = 1 + int(random() % 3);
        for (int k = 0; k < length; ++k)
            term += QString::fromUtf8(pieces[random() % (k == 0 || k == length - 1 ? std::size(pieces) - 1 : std::size(pieces))]);
        const QString alone = term + QStringLiteral(" or zzqq");
        const QString shapes[] = {u'(' + alone + u')', u'(' + longOr + QStringLiteral(" or ") + term + u')',
                                  QStringLiteral("* and (") + longOr + QStringLiteral(" or ") + term + u')'};
        std::vector<std::unique_ptr<zz::search::ExpressionMatcher>> engines;
        for (const QString &e : shapes)
            engines.push_back(std::make_unique<zz::search::ExpressionMatcher>(parsed(e),
                                                                             converted(e), false));
        for (int j = 0; j < 80; ++j) {
            QString name;
            const int size = int(random() % 8);
            for (int k = 0; k < size; ++k)
                name += QString::fromUtf8(letters[random() % std::size(letters)]);
            if (random() % 2)
                name.insert(int(random() % (name.size() + 1)), term.contains(u'?') ? QString() : term);
            const zz::search::Answer expected = decide(alone, name);
            for (size_t k = 0; k < engines.size(); ++k)
                EXPECT_EQ(engines[k]->test(name), expected) << qPrintable(term) << " in shape " << k << " / "
                                                           << qPrintable(name);
        }
    }
}

TEST(SearchExpression, PartsAndFoldedPatternAgreeOnOrsInBrackets)
{
    // Twenty terms of letters, marks, symbols and emoji in brackets, alone,
    // after "and" and before one: each group is its terms one by one, and
    // enough of them to rule names out first by what they hold.
    const char *const pieces[] = {"a", "b", "é", "e\u0301", "日", "_", "1", "^", ".", "|", "$", "\\", "[", "?", "*",
                                  "\U0001F600", "\U0001F3FD", "\u200D", "A"};
    const char *const letters[] = {"a", "b", "A", "e", "\u0301", "日", " ", "ी", "_", "1", "^", ".", "|", "$", "\\",
                                   "[", "(", "\U0001F600", "\U0001F3FD", "\u200D", "\u212A"};
    std::mt19937 random(17);
    int compared = 0;
    for (int i = 0; i < 150; ++i) {
        QStringList terms;
        for (int t = 0; t < 20; ++t) {
            QString term;
            const int length = 1 + int(random() % 3);
            for (int k = 0; k < length; ++k)
                term += QString::fromUtf8(pieces[random() % std::size(pieces)]);
            terms << term;
        }
        QStringList names;
        for (int j = 0; j < 12; ++j) {
            QString name;
            const int size = int(random() % 9);
            for (int k = 0; k < size; ++k)
                name += QString::fromUtf8(letters[random() % std::size(letters)]);
            if (random() % 2)
                name += QString(terms[random() % terms.size()]).remove(u'*').remove(u'?');
            names << name;
        }
        const QString body = terms.join(QStringLiteral(" or "));
        for (const QString &e : {u'(' + body + u')', QStringLiteral("a and (") + body + u')',
                                 u'(' + body + QStringLiteral(") and (b or 1)")}) {
            const bool caseSensitive = random() % 2 == 0;
            const zz::search::PatternMatcher folded(converted(e), caseSensitive);
            ASSERT_TRUE(folded.isValid()) << qPrintable(e);
            const zz::search::ExpressionMatcher engine(parsed(e), converted(e),
                                                       caseSensitive);
            for (const QString &name : names) {
                const zz::search::Answer f = folded.test(name);
                if (f == zz::search::Answer::TooComplex)
                    continue;
                ++compared;
                const zz::search::Answer tree = engine.test(name);
                if (tree != f) {
                    EXPECT_TRUE(readsApartFromThePattern(name)) << qPrintable(e) << " / " << qPrintable(name);
                }
            }
        }
    }
    EXPECT_GT(compared, 5000);
}

TEST(SearchExpression, TermsOfQuestionMarksAloneAnswerAsTheFoldedPatternOnLongNames)
{
    // Nothing typed but "?" and "*" (a run of "?" with a word edge at both
    // ends, at one, at none, several runs with "*" between, beside an "or"
    // and an "and"), and runs of "?" beside a group: over names up to a few
    // hundred characters (longer than the stretch one character's edge is
    // read from) with word edges anywhere, rare or near the end, and short
    // names of ASCII with CR LF (one character).
    const char *const terms[] = {"?",       "??",        "?????",       "?*",           "*?",
                                 "??*",     "*???",      "*?*",         "?*?",          "??*?*?",
                                 "(?\?\?)",   "*??*??",    "?? or zzqq",  "? and ???",    "(a or é)*??",
                                 "??*(b or 日)", "(a or 1)??"};
    const struct
    {
        std::vector<const char *> letters;
        int most;
    } shapes[] = {
        {{"a", "b", "é", "e\u0301", "日", "Ж", " ", "_", ".", "-", "\r\n", "1", "\U00020000", "\U0001F600"},
         300},
        // Words without an edge between their letters: a blank near the
        // end (put in below) is most often the only one.
        {{"a", "b", "é", "e\u0301", "Ж", "\U00020000"}, 300},
        {{"a", "1", " ", "_", "\r\n", "."}, 6},
    };
    std::mt19937 random(23);
    int compared = 0;
    for (int i = 0; i < 900; ++i) {
        const QString e = QString::fromUtf8(terms[random() % std::size(terms)]);
        const auto &shape = shapes[random() % std::size(shapes)];
        QString name;
        const int length = int(random() % uint32_t(shape.most + 1));
        for (int k = 0; k < length; ++k)
            name += QString::fromUtf8(shape.letters[random() % shape.letters.size()]);
        if (&shape == &shapes[1] && !name.isEmpty())
            name.insert(name.size() - qsizetype(random() % std::min<qsizetype>(name.size(), 5)), u' ');
        const zz::search::Answer folded = zz::search::PatternMatcher(converted(e), false).test(name);
        if (folded == zz::search::Answer::TooComplex || readsApartFromThePattern(name))
            continue;
        ++compared;
        EXPECT_EQ(decide(e, name), folded) << qPrintable(e) << " / " << qPrintable(name);
    }
    EXPECT_GT(compared, 800);
}

TEST(SearchExpression, DigitsBlanksAndPunctuationKeepTheirAsciiMeaning)
{
    // Characters alone against each form as the engine read it before words
    // grew to every script: all up to the CJK block (the blanks and most
    // digits of other scripts lie there), the full-width and mathematical
    // digits, and a sample of the rest.
    std::vector<char32_t> characters;
    for (char32_t c = 0; c <= 0x10FFFF; c += c < 0x3100 ? 1 : 97)
        if (c < 0xD800 || c > 0xDFFF)
            characters.push_back(c);
    for (char32_t c : {0xFEFFu, 0xFF10u, 0xFF19u, 0x1D7CEu, 0x1D7FFu, 0x10FFFFu})
        characters.push_back(c);
    const char *const forms[] = {"\\d", "\\D", "\\s", "\\S", "[\\d]", "[^\\d]", "[\\D_]", "[x\\s]", "[^\\S]",
                                 "[[:digit:]]", "[[:^digit:]]", "[[:space:]]", "[^[:blank:]]", "[[:cntrl:]]",
                                 "[[:punct:]]", "[[:xdigit:]]", "[\\d[:space:]]", "[]\\d]", "a\\d",
                                 // A "[" the engine takes as itself, and a class that starts with the
                                 // terminator of a POSIX item: no POSIX item once written out.
                                 "[:[:digit:]:]", "[=[:space:]=]", "[^x[:[:digit:]:]", "[.[:punct:].]"};
    for (const char *form : forms)
        for (const bool caseSensitive : {false, true}) {
            const QString f = QString::fromLatin1(form);
            const zz::search::PatternMatcher ours(u'^' + f + u'$', caseSensitive);
            const QRegularExpression ascii(u'^' + f + u'$', caseSensitive ? QRegularExpression::NoPatternOption
                                                                          : QRegularExpression::CaseInsensitiveOption);
            ASSERT_TRUE(ours.isValid() && ascii.isValid()) << form;
            int differ = 0;
            for (char32_t c : characters) {
                if (differ == 3)
                    break;
                const QString one = QString::fromUcs4(&c, 1);
                const QString text = f.startsWith(u'a') ? u'a' + one : one;
                if (ours.matches(text) != ascii.match(text).hasMatch()) {
                    ADD_FAILURE() << form << " case " << caseSensitive << " differs at U+" << std::hex << uint32_t(c);
                    ++differ;
                }
            }
        }
    // Graphic and printable: the same, letter case kept.
    for (const char *form : {"[[:graph:]]", "[[:^print:]]"}) {
        const QString f = u'^' + QString::fromLatin1(form) + u'$';
        const zz::search::PatternMatcher ours(f, true);
        const QRegularExpression ascii(f);
        for (char32_t c = 0; c < 0x3000; ++c)
            if (c < 0xD800) {
                const QString one = QString::fromUcs4(&c, 1);
                ASSERT_EQ(ours.matches(one), ascii.match(one).hasMatch()) << form << " U+" << std::hex << uint32_t(c);
            }
    }
    // Word characters grow with the words; what a pattern quotes stays text.
    const struct
    {
        const char *pattern;
        const char *text;
        bool hit;
    } rows[] = {
        {"^\\w+$", "école日本", true},
        {"^[[:alpha:]]+$", "école", true},
        {"^\\W$", "é", false},
        {"\\Q\\d\\E", "\\d", true},
        {"\\Q\\d\\E", "5", false},
        {"[\\s\\S]", "\u3000", true},
        {"\\\\d", "\\d", true},
        {"\\b\u00e9", "\u00e9", true},
        {"[\\b]", "\b", true},
        // Extended syntax keeps the ASCII rules whole.
        {"(?x) \\d # [", "\u0663", false},
        {"(?x) \\bé\\b # [", "é", false},
        // A pattern that asks for Unicode properties has them.
        {"(*UCP)^\\d$", "\u0663", true},
    };
    for (const auto &r : rows)
        EXPECT_EQ(zz::search::PatternMatcher(QString::fromUtf8(r.pattern), true).matches(QString::fromUtf8(r.text)),
                  r.hit)
            << r.pattern << " / " << r.text;
}

TEST(SearchExpression, TheTreeStandsForTheConvertedPattern)
{
    for (const char *t : {"a and b", "a and b and c", "Game* AND *Car* and f?le", "cat or dog and *.txt or x",
                          "mp3 and (rock or jazz)", "* or x", "x and *", "*", "x  and   y", "(a) and (b) or c",
                          "IMG_(1234 or 5678)", "x (a and b) y"}) {
        const QString text = QString::fromUtf8(t);
        const basRegExp::ExpressionTree tree = parsed(text);
        ASSERT_TRUE(tree) << t;
        EXPECT_EQ(basRegExp::ExpressionPattern(*tree), converted(text)) << t;
    }
    // Raw patterns and typos have none.
    for (const char *t : {"@@a.*b", "x (a", "a or ", "()"})
        EXPECT_FALSE(parsed(QString::fromUtf8(t))) << t;
}

// What an "and" of single letters means: each letter occurs.
bool lettersOccur(const std::string &letters, const std::string &name)
{
    return std::all_of(letters.begin(), letters.end(), [&](char c) { return name.find(c) != std::string::npos; });
}

TEST(SearchExpression, AnAndOfManyTermsIsDecidedOnLongNames)
{
    // Seven single-letter terms on 200-letter names and on names of a few
    // letters: a folded pattern ran out of steps on some and found nothing
    // there.
    const QString expression = QStringLiteral("*n* and *i* and *l* and *g* and *m* and *p* and *e*");
    std::mt19937 random(1);
    int found = 0;
    for (int i = 0; i < 800; ++i) {
        std::string name;
        const int length = i % 2 ? 200 : 7 + int(random() % 12);
        for (int k = 0; k < length; ++k)
            name += char('a' + random() % 26);
        const bool expected = lettersOccur("nilgmpe", name);
        found += expected;
        EXPECT_EQ(decide(expression, QString::fromLatin1(name)), expected ? zz::search::Answer::Yes : zz::search::Answer::No)
            << name;
    }
    EXPECT_GT(found, 390);
    EXPECT_LT(found, 800);
}

// An "and" in brackets beside text decides a field of any length (notes of
// many thousand characters) as it decides a short one: the span holding
// each operand may lie anywhere in it and stretch over most of it.
TEST(SearchExpression, AnAndBesideTextIsDecidedOnLongFields)
{
    const QString filler = QStringLiteral(" lorem ipsum dolor ").repeated(300);
    const struct
    {
        const char *text;
        const char *field;
        bool hit;
    } rows[] = {
        {"x (red and blue)", "x blue then red", true},
        {"x (red and blue)", "x redblue", false},
        {"x (red and blue)", "red x blue", false},
        {"x (blue* and red)", "x blueish red", true},
        {"(red and blue) y", "red blue y", true},
        {"(red and blue) y", "blue red_y", false},
        {"(red and blue)?y", "red blue y", true},
        {"x (ab* and *bc)", "x abc", true},
        {"x (red and blue) y", "x red y blue y", true},
        {"x (red and blue) y", "x red blue", false},
        {"x (red and (blue or cyan) and *een) y", "x cyan green red y", true},
        {"x (red and (blue or cyan) and *een) y", "x cyan gree red y", false},
        {"(x (red and blue)) or (txt and x (abc and abc))", "x abc txt", true},
    };
    for (const auto &r : rows)
        for (const QString &before : {QString(), filler})
            for (const QString &after : {QString(), filler})
                EXPECT_EQ(decide(QString::fromUtf8(r.text), before + QString::fromUtf8(r.field) + after),
                          r.hit ? zz::search::Answer::Yes : zz::search::Answer::No)
                    << r.text << " in " << r.field << " after " << before.size() << " and before " << after.size()
                    << " characters";
    // The operands far apart, the span over the whole field.
    const QString text = QStringLiteral("x (red and blue) y");
    EXPECT_EQ(decide(text, QStringLiteral("x red") + filler + QStringLiteral("blue y")), zz::search::Answer::Yes);
    EXPECT_EQ(decide(text, QStringLiteral("x red") + filler + QStringLiteral("blue")), zz::search::Answer::No);
    EXPECT_EQ(decide(text, QStringLiteral("red") + filler + QStringLiteral("blue y")), zz::search::Answer::No);
}

TEST(SearchExpression, AndDecidedByTermsAnswersAsTheFoldedPattern)
{
    // Each operand is found on its own, anywhere, one in another too: the
    // tree answers so, and so does the folded pattern.
    const struct
    {
        const char *expression;
        const char *name;
        bool hit;
    } rows[] = {
        {"cat and dog", "a dog chased the cat", true},
        {"cat and cat", "cat", true},
        {"cat and cat", "cat and cat", true},
        {"cat and cat", "catalogue", false},
        {"*ab* and *b*", "ab", true},
        {"*ab* and *b*", "abb", true},
        {"*ab* and *c*", "abb", false},
        {"a and b and c", "a c b", true},
        {"a and b and c", "a c", false},
        {"a and b and c", "c a b", true},
        {"a and b and c", "a c b a", true},
        {"Game* AND *Car*", "racecar gamepad", true},
        {"f?le and *.txt", "file.txt", true},
        {"f?le and *.txt", "file.doc", false},
        {"x or a and b", "b a", true},
    };
    for (const auto &r : rows) {
        const QString e = QString::fromUtf8(r.expression), n = QString::fromUtf8(r.name);
        EXPECT_EQ(decide(e, n), r.hit ? zz::search::Answer::Yes : zz::search::Answer::No) << r.expression << " / " << r.name;
        EXPECT_EQ(zz::search::PatternMatcher(converted(e), false).matches(n), r.hit) << r.expression;
    }
    // Random short terms and names over a small alphabet, where the folded
    // pattern still answers within its steps.
    const char *const terms[] = {"a", "b", "ab", "*a*", "*b", "a*", "a*b", "?", "*?a", "b?*", "*ab*", "ba", "*"};
    std::mt19937 random(7);
    int compared = 0;
    for (int i = 0; i < 3000; ++i) {
        QStringList chosen;
        const int count = 2 + int(random() % 4);
        for (int k = 0; k < count; ++k)
            chosen << QString::fromLatin1(terms[random() % std::size(terms)]);
        const QString e = chosen.join(random() % 4 == 0 ? QStringLiteral(" or ") : QStringLiteral(" and "));
        QString name;
        const int length = int(random() % 14);
        for (int k = 0; k < length; ++k)
            name += QLatin1Char("ab  AB"[random() % 6]);
        const zz::search::Answer folded = zz::search::PatternMatcher(converted(e), false).test(name);
        if (folded == zz::search::Answer::TooComplex)
            continue;
        ++compared;
        EXPECT_EQ(decide(e, name), folded) << qPrintable(e) << " / " << qPrintable(name);
    }
    EXPECT_GT(compared, 2900);
}

// Groups of the terms side by side (with a blank, "?", "*" or text between
// them), nested "and" and "or", in brackets and beside an "and": read by
// their spans, they answer as the folded pattern does (where it answers as
// the tree does: an "and" beside other parts has none).
void expectGroupsAsFolded(const std::vector<const char *> &terms, uint32_t seed, int minCompared)
{
    const char *const joins[] = {" ", "?", "*", "", " x ", " and ", " or "};
    const char *const letters[] = {"a", "b", " ", "é", "日", "_", "\u0301", "x", "e"};
    std::mt19937 random(seed);
    const auto group = [&] {
        QStringList t;
        const int count = 1 + int(random() % 3);
        for (int k = 0; k < count; ++k)
            t << QString::fromUtf8(terms[random() % terms.size()]);
        return u'(' + t.join(random() % 3 == 0 ? QStringLiteral(" and ") : QStringLiteral(" or ")) + u')';
    };
    int compared = 0;
    for (int i = 0; i < 700; ++i) {
        QString e = group();
        const int more = 1 + int(random() % 3);
        for (int k = 0; k < more; ++k)
            e += QString::fromUtf8(joins[random() % std::size(joins)]) + group();
        if (random() % 3 == 0)
            e = u'(' + e + u')';
        if (random() % 3 == 0)
            e = QStringLiteral("b and ") + e;
        const QString pattern = converted(e);
        if (basRegExp::lastConversionError() != basRegExp::ConversionError::None
            || !basRegExp::PatternIsExact(*parsed(e)))
            continue;
        const zz::search::PatternMatcher folded(pattern, false);
        ASSERT_TRUE(folded.isValid()) << qPrintable(e);
        const zz::search::ExpressionMatcher parts(parsed(e), pattern, false, {},
                                                  zz::search::Boundaries::Terms, false);
        for (int j = 0; j < 12; ++j) {
            QString name;
            const int size = int(random() % 10);
            for (int k = 0; k < size; ++k)
                name += QString::fromUtf8(letters[random() % std::size(letters)]);
            const zz::search::Answer f = folded.test(name);
            if (f == zz::search::Answer::TooComplex)
                continue;
            ++compared;
            EXPECT_EQ(parts.test(name), f) << qPrintable(e) << " / " << qPrintable(name);
        }
    }
    EXPECT_GT(compared, minCompared);
}

TEST(SearchExpression, GroupsSideBySideAndNestedAnswerAsTheFoldedPattern)
{
    expectGroupsAsFolded({"a", "b", "ab", "a*", "*b", "?", "é", "日", "e\u0301", "*a*", "b?"}, 23, 4000);
}

// A "*" alone in a group is any text in its place, at a phrase's edge (the
// edge then dropped) and beside an "and" too.
TEST(SearchExpression, AStarAloneInAGroupAnswersAsTheFoldedPattern)
{
    expectGroupsAsFolded({"*", "*", "a", "b", "ab", "a*", "é", "日", "e\u0301", "b?"}, 29, 3000);
}

// ---------------------------------------------------------------------------
// Record fields by match mode, letter case and gate.

struct FieldCase
{
    const char *text;
    int32_t mode;
    bool caseSensitive;
    const char *name;
    const char *extra;
    bool hit;
};

TEST(RecordMatching, ModesCaseAndFieldsDecideAHit)
{
    const QString extraT1 = basSearch::ExtraSearchText(QStringLiteral("T1Report|`|T2second"));
    ASSERT_EQ(extraT1, QStringLiteral("Report\r\nsecond\r\n\r\n\r\n\r\n\r\n"));
    const FieldCase rows[] = {
        {"report", Beginning, false, "Report 2021.pdf", "", true},
        {"report", Beginning, true, "Report 2021.pdf", "", false},
        {"Report 2021.pdf", WholeWord, true, "Report 2021.pdf", "", true},
        {"report 2021.pdf", WholeWord, false, "Report 2021.pdf", "", true},
        {"Report", WholeWord, false, "Report 2021.pdf", "", false},
        {"2021", Anywhere, false, "Report 2021.pdf", "", true},
        {"Report 2021.pdf extra", Beginning, false, "Report 2021.pdf", "", false}, // field shorter than text
        {"two words", Anywhere, false, "two  words", "", false},
        {"two words", Anywhere, false, "a two words b", "", true},
        {"2021", 3, false, "Report 2021.pdf", "", false}, // mode 3 finds nothing
        // The extra text ends with a line break: WholeWord never finds it,
        // Beginning sees only the start of T1.
        {"Report", WholeWord, false, "x", "T1Report", false},
        {"Rep", Beginning, false, "x", "T1Report|`|T2second", true},
        {"sec", Beginning, false, "x", "T1Report|`|T2second", false},
        {"second", Anywhere, false, "x", "T1Report|`|T2second", true},
    };
    for (const FieldCase &c : rows) {
        basSearch::SetSearchParamaters(QString::fromUtf8(c.text), c.caseSensitive, true, true, true, true, c.mode,
                                       QStringLiteral("All"));
        const QString extra = basSearch::ExtraSearchText(QString::fromUtf8(c.extra));
        EXPECT_EQ(basSearch::SearchFor(QString::fromUtf8(c.name), QString(), QString(), extra), c.hit)
            << c.text << " / " << c.name << " / mode " << c.mode;
    }
}

TEST(RecordMatching, AnywhereIgnoringCaseAgreesWithQtOnAnyText)
{
    const char16_t kelvin[] = {u'\x212A', 0};
    const QString hays[] = {QStringLiteral("Holiday Photo.JPG"), QStringLiteral("Straße ß"), QString::fromUtf16(kelvin),
                            QStringLiteral("日本 photo"), QStringLiteral("ÉCOLE école"), QStringLiteral("a\U0001F600b"),
                            QString(), QStringLiteral("PHOTO")};
    const QString needles[] = {QStringLiteral("photo"), QStringLiteral("k"), QStringLiteral("JPG"), QStringLiteral("o"),
                               QStringLiteral("école"), QStringLiteral("ab"), QStringLiteral("Photo.jpgx")};
    for (const QString &n : needles) {
        basSearch::SetSearchParamaters(n, false, true, false, false, false, Anywhere, QString());
        for (const QString &h : hays)
            EXPECT_EQ(basSearch::SearchFor(h, {}, {}, {}), h.contains(n, Qt::CaseInsensitive))
                << n.toStdString() << " in " << h.toStdString();
    }
}

TEST(RecordMatching, AudioCdNameIsAlbumArtistAndCategory)
{
    const QString extra = QStringLiteral("AAalbum|`|ARartist|`|ACcat");
    const QString name = basSearch::AudioCdSearchName(extra);
    EXPECT_EQ(name, QStringLiteral("album|artist|cat"));
    basSearch::SetSearchParamaters(QStringLiteral("artist"), false, true, false, false, false, Anywhere, QString());
    EXPECT_TRUE(basSearch::SearchFor(name, {}, {}, {}));
    basSearch::SetSearchParamaters(QStringLiteral("artist"), false, true, false, false, false, WholeWord, QString());
    EXPECT_FALSE(basSearch::SearchFor(name, {}, {}, {}));
    basSearch::SetSearchParamaters(QStringLiteral("album|artist|cat"), false, true, false, false, false, WholeWord,
                                   QString());
    EXPECT_TRUE(basSearch::SearchFor(name, {}, {}, {}));
}

TEST(RecordMatching, GatesChooseTheFieldsAndEmptyPathsMatchOnlyPatternsThatMatchNothing)
{
    // All gates off: nothing, whatever the text.
    basSearch::SetSearchParamaters(QStringLiteral("a"), false, false, false, false, false, Anywhere, QString());
    EXPECT_FALSE(basSearch::SearchFor(u"a", u"a", u"a", u"a"));
    // Notes only.
    basSearch::SetSearchParamaters(QStringLiteral("memo"), false, false, false, true, false, Anywhere, QString());
    EXPECT_FALSE(basSearch::SearchFor(u"memo", u"memo", u"", u"memo"));
    EXPECT_TRUE(basSearch::SearchFor(u"", u"", u"a memo", u""));
    // "Search Filenames" alone opens the names of files and zip entries only.
    basSearch::SetSearchParamaters(QStringLiteral("memo"), false, false, false, false, false, Anywhere, QString(), true);
    EXPECT_TRUE(basSearch::SearchFor(u"memo.txt", u"", u"", u"", true));
    EXPECT_FALSE(basSearch::SearchFor(u"memo folder", u"", u"", u"", false));
    // An expression that matches an empty text hits every empty path.
    basSearch::SetSearchParamaters(QStringLiteral("@@^x?$"), false, false, true, false, false, Anywhere, QString());
    basRegExp::SearchInit();
    EXPECT_TRUE(basSearch::SearchFor(u"x", u"", u"", u""));
    basRegExp::SearchClose();
    basSearch::SetSearchParamaters(QStringLiteral("cat or dog"), false, false, true, false, false, Anywhere, QString());
    basRegExp::SearchInit();
    EXPECT_FALSE(basSearch::SearchFor(u"cat", u"", u"", u""));
    EXPECT_TRUE(basSearch::SearchFor(u"", u"/media/dog", u"", u""));
    basRegExp::SearchClose();
    EXPECT_FALSE(basRegExp::engineOpen());
}

TEST(RecordMatching, AnExpressionRunMayStopBetweenTheFieldsOfOneRecord)
{
    struct Poll
    {
        int calls = 0;
        int stopAt = 0; // 0: never
        static bool ask(void *self)
        {
            auto *p = static_cast<Poll *>(self);
            return ++p->calls == p->stopAt;
        }
    };
    basSearch::SetSearchParamaters(QStringLiteral("memo*"), false, true, true, true, true, Anywhere, QString());
    basRegExp::SearchInit();
    for (const int stopAt : {0, 1}) {
        Poll poll;
        poll.stopAt = stopAt;
        basRegExp::setStopPoll(&Poll::ask, &poll);
        // Only the notes match: the name's field and the path's lie before.
        EXPECT_EQ(basSearch::SearchFor(u"photo.jpg", u"/media/cd", u"a memo", u""), stopAt == 0) << stopAt;
        EXPECT_GE(poll.calls, stopAt == 0 ? 2 : 1);
    }
    basRegExp::setStopPoll(nullptr, nullptr);
    basRegExp::SearchClose();
}

TEST(RecordMatching, ParametersKeepTheTextAsTypedOrItsPattern)
{
    basSearch::SetSearchParamaters(QStringLiteral("  two words "), true, true, false, false, false, Beginning,
                                   QStringLiteral("Music"));
    const SearchParameters &p = basSearch::parameters();
    EXPECT_EQ(p.Pattern, QStringLiteral("  two words "));
    EXPECT_FALSE(p.Complex);
    EXPECT_EQ(p.CompareMode, 0);
    EXPECT_EQ(p.Category, QStringLiteral("Music"));
    basSearch::SetSearchParamaters(QStringLiteral("cat or dog"), false, true, false, false, false, Beginning, QString());
    EXPECT_TRUE(basSearch::parameters().Complex);
    EXPECT_EQ(basSearch::parameters().Pattern, QStringLiteral(R"((\bcat\b)|(\bdog\b))"));
    EXPECT_EQ(basSearch::parameters().CompareMode, 1);
}

} // namespace
