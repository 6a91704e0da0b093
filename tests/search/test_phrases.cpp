// Groups beside text, "*" at a term's edge inside a group, "and" of many
// operands, and whole characters in a plain search, through the real search
// run over a catalogue's names.

#include "EnginePatterns.h"
#include "SearchFixture.h"
#include "search/SearchRun.h"
#include "search/basSearch.h"

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <functional>
#include <random>

#include <gtest/gtest.h>

namespace {

using zz::search::SearchCriteria;
using zz::search::SearchHit;
using zz::search::SearchRun;

struct Sink : zz::search::ISearchSink
{
    void hit(SearchHit &&h) override { hits.push_back(std::move(h)); }
    std::vector<SearchHit> hits;
};

class PhraseSearchTest : public zz::test::SearchCatalogueTest
{
protected:
    void addNames(const QStringList &names)
    {
        std::vector<zz::test::FixtureFile> files;
        for (const QString &n : names)
            files.push_back({n, {}, {}});
        addMedium(QStringLiteral("disc"), 0, {{QStringLiteral("dir"), QStringLiteral("\\"), files}});
    }

    // The file names found, sorted, as one line.
    static std::string run(const QString &text, int32_t mode = Anywhere)
    {
        zz::test::expectEnginePatternsAsTranslated(text);
        SearchCriteria c;
        c.text = text;
        c.categoryText = QStringLiteral("All");
        c.cdNames = c.pathNames = c.comments = c.extra = false;
        c.fileNames = true;
        c.matchMode = mode;
        SearchRun r;
        Sink sink;
        EXPECT_EQ(r.run(c, sink), SearchRun::Outcome::Completed) << qPrintable(text) << " " << qPrintable(r.message());
        QStringList names;
        for (const SearchHit &h : sink.hits)
            if (h.fileId != 0)
                names << h.rowText;
        names.sort();
        return names.join(QStringLiteral(" | ")).toStdString();
    }
    static std::string line(QStringList names)
    {
        names.sort();
        return names.join(QStringLiteral(" | ")).toStdString();
    }
};

class GroupPhraseTest : public PhraseSearchTest
{
protected:
    void SetUp() override
    {
        SearchCatalogueTest::SetUp();
        addNames(kNames);
    }

    const QStringList kNames = {
        QStringLiteral("holidays 2021.jpg"),      QStringLiteral("holiday 2021.jpg"),
        QStringLiteral("vacation photos 2021.jpg"), QStringLiteral("IMG_1234.jpg"),
        QStringLiteral("IMG_5678.png"),           QStringLiteral("DSC_0001.jpg"),
        QStringLiteral("IMG.jpg"),                QStringLiteral("reports 2021.txt"),
        QStringLiteral("abxb.txt"),               QStringLiteral("ab.txt"),
        QStringLiteral("2023 annual report.txt"), QStringLiteral("2023 export.txt"),
        QStringLiteral("report_2021.txt"),        QStringLiteral("photo_2021.jpg"),
        QStringLiteral("report_final.txt"),       QStringLiteral("report_draft.doc"),
        QStringLiteral("reportx.txt"),            QStringLiteral("report1.txt"),
        QStringLiteral("1report.txt"),            QStringLiteral("photos final.txt"),
        QStringLiteral("export.txt"),             QStringLiteral("support 2021.txt"),
        QStringLiteral("final report.doc"),       QStringLiteral("xreport.txt")};
};

// A text with groups finds what the phrases it spells out find, each with
// its word edges at the phrase's ends and a "*" at a term's edge any text.
TEST_F(GroupPhraseTest, ATextWithGroupsFindsWhatItsPhrasesFind)
{
    const struct
    {
        const char *text;
        const char *phrases;
        QStringList found;
    } rows[] = {
        {"(holiday* or vacation*) 2021", "holiday* 2021 or vacation* 2021",
         {"holiday 2021.jpg", "holidays 2021.jpg", "vacation photos 2021.jpg"}},
        {"(holiday*) 2021", "holiday* 2021 or zzqq", {"holiday 2021.jpg", "holidays 2021.jpg"}},
        {"(IMG* or DSC*).jpg", "IMG*.jpg or DSC*.jpg", {"DSC_0001.jpg", "IMG.jpg", "IMG_1234.jpg"}},
        {"(report* or photo*) (2021 or final)", "report* 2021 or report* final or photo* 2021 or photo* final",
         {"photos final.txt", "reports 2021.txt", "vacation photos 2021.jpg"}},
        {"(ab* or a)b", "ab*b or ab", {"ab.txt", "abxb.txt"}},
        {"2023(*report or *export)", "2023*report or 2023*export",
         {"2023 annual report.txt", "2023 export.txt"}},
        {"(report or photo)_2021", "report_2021 or photo_2021", {"photo_2021.jpg", "report_2021.txt"}},
        {"report_(final or draft)", "report_final or report_draft", {"report_draft.doc", "report_final.txt"}},
        {"IMG_(1234 or 5678)", "IMG_1234 or IMG_5678", {"IMG_1234.jpg", "IMG_5678.png"}},
        {"(IMG or DSC)*.jpg", "IMG*.jpg or DSC*.jpg", {"DSC_0001.jpg", "IMG.jpg", "IMG_1234.jpg"}},
        {"*(2021)", "*2021 or zzqq",
         {"holiday 2021.jpg", "holidays 2021.jpg", "photo_2021.jpg", "report_2021.txt", "reports 2021.txt",
          "support 2021.txt", "vacation photos 2021.jpg"}},
        // Nested, and beside another group.
        {"((holiday* or vacation*) 2021 or IMG*)(.jpg)", "holiday* 2021.jpg or vacation* 2021.jpg or IMG*.jpg",
         {"IMG.jpg", "IMG_1234.jpg", "holiday 2021.jpg", "holidays 2021.jpg", "vacation photos 2021.jpg"}},
        {"(*port or *ort)(_2021 or x)", "*port_2021 or *portx or *ort_2021 or *ortx",
         {"report_2021.txt", "reportx.txt"}},
    };
    for (const auto &r : rows) {
        const QString text = QString::fromUtf8(r.text);
        EXPECT_EQ(run(text), line(r.found)) << r.text;
        EXPECT_EQ(run(text), run(QString::fromUtf8(r.phrases))) << r.text;
    }
}

// A "*" at either edge of a term in a group, and groups touching "_", a
// letter, a digit and "*": the same as the phrases written out.
TEST_F(GroupPhraseTest, GroupsTouchingTextAreTheirPhrasesSpeltOut)
{
    const QStringList groups[] = {
        {QStringLiteral("report"), QStringLiteral("photo")},
        {QStringLiteral("rep*"), QStringLiteral("phot*")},
        {QStringLiteral("*port"), QStringLiteral("*oto")},
        {QStringLiteral("*epor*"), QStringLiteral("DSC")},
        {QStringLiteral("2021"), QStringLiteral("final")},
    };
    const char *const places[] = {"%1",       "%1 2021", "2023 %1",  "%1_2021",  "report_%1", "%1x",
                                  "x%1",      "%1 1",    "%11",      "1%1",      "%1*.jpg",   "*%1",
                                  "%1*",      "(%1)",    "(%1) or zzqq", "%1 (2021 or final)"};
    int hits = 0;
    for (const QStringList &g : groups)
        for (const char *place : places) {
            const QString form = QString::fromUtf8(place);
            const QString text = form.arg(u'(' + g.join(QStringLiteral(" or ")) + u')');
            QStringList phrases;
            for (const QString &t : g)
                phrases << form.arg(t);
            const std::string found = run(text);
            hits += found.empty() ? 0 : 1;
            EXPECT_EQ(found, run(phrases.join(QStringLiteral(" or ")) + QStringLiteral(" or zzqq"))) << qPrintable(text);
        }
    EXPECT_GT(hits, 30);
}

// A "*" alone in brackets is any text in its place, the edge beside it
// dropped, over names of every script: an accent, Cyrillic, CJK, an emoji,
// a stored backslash, and ASCII alone; also beside an "and" in brackets.
TEST_F(PhraseSearchTest, AStarAloneInBracketsIsAnyTextBesideAnyName)
{
    const QStringList names = {
        QStringLiteral("IMG_Muller.jpg"), QStringLiteral("IMG_Müller.jpg"), QStringLiteral("IMG_2021.jpg"),
        QStringLiteral("IMG_Москва.jpg"), QStringLiteral("IMG_日本.jpg"), QStringLiteral("IMG_😀.png"),
        QStringLiteral("IMG_a\uFF3Cb.jpg"), QStringLiteral("photo 2021.jpg"), QStringLiteral("photo Müller.jpg"),
        QStringLiteral("photo Москва.jpg"), QStringLiteral("photo 日本.jpg"), QStringLiteral("photo 😀.png"),
        QStringLiteral("photo a\uFF3Cb.txt"), QStringLiteral("Müller_2021.jpg"), QStringLiteral("東京_2021.jpg"),
        QStringLiteral("😀_2021.png"), QStringLiteral("a\uFF3Cb_2021.txt"), QStringLiteral("фото 2021.jpg"),
        QStringLiteral("xé.txt"), QStringLiteral("x😀.png"), QStringLiteral("café.txt"),
        QStringLiteral("a b é.txt"), QStringLiteral("b a ж.txt"), QStringLiteral("a b c.txt"),
        QStringLiteral("ab.txt")};
    addNames(names);
    const struct
    {
        const char *text;
        // The same as phrases spelt out; null where an "and" stands beside.
        const char *phrases;
        QStringList found;
    } rows[] = {
        {"IMG_(* or 2021)", "IMG_* or IMG_2021",
         {"IMG_Muller.jpg", "IMG_Müller.jpg", "IMG_2021.jpg", "IMG_Москва.jpg", "IMG_日本.jpg", "IMG_😀.png",
          "IMG_a\uFF3Cb.jpg"}},
        {"(* or IMG)_2021", "*_2021 or IMG_2021",
         {"IMG_2021.jpg", "Müller_2021.jpg", "東京_2021.jpg", "😀_2021.png", "a\uFF3Cb_2021.txt"}},
        {"(*) 2021", "* 2021 or zzqq", {"photo 2021.jpg", "фото 2021.jpg"}},
        {"photo (2021 or *)", "photo 2021 or photo *",
         {"photo 2021.jpg", "photo Müller.jpg", "photo Москва.jpg", "photo 日本.jpg", "photo 😀.png",
          "photo a\uFF3Cb.txt"}},
        {"x(*)", "x* or zzqq", {"xé.txt", "x😀.png"}},
        {"a (* or b)", "a * or a b", {"a b é.txt", "b a ж.txt", "a b c.txt"}},
        {"?(*)", "?* or zzqq", names},
        {"(foo or *)é", "fooé or *é", {"xé.txt", "café.txt", "a b é.txt"}},
        {"(a and b) (*)", nullptr, {"a b é.txt", "b a ж.txt", "a b c.txt"}},
        {"(a and b)(* or c)", nullptr, {"a b é.txt", "b a ж.txt", "a b c.txt", "photo a\uFF3Cb.txt"}},
        // A "\" typed finds a stored one.
        {"(*)\\b", "*\\b or zzqq", {"IMG_a\uFF3Cb.jpg", "photo a\uFF3Cb.txt"}},
    };
    for (const auto &r : rows) {
        const QString text = QString::fromUtf8(r.text);
        EXPECT_EQ(run(text), line(r.found)) << r.text;
        if (r.phrases) {
            EXPECT_EQ(run(text), run(QString::fromUtf8(r.phrases))) << r.text;
        }
    }
}

// Brackets always group: a bracket in a name is found by "?" in its place.
TEST_F(PhraseSearchTest, ABracketInANameIsFoundByAQuestionMark)
{
    addNames({QStringLiteral("invoice (1).pdf"), QStringLiteral("invoice 1.pdf"), QStringLiteral("invoice 12.pdf")});
    EXPECT_EQ(run(QStringLiteral("invoice (1)")), "invoice 1.pdf");
    EXPECT_EQ(run(QStringLiteral("invoice ?1?")), "invoice (1).pdf");
}

// "and": every operand occurs in the name, each found on its own, however
// many there are and in any order.
class AndSearchTest : public PhraseSearchTest
{
protected:
    void SetUp() override
    {
        SearchCatalogueTest::SetUp();
        // The five words in every order of three, four and five of them.
        std::vector<int> order = {0, 1, 2, 3, 4};
        std::mt19937 random(8);
        for (int k = 3; k <= 5; ++k) {
            std::vector<int> pick(order.begin(), order.begin() + k);
            std::sort(pick.begin(), pick.end());
            do {
                if (k < 5 || random() % 4 == 0) {
                    QStringList w;
                    for (int i : pick)
                        w << kWords[i];
                    names << w.join(u' ') + QStringLiteral(".txt");
                }
            } while (std::next_permutation(pick.begin(), pick.end()));
        }
        names << QStringLiteral("red green.txt") << QStringLiteral("bluegreen red.txt") << QStringLiteral("cyan.txt")
              << QStringLiteral("cat.txt") << QStringLiteral("abc.txt") << QStringLiteral("report.txt")
              << QStringLiteral("holiday photo 2021.jpg") << QStringLiteral("café résumé.txt")
              << QStringLiteral("format-text-direction-rtl-symbolic.svg") << QStringLiteral("a c b.txt");
        addNames(names);
    }

    const QStringList kWords = {QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue"),
                                QStringLiteral("cyan"), QStringLiteral("gray")};
    QStringList names;
};

TEST_F(AndSearchTest, EveryOperandOccursInAnyOrder)
{
    for (int count = 2; count <= 5; ++count) {
        // The first `count` words, in every order.
        std::vector<int> op(static_cast<size_t>(count), 0);
        for (int i = 0; i < count; ++i)
            op[size_t(i)] = i;
        QStringList expected;
        const QRegularExpression word(QStringLiteral("[a-z]+"));
        for (const QString &n : names) {
            QStringList held;
            for (auto it = word.globalMatch(n); it.hasNext();)
                held << it.next().captured();
            if (std::all_of(op.begin(), op.end(), [&](int i) { return held.contains(kWords[i]); }))
                expected << n;
        }
        ASSERT_FALSE(expected.isEmpty());
        do {
            QStringList w;
            for (int i : op)
                w << kWords[i];
            EXPECT_EQ(run(w.join(QStringLiteral(" and "))), line(expected)) << qPrintable(w.join(u' '));
            EXPECT_EQ(run(w.join(QStringLiteral(" AND ")) + QStringLiteral(" or zzqq")), line(expected));
        } while (std::next_permutation(op.begin(), op.end()));
    }
}

TEST_F(AndSearchTest, OperandsMayMeetInOnePlace)
{
    const struct
    {
        const char *text;
        QStringList found;
    } rows[] = {
        {"cat and cat", {"cat.txt"}},
        {"ab* and *bc", {"abc.txt"}},
        {"*port and report", {"report.txt"}},
        {"a and b and c", {"a c b.txt"}},
        {"holiday and 2021 and photo", {"holiday photo 2021.jpg"}},
        {"txt and café and résumé", {"café résumé.txt"}},
        {"rtl and format and direction", {"format-text-direction-rtl-symbolic.svg"}},
        {"(cat and cat) or (abc and *bc and ab*)", {"abc.txt", "cat.txt"}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(run(QString::fromUtf8(r.text)), line(r.found)) << r.text;
}

// An "and" in brackets beside text is a span that begins where one of its
// operands begins, ends where one ends and holds them all, in any order.
TEST_F(AndSearchTest, AnAndBesideTextIsASpanHoldingEachOperand)
{
    addNames({QStringLiteral("x red blue.txt"), QStringLiteral("x blue then red.txt"), QStringLiteral("red x blue.txt"),
              QStringLiteral("x redblue.txt"), QStringLiteral("x blueish red.txt"), QStringLiteral("x abc.txt"),
              QStringLiteral("red blue y.txt"), QStringLiteral("blue red_y.txt")});
    const struct
    {
        const char *text;
        QStringList found;
    } rows[] = {
        {"x (red and blue)", {"x blue then red.txt", "x red blue.txt"}},
        {"x (blue* and red)", {"x blue then red.txt", "x blueish red.txt", "x red blue.txt"}},
        {"(red and blue) y", {"red blue y.txt"}},
        // Each operand keeps its own word edges: "_" continues "red".
        {"(red and blue)?y", {"red blue y.txt"}},
        {"x (ab* and *bc)", {"x abc.txt"}},
        {"(x (red and blue)) or (txt and x (abc and abc))", {"x abc.txt", "x blue then red.txt", "x red blue.txt"}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(run(QString::fromUtf8(r.text)), line(r.found)) << r.text;
}

// The span of an "and" beside text at the edges its operands' matches
// give it: operands that overlap or lie one inside the other, a span at the
// field's start or end, and whole characters (a surrogate pair, a flag, a
// letter with its mark) at its ends.
TEST_F(PhraseSearchTest, AnAndSpanReachesWhereItsOperandsMatch)
{
    const QString acute = QString(QChar(0x0301));
    addNames({QStringLiteral("x a-c-e.txt"), QStringLiteral("x blue-red.txt"), QStringLiteral("red blue-red y.txt"),
              QStringLiteral("x red blue.txt"), QStringLiteral("x 😀 red.txt"), QStringLiteral("x red 😀.txt"),
              QStringLiteral("x cafe") + acute + QStringLiteral(" red.txt"), QStringLiteral("x cafe red.txt"),
              QStringLiteral("x 🇸🇪 red.txt")});
    const struct
    {
        QString text;
        QStringList found;
    } rows[] = {
        // Overlapping in the "c".
        {QStringLiteral("x (a?c and c?e)"), {"x a-c-e.txt"}},
        {QStringLiteral("(c?e and a?c).txt"), {"x a-c-e.txt"}},
        {QStringLiteral("x (a?c and e)"), {"x a-c-e.txt"}},
        // One inside the other: the span is the outer one's.
        {QStringLiteral("x (blue?red and red)"), {"x blue-red.txt"}},
        {QStringLiteral("x (red and blue?red).txt"), {"x blue-red.txt"}},
        {QStringLiteral("(red and blue?red) y"), {"red blue-red y.txt"}},
        // A span from the field's start, and one to its end (nothing
        // follows it there).
        {QStringLiteral("(x and red) blue"), {"x red blue.txt"}},
        {QStringLiteral("x (red and txt)"), {"x red blue.txt", "x red 😀.txt"}},
        {QStringLiteral("x (red and txt)?"), {}},
        // In either order.
        {QStringLiteral("x (blue and red).txt"), {"x blue-red.txt", "x red blue.txt"}},
        // A surrogate pair at either end of the span.
        {QStringLiteral("x (😀 and red)"), {"x red 😀.txt", "x 😀 red.txt"}},
        {QStringLiteral("(red and 😀).txt"), {"x red 😀.txt", "x 😀 red.txt"}},
        // A flag is taken whole; half of it is no character.
        {QStringLiteral("x (🇸🇪 and red)"), {"x 🇸🇪 red.txt"}},
        {QStringLiteral("x (🇪 and red)"), {}},
        {QStringLiteral("x (🇸 and red)"), {}},
        // A letter ends after its marks.
        {QStringLiteral("x (cafe and red)"), {"x cafe red.txt"}},
        {QStringLiteral("x (red and cafe") + acute + u')', {QStringLiteral("x cafe") + acute + QStringLiteral(" red.txt")}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(run(r.text), line(r.found)) << qPrintable(r.text);
}

// An operand of a span may hold a span or alternatives of its own: each
// begins and ends where its own operands do.
TEST_F(PhraseSearchTest, AnAndSpanInsideAnotherIsItsOwnSpan)
{
    addNames({QStringLiteral("x red blue y z.txt"), QStringLiteral("x z blue red y.txt"),
              QStringLiteral("x red z blue y.txt"), QStringLiteral("x blue cyan.txt"), QStringLiteral("x y z.txt")});
    const struct
    {
        const char *text;
        QStringList found;
    } rows[] = {
        {"x ((red and blue) y and z)", {"x red blue y z.txt", "x red z blue y.txt", "x z blue red y.txt"}},
        {"x (z and (red and blue) y).txt", {"x red blue y z.txt", "x red z blue y.txt", "x z blue red y.txt"}},
        {"x ((red or cyan) and blue)", {"x blue cyan.txt", "x red blue y z.txt", "x red z blue y.txt"}},
        {"((red or cyan) and blue).txt", {"x blue cyan.txt"}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(run(QString::fromUtf8(r.text)), line(r.found)) << r.text;
}

// A "*" at an operand's edge is any text also where the "and" touches
// text: the span the "and" takes reaches on through it.
TEST_F(PhraseSearchTest, AStarAtAnOperandsEdgeIsAnyTextBesideText)
{
    addNames({QStringLiteral("photo 2021 final_v2.jpg"), QStringLiteral("photo 2021 finalist.jpg"),
              QStringLiteral("photo 2021 final.jpg"), QStringLiteral("photo final 2021.jpg"),
              QStringLiteral("photo 2021 final_v2.png"), QStringLiteral("photos 2021 final.jpg"),
              QStringLiteral("DSC final_holidays_MüllerMüller.jpg"), QStringLiteral("DSC_final.jpg"),
              QStringLiteral("2021 IMG_5.jpg"), QStringLiteral("2021 IMG_5.png"), QStringLiteral("x2021 IMG_5.jpg"),
              QStringLiteral("report v2021 final.txt"), QStringLiteral("report 2021x final.txt"),
              QStringLiteral("reports v2021 final.txt"), QStringLiteral("report final v2021.txt")});
    const struct
    {
        const char *text;
        QStringList found;
    } rows[] = {
        {"photo (2021 and final*).jpg",
         {"photo 2021 final.jpg", "photo 2021 final_v2.jpg", "photo 2021 finalist.jpg", "photo final 2021.jpg"}},
        {"photo 2021 final*.jpg", {"photo 2021 final.jpg", "photo 2021 final_v2.jpg", "photo 2021 finalist.jpg"}},
        {"(FINAL* and DSC).jpg", {"DSC final_holidays_MüllerMüller.jpg"}},
        {"(IMG* and 2021).jpg", {"2021 IMG_5.jpg"}},
        {"report (*2021 and final)", {"report final v2021.txt", "report v2021 final.txt"}},
        {"report (*2021* and final)", {"report 2021x final.txt", "report final v2021.txt", "report v2021 final.txt"}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(run(QString::fromUtf8(r.text)), line(r.found)) << r.text;
}

// What the report and the exports say was searched for means what was
// searched: a pattern shown finds the names the search lists, and an
// "and" beside text, which has no pattern of its own, is shown as typed.
TEST_F(PhraseSearchTest, WhatTheReportSaysWasSearchedFindsWhatWasFound)
{
    const QStringList names = {QStringLiteral("x a b y.txt"), QStringLiteral("x b a y.txt"),
                               QStringLiteral("x a y b.txt"), QStringLiteral("a x b y.txt"),
                               QStringLiteral("x ab y.txt")};
    addNames(names);
    for (const char *t : {"x (a and b) y", "x (a or b) y", "a and b", "(x a*) or (b y)", "x (a* and b) y"}) {
        const QString text = QString::fromUtf8(t);
        const std::string found = run(text);
        basSearch::SetSearchParamaters(text, false, false, false, false, false, Anywhere, QString(), true);
        const SearchParameters &p = basSearch::parameters();
        if (p.SearchFor == text)
            continue; // the text as typed: the user's own words
        EXPECT_EQ(p.SearchFor, p.Pattern) << t;
        const zz::search::PatternMatcher shown(p.SearchFor, false);
        QStringList listed;
        for (const QString &n : names)
            if (shown.matches(n))
                listed << n;
        EXPECT_EQ(line(listed), found) << t;
    }
    basSearch::SetSearchParamaters(QStringLiteral("x (a and b) y"), false, false, false, false, false, Anywhere,
                                   QString(), true);
    EXPECT_EQ(basSearch::parameters().SearchFor, QStringLiteral("x (a and b) y"));
    basSearch::SetSearchParamaters(QStringLiteral("a and b"), false, false, false, false, false, Anywhere,
                                   QString(), true);
    EXPECT_EQ(basSearch::parameters().SearchFor, basSearch::parameters().Pattern);
}

// Random texts of "and", "or", groups beside text and "*" at terms' edges
// against the language's rules applied term by term: a group stands for
// its alternatives in its place, a phrase has a word edge at each end
// unless a "*" stands there, "and" wants every operand and "or" one. Names
// and terms are read by code point: each character they hold is one as a
// user sees it.
struct Ref
{
    enum Kind { Or, And, Phrase } kind = Phrase;
    std::vector<Ref> parts;
    // Phrase: its pieces, each a word or a group of alternatives.
    struct Piece
    {
        QStringList choices;
        bool group = false;
        // An "and" in brackets: choices are its operands.
        bool all = false;
    };
    std::vector<Piece> pieces;

    QString text() const
    {
        if (kind == Phrase) {
            QString out;
            for (const Piece &p : pieces)
                out += p.group ? u'(' + p.choices.join(p.all ? QStringLiteral(" and ") : QStringLiteral(" or ")) + u')'
                               : p.choices.front();
            return out;
        }
        QStringList out;
        for (const Ref &r : parts)
            out << (r.kind == Phrase ? r.text() : u'(' + r.text() + u')');
        return out.join(kind == And ? QStringLiteral(" and ") : QStringLiteral(" or "));
    }

    using Text = std::u32string;

    static Text codePoints(const QString &s)
    {
        const QList<uint> u = s.toUcs4();
        return Text(u.begin(), u.end());
    }

    static bool isWord(char32_t c) { return QChar::isLetterOrNumber(c) || c == U'_'; }

    // Kana and Han: scripts written without blanks, each letter a word
    // beside any word character but "_".
    static bool noSpace(char32_t c) { return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF); }

    // Whether a word edge lies before name[i].
    static bool edgeAt(const Text &name, size_t i)
    {
        if (i == 0 || i >= name.size())
            return true;
        const char32_t a = name[i - 1], b = name[i];
        if (!isWord(a) || !isWord(b))
            return true;
        return (noSpace(a) && b != U'_') || (noSpace(b) && a != U'_');
    }

    static bool same(char32_t a, char32_t b) { return QChar::toCaseFolded(a) == QChar::toCaseFolded(b); }

    // The spans of an operand of an "and" beside text (a word, "*" at
    // either edge or both): its word edges where no "*" stands, any text
    // through a "*".
    static std::vector<std::pair<size_t, size_t>> operandSpans(QString w, const Text &name)
    {
        const bool open = w.startsWith(u'*'), close = w.endsWith(u'*');
        w.remove(u'*');
        const Text t = codePoints(w);
        std::vector<std::pair<size_t, size_t>> out;
        const size_t n = name.size();
        for (size_t i = 0; i + t.size() <= n; ++i) {
            const size_t j = i + t.size();
            if (!std::equal(t.begin(), t.end(), name.begin() + std::ptrdiff_t(i), same) || (!open && !edgeAt(name, i))
                || (!close && !edgeAt(name, j)))
                continue;
            for (size_t a = open ? 0 : i; a <= i; ++a)
                for (size_t b = j; b <= (close ? n : j); ++b)
                    out.emplace_back(a, b);
        }
        return out;
    }

    // A phrase spelt out, each "and" group in it a QChar(0xE000 + k) for the
    // k-th operand list: it begins where its first part may, with a word
    // edge unless a "*" or an "and" stands there (whose operands have their
    // own), and the same at its end. An "and" takes a span from where an
    // operand begins to where one ends that holds a span of each operand.
    static bool spansFound(const QString &phraseText, const std::vector<QStringList> &ands, const Text &name)
    {
        const Text phrase = codePoints(phraseText);
        const size_t n = name.size();
        const auto isAnd = [](char32_t c) { return c >= 0xE000 && c < 0xE100; };
        std::vector<char> at(n + 1, 0);
        const bool startEdge = phrase.front() != U'*' && !isAnd(phrase.front());
        const bool endEdge = phrase.back() != U'*' && !isAnd(phrase.back());
        for (size_t s = 0; s <= n; ++s)
            at[s] = !startEdge || edgeAt(name, s);
        for (char32_t c : phrase) {
            std::vector<char> next(n + 1, 0);
            if (isAnd(c)) {
                const QStringList &ops = ands[c - 0xE000];
                std::vector<std::vector<std::pair<size_t, size_t>>> spans;
                for (const QString &o : ops)
                    spans.push_back(operandSpans(o, name));
                for (size_t s = 0; s <= n; ++s) {
                    if (!at[s])
                        continue;
                    for (size_t e = s; e <= n; ++e) {
                        bool startsHere = false, endsHere = false, all = true;
                        for (const auto &one : spans) {
                            bool within = false;
                            for (const auto &[a, b] : one)
                                if (a >= s && b <= e) {
                                    startsHere = startsHere || a == s;
                                    endsHere = endsHere || b == e;
                                    within = true;
                                }
                            all = all && within;
                        }
                        if (startsHere && endsHere && all)
                            next[e] = 1;
                    }
                }
            } else {
                for (size_t s = 0; s <= n; ++s) {
                    if (!at[s])
                        continue;
                    if (c == U'*') {
                        for (size_t e = s; e <= n; ++e)
                            next[e] = 1;
                    } else if (s < n && (c == U'?' || same(name[s], c))) {
                        next[s + 1] = 1;
                    }
                }
            }
            at.swap(next);
        }
        for (size_t e = 0; e <= n; ++e)
            if (at[e] && (!endEdge || edgeAt(name, e)))
                return true;
        return false;
    }

    bool found(const QString &name) const { return found(codePoints(name)); }

    bool found(const Text &name) const
    {
        if (kind == Or)
            return std::any_of(parts.begin(), parts.end(), [&](const Ref &r) { return r.found(name); });
        if (kind == And)
            return std::all_of(parts.begin(), parts.end(), [&](const Ref &r) { return r.found(name); });
        QStringList phrases = {QString()};
        std::vector<QStringList> ands;
        for (const Piece &p : pieces) {
            QStringList choices = p.choices;
            if (p.all) {
                choices = {QString(QChar(char16_t(0xE000 + ands.size())))};
                ands.push_back(p.choices);
            }
            QStringList next;
            for (const QString &a : phrases)
                for (const QString &b : choices)
                    next << a + b;
            phrases = next;
        }
        return std::any_of(phrases.begin(), phrases.end(), [&](const QString &p) { return spansFound(p, ands, name); });
    }
};

class RandomTextTest : public PhraseSearchTest
{
protected:
    void SetUp() override
    {
        SearchCatalogueTest::SetUp();
        addRandomNames(68, {" ", "_", "", "-", "."});
    }

    // Forty names of one to four words, joined by separators.
    void addRandomNames(uint32_t seed, const QStringList &seps)
    {
        std::mt19937 random(seed);
        for (int i = 0; i < 40; ++i) {
            QString n;
            const int count = 1 + int(random() % 4);
            for (int k = 0; k < count; ++k) {
                const QString word = words[random() % words.size()];
                n += (k == 0 ? QString() : seps[random() % seps.size()]) + word;
            }
            names << n;
        }
        names.removeDuplicates();
        addNames(names);
    }

    QStringList words = {QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("b"), QStringLiteral("cab"),
                         QStringLiteral("ba")};
    QStringList names;

    // stars: "*" at terms' edges and between them (else none: an "and"
    // beside text is then walked from one operand's match to the next).
    // alone: a "*" also as an item of its own, in brackets alone and as
    // an alternative of a group.
    void expectRandomTexts(uint32_t seed, bool stars, int minHits, bool alone = false);
};

// Random texts of up to nine phrases; the names each finds against the
// rules.
void RandomTextTest::expectRandomTexts(uint32_t seed, bool stars, int minHits, bool alone)
{
    std::mt19937 random(seed);
    const auto word = [&] {
        QString w = words[random() % words.size()];
        const int star = stars ? int(random() % 6) : 5;
        if (star == 0)
            w.prepend(u'*');
        else if (star == 1)
            w.append(u'*');
        return w;
    };
    const char *const joins[] = {"", " ", "_", "*", "?"};
    const char *const plainJoins[] = {"", " ", "_", "?"};
    const auto phrase = [&] {
        Ref r;
        const int count = 1 + int(random() % 3);
        for (int k = 0; k < count; ++k) {
            if (k > 0 && random() % 2)
                r.pieces.push_back({{QString::fromLatin1(stars ? joins[random() % std::size(joins)]
                                                               : plainJoins[random() % std::size(plainJoins)])},
                                    false});
            if (alone && random() % 3 == 0) {
                // A "*" of its own: bare, alone in brackets, or one of a
                // group's alternatives.
                const int shape = int(random() % 3);
                QStringList choices = {QStringLiteral("*")};
                for (int a = shape == 2 ? 1 + int(random() % 2) : 0; a > 0; --a)
                    choices.insert(int(random() % (choices.size() + 1)), word());
                r.pieces.push_back({choices, shape != 0});
            } else if (random() % 4 == 0) {
                // An "and" beside text, a "*" often at its operands' edges.
                QStringList operands;
                const int n = 2 + int(random() % 2);
                for (int a = 0; a < n; ++a) {
                    QString w = words[random() % words.size()];
                    const int star = stars ? int(random() % 5) : 4;
                    if (star == 0 || star == 2)
                        w.prepend(u'*');
                    if (star == 1 || star == 2)
                        w.append(u'*');
                    operands << w;
                }
                r.pieces.push_back({operands, true, true});
            } else if (random() % 2) {
                QStringList alternatives;
                const int n = 1 + int(random() % 3);
                for (int a = 0; a < n; ++a)
                    alternatives << word();
                alternatives.removeDuplicates();
                r.pieces.push_back({alternatives, true});
            } else {
                r.pieces.push_back({{word()}, false});
            }
        }
        return r;
    };
    std::function<Ref(int)> make = [&](int depth) {
        if (depth == 0 || random() % 3 == 0)
            return phrase();
        Ref r;
        r.kind = random() % 2 ? Ref::And : Ref::Or;
        const int count = 2 + int(random() % 2);
        for (int k = 0; k < count; ++k)
            r.parts.push_back(make(depth - 1));
        return r;
    };
    int hits = 0, misses = 0;
    for (int i = 0; i < 400; ++i) {
        const Ref r = make(2);
        QString text = r.text();
        if (!text.contains(QLatin1String(" or ")) && !text.contains(QLatin1String(" and ")))
            text += QStringLiteral(" or zzqq");
        QStringList expected;
        for (const QString &n : names)
            if (r.found(n))
                expected << n;
        hits += int(expected.size());
        misses += int(names.size() - expected.size());
        EXPECT_EQ(run(text), line(expected)) << qPrintable(text);
    }
    EXPECT_GT(hits, minHits);
    EXPECT_GT(misses, 500);
}

TEST_F(RandomTextTest, RandomTextsFindWhatTheirTermsFind)
{
    expectRandomTexts(2021, true, 500);
}

TEST_F(RandomTextTest, RandomTextsWithoutStarsFindWhatTheirTermsFind)
{
    expectRandomTexts(1789, false, 200);
}

// Names with and without characters outside ASCII (an accent, Cyrillic,
// CJK, an emoji, a backslash as the catalogue stores it), where the terms'
// leaves decide, and a "*" standing alone in a phrase, at its edges too
// and beside an "and".
class MixedRandomTextTest : public RandomTextTest
{
protected:
    void SetUp() override
    {
        SearchCatalogueTest::SetUp();
        words << QStringLiteral("é") << QStringLiteral("bé") << QStringLiteral("жа") << QStringLiteral("日")
              << QStringLiteral("本") << QStringLiteral("😀");
        addRandomNames(79, {" ", "_", "", "-", ".", QStringLiteral("\uFF3C")});
    }
};

TEST_F(MixedRandomTextTest, AStarAloneFindsWhatItsPhrasesFindInAnyScript)
{
    expectRandomTexts(7, true, 500, true);
}

TEST_F(MixedRandomTextTest, TermsOfEveryScriptFindWhatTheyFind)
{
    expectRandomTexts(11, true, 500);
}

// The plain search takes whole characters as the same text as a term does:
// no match begins inside a flag or ends inside a Hangul syllable whose
// letters are stored apart.
class WholeCharacterTest : public PhraseSearchTest
{
protected:
    void SetUp() override
    {
        SearchCatalogueTest::SetUp();
        addNames(kNames);
    }

    // Stored decomposed: HAN = H + A + N, HA = H + A, GUK, DA.
    const QString H = QString(QChar(0x1112)), A = QString(QChar(0x1161)), N = QString(QChar(0x11AB)),
                  GUK = QString(QChar(0x1100)) + QChar(0x116E) + QChar(0x11A8), D = QString(QChar(0x1103));
    const QStringList kNames = {
        QStringLiteral("🇺🇸🇪🇸 flags.png"), QStringLiteral("🇸🇪 flag.png"), QStringLiteral("🇺🇸 flag.png"),
        QStringLiteral("🇪🇸.png"),          QStringLiteral("🇸🇪🇸🇪.png"),
        H + A + N + GUK + QStringLiteral(".txt"), H + A + D + A + QStringLiteral(".txt"),
        QStringLiteral("\uD55C\uAD6D.txt")};
};

TEST_F(WholeCharacterTest, APlainTextNeitherBeginsInsideAFlagNorEndsInsideASyllable)
{
    const struct
    {
        QString text;
        QStringList found;
    } rows[] = {
        {QStringLiteral("🇸🇪"), {QStringLiteral("🇸🇪 flag.png"), QStringLiteral("🇸🇪🇸🇪.png")}},
        {QStringLiteral("🇪🇸"), {QStringLiteral("🇪🇸.png"), QStringLiteral("🇺🇸🇪🇸 flags.png")}},
        {QStringLiteral("🇺🇸"), {QStringLiteral("🇺🇸 flag.png"), QStringLiteral("🇺🇸🇪🇸 flags.png")}},
        {H + A, {H + A + D + A + QStringLiteral(".txt")}},
        {H + A + N, {H + A + N + GUK + QStringLiteral(".txt")}},
        {A + N, {}},
        {N + GUK, {}},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(run(r.text), line(r.found)) << qPrintable(r.text);
        // The same text as a term with a "*" at each end.
        EXPECT_EQ(run(u'*' + r.text + QStringLiteral("* or zzqq")), line(r.found)) << qPrintable(r.text);
    }
    for (const QString &t : {QStringLiteral("🇸"), QStringLiteral("\U0001F1EA"), GUK, D + A, QStringLiteral("\uD55C"),
                             H, QStringLiteral("🇸🇪🇸")})
        EXPECT_EQ(run(t), run(u'*' + t + QStringLiteral("* or zzqq"))) << qPrintable(t);
}

// One reading of a character: the plain search and the same text as a
// term with open edges find the same names, on every script, both reading
// a character's edges as Unicode's grapheme clusters (a Thai or Lao vowel that
// follows its consonant, a prepended sign, a virama joining consonants)
// with flags taken in pairs from the first of a run.
TEST_F(PhraseSearchTest, APlainTextAndTheSameTermWithOpenEdgesFindTheSameNames)
{
    const QString prepend = QString(QChar(0x0600));
    addNames({QStringLiteral("ท alone.txt"), QStringLiteral("ทำงาน.txt"), QStringLiteral("ຄ alone.txt"),
              QStringLiteral("ຄຳ.txt"), prepend + QStringLiteral("5 items.txt"), QStringLiteral("5 items.txt"),
              QStringLiteral("क्षेत्र.txt"), QStringLiteral("क् alone.txt"), QStringLiteral("👍🇺🇸🇸🇪.txt"),
              QStringLiteral("🇺🇸 flag.png"), QStringLiteral("1\uFE0F\u20E3 one.txt"), QStringLiteral("1 plain.txt"),
              QStringLiteral("👨\u200D👩\u200D👧 family.txt"), QStringLiteral("👩 alone.txt"),
              QStringLiteral("e\u0301t\u00E9.txt")});
    const struct
    {
        QString text;
        QStringList found;
    } rows[] = {
        {QStringLiteral("ท"), {QStringLiteral("ท alone.txt")}},
        {QStringLiteral("ทำ"), {QStringLiteral("ทำงาน.txt")}},
        {QStringLiteral("ຄ"), {QStringLiteral("ຄ alone.txt")}},
        {QStringLiteral("5"), {QStringLiteral("5 items.txt")}},
        {prepend + QStringLiteral("5"), {prepend + QStringLiteral("5 items.txt")}},
        {QStringLiteral("क्"), {QStringLiteral("क् alone.txt")}},
        {QStringLiteral("🇺🇸"), {QStringLiteral("👍🇺🇸🇸🇪.txt"), QStringLiteral("🇺🇸 flag.png")}},
        {QStringLiteral("🇸🇪"), {QStringLiteral("👍🇺🇸🇸🇪.txt")}},
        {QStringLiteral("🇸🇸"), {}},
        {QStringLiteral("1"), {QStringLiteral("1 plain.txt")}},
        {QStringLiteral("1\uFE0F\u20E3"), {QStringLiteral("1\uFE0F\u20E3 one.txt")}},
        {QStringLiteral("👩"), {QStringLiteral("👩 alone.txt")}},
        {QStringLiteral("👨\u200D👩"), {}},
        {QStringLiteral("👨\u200D👩\u200D👧"), {QStringLiteral("👨\u200D👩\u200D👧 family.txt")}},
        {QStringLiteral("e\u0301"), {QStringLiteral("e\u0301t\u00E9.txt")}},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(run(r.text), line(r.found)) << qPrintable(r.text);
        EXPECT_EQ(run(u'*' + r.text + QStringLiteral("* or zzqq")), line(r.found)) << qPrintable(r.text);
    }
}

} // namespace
