// The search text language: conversion to a pattern, and the matching of
// record fields by pattern and by plain text.

#include "search/basRegExp.h"
#include "search/basSearch.h"

#include <gtest/gtest.h>

namespace {

struct Conversion
{
    const char *text;
    const char *pattern;
};

TEST(SearchExpression, ConvertsEveryFormOfTheLanguageByteForByte)
{
    const Conversion table[] = {
        {"Game* AND *Car*", R"((\bGame)([\s\S]*)(Car)|(Car)([\s\S]*)(\bGame))"},
        {"cat or dog", R"((\bcat\b)|(\bdog\b))"},
        {"f?le", R"(\bf([\s\S]{1})le\b)"},
        {"*.txt", R"(.txt\b)"},
        {"(a*b or c)", R"(\b((\ba([\s\S]([\s\S]*))b\b)|(\bc\b))\b)"},
        {"((a) or b)", R"(\b((\b(a)\b)|(\bb\b))\b)"},
        {"()", R"(\b()\b)"},
        {"*", R"(\b)"},
        {"**", ""},
        {"a or ", R"((\ba\b)|())"},
        {"@@a.*b", "a.*b"},
        {"  @@a.*b  ", "a.*b"},
        {"A OR b", R"((\bA\b)|(\bb\b))"},
        {"a  or   b", R"((\ba\b)|(\bb\b))"},
        {"a or b or c", R"((\ba\b)|(\bb\b)|(\bc\b))"},
        {"mp3 and (rock or jazz)",
         R"((\bmp3\b)([\s\S]*)(\b((\brock\b)|(\bjazz\b))\b)|(\b((\brock\b)|(\bjazz\b))\b)([\s\S]*)(\bmp3\b))"},
        // The four bracket typos give no pattern at all.
        {"x (a", ""},
        {"x)", ""},
        {"(x", ""},
        {")x(", ""},
    };
    for (const Conversion &c : table)
        EXPECT_EQ(basRegExp::ConvertToRegExp(QString::fromUtf8(c.text)), QString::fromUtf8(c.pattern)) << c.text;
}

TEST(SearchExpression, ThreeAndTermsNestLeftToRight)
{
    const QString ab = basRegExp::ConvertToRegExp(QStringLiteral("a and b"));
    const QString c = QStringLiteral(R"(\bc\b)");
    const QString any = QStringLiteral(R"(([\s\S]*))");
    EXPECT_EQ(basRegExp::ConvertToRegExp(QStringLiteral("a and b and c")),
              u'(' + ab + u')' + any + u'(' + c + u')' + u'|' + u'(' + c + u')' + any + u'(' + ab + u')');
}

TEST(SearchExpression, BracketTyposAndRunawayFoldsAreReportedNotMatchedAgainst)
{
    for (const char *t : {"x (a", "x)", "(x", ")x("}) {
        EXPECT_TRUE(basRegExp::ConvertToRegExp(QString::fromUtf8(t)).isEmpty());
        EXPECT_EQ(basRegExp::lastConversionError(), basRegExp::ConversionError::Brackets) << t;
    }
    QStringList terms;
    for (int i = 0; i < 40; ++i)
        terms << QStringLiteral("word%1").arg(i);
    EXPECT_TRUE(basRegExp::ConvertToRegExp(terms.join(QStringLiteral(" and "))).isEmpty());
    EXPECT_EQ(basRegExp::lastConversionError(), basRegExp::ConversionError::TooLong);
    // A few terms are fine, and a good conversion clears the last error.
    EXPECT_FALSE(basRegExp::ConvertToRegExp(terms.mid(0, 6).join(QStringLiteral(" and "))).isEmpty());
    EXPECT_EQ(basRegExp::lastConversionError(), basRegExp::ConversionError::None);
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
    const zz::search::PatternMatcher m(basRegExp::ConvertToRegExp(QString::fromUtf8(expression)), caseSensitive);
    return m.matches(QString::fromUtf8(text));
}

TEST(SearchExpression, PatternsFindWhatTheLanguagePromises)
{
    EXPECT_TRUE(matches("cat and dog", "a dog chased the cat"));
    EXPECT_TRUE(matches("Game* AND *Car*", "racecar gamepad"));
    EXPECT_FALSE(matches("Game* AND *Car*", "endgame cart"));
    EXPECT_TRUE(matches("f?le", "my file.txt"));
    EXPECT_FALSE(matches("f?le", "fle"));
    EXPECT_TRUE(matches("*.txt", "notes_txt")); // the dot is pattern syntax
    EXPECT_TRUE(matches("cat or dog", "DOG"));
    EXPECT_FALSE(matches("cat or dog", "DOG", true));
    EXPECT_FALSE(matches("cat or dog", "catalogue"));
    EXPECT_TRUE(matches("@@^re.*t$", "report"));
    EXPECT_FALSE(matches("@@^re.*t$", "a report"));
}

TEST(SearchExpression, EngineRefusalIsVisibleBeforeAnyRecordIsTested)
{
    // The inner brackets of this group no longer pair up after conversion.
    const QString p = basRegExp::ConvertToRegExp(QStringLiteral("((a or b) and c)"));
    EXPECT_FALSE(p.isEmpty());
    const zz::search::PatternMatcher m(p, false);
    EXPECT_FALSE(m.isValid());
    EXPECT_FALSE(m.matches(QStringLiteral("a c")));
}

TEST(SearchExpression, AnExpressionThatBacktracksWithoutEndGivesUpOnTheName)
{
    // Found by fuzzing: ten "and" terms with runs of stars. Unbounded, the
    // engine spent half a minute on this one name; now it stops early.
    const QString text =
        QStringLiteral("a and b  aa and aa and b aa and b and c**** and a and b and c and ");
    const QString p = basRegExp::ConvertToRegExp(text);
    ASSERT_FALSE(p.isEmpty());
    const zz::search::PatternMatcher m(p, false);
    ASSERT_TRUE(m.isValid());
    EXPECT_FALSE(m.matches(text));
    // The limit leaves ordinary expressions and raw patterns alone.
    EXPECT_TRUE(zz::search::PatternMatcher(basRegExp::ConvertToRegExp(QStringLiteral("b and a and c")), false)
                    .matches(QStringLiteral("c a b")));
    EXPECT_TRUE(zz::search::PatternMatcher(QStringLiteral("(*UTF)^re.*t$"), false).matches(QStringLiteral("report")));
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
    basSearch::SetSearchParamaters(QStringLiteral("a or "), false, false, true, false, false, Anywhere, QString());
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
