// One reading of a character: the plain search, a term with open edges and
// a term's "?" take a field's characters as Unicode's extended grapheme
// clusters, as ICU reads them over the whole text, flags paired from a
// run's first indicator. Each edge is read from the characters around it, so a place
// costs the same however long its field.

#include "search/basRegExp.h"
#include "search/basSearch.h"

#include <unicode/ubrk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

bool regionalIndicatorAt(const QString &t, qsizetype i)
{
    return i >= 0 && i + 1 < t.size() && t[i] == QChar(0xD83C) && t[i + 1].unicode() >= 0xDDE6
        && t[i + 1].unicode() <= 0xDDFF;
}

// The reference: ICU's extended grapheme clusters over the whole text, and
// within a run of regional indicators the pairs counted from the run's first.
std::vector<bool> referenceEdges(const QString &t)
{
    const qsizetype n = t.size();
    std::vector<bool> edge(size_t(n + 1), false);
    UErrorCode error = U_ZERO_ERROR;
    UBreakIterator *it = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(t.utf16()), int32_t(n), &error);
    EXPECT_TRUE(U_SUCCESS(error)) << u_errorName(error);
    if (U_FAILURE(error))
        return edge;
    for (int32_t k = ubrk_first(it); k != UBRK_DONE; k = ubrk_next(it))
        edge[size_t(k)] = true;
    ubrk_close(it);
    for (qsizetype i = 0; i < n;) {
        if (!regionalIndicatorAt(t, i)) {
            ++i;
            continue;
        }
        qsizetype j = i;
        for (int k = 0; regionalIndicatorAt(t, j); j += 2, ++k)
            if (k > 0)
                edge[size_t(j)] = k % 2 == 0;
        i = j;
    }
    return edge;
}

// Where a found text may end: at an edge, or before a variation selector
// alone (it only picks how its emoji is drawn).
bool endsWhole(const QString &t, const std::vector<bool> &edge, qsizetype e)
{
    return edge[size_t(e)]
        || (e < t.size() && (t[e] == QChar(0xFE0E) || t[e] == QChar(0xFE0F)) && edge[size_t(e + 1)]);
}

bool startsCodePoint(const QString &t, qsizetype i)
{
    return i == 0 || i >= t.size() || !(t[i].isLowSurrogate() && t[i - 1].isHighSurrogate());
}

// What the reference finds for `before` + "?" + `after` (no "?" when
// `one` is false): a start at an edge, `before` there, one character,
// `after`, ending whole.
bool referenceFinds(const QString &t, const std::vector<bool> &edge, const QString &before, bool one,
                    const QString &after)
{
    const qsizetype n = t.size();
    for (qsizetype s = 0; s <= n; ++s) {
        if (!edge[size_t(s)] || QStringView(t).mid(s).startsWith(before, Qt::CaseInsensitive) == false)
            continue;
        qsizetype p = s + before.size();
        if (one) {
            if (p >= n || !edge[size_t(p)])
                continue;
            for (++p; p < n && !edge[size_t(p)]; ++p) {
            }
        }
        if (!QStringView(t).mid(p).startsWith(after, Qt::CaseInsensitive))
            continue;
        const qsizetype e = p + after.size();
        if (e == s)
            continue;
        if (one && after.isEmpty() ? edge[size_t(e)] : endsWhole(t, edge, e))
            return true;
    }
    return false;
}

// The search as a window runs it, over a field of notes.
bool searchNotes(const QString &text, const QString &notes)
{
    basSearch::SetSearchParamaters(text, false, false, false, true, false, Anywhere, QString());
    const bool complex = basSearch::parameters().Complex;
    if (complex)
        basRegExp::SearchInit();
    const bool found = basSearch::SearchFor(QString(), QString(), notes, QString());
    if (complex)
        basRegExp::SearchClose();
    return found;
}

const QStringList kNotes = {
    // Myanmar: medials, the asat, a vowel after its consonant, digits.
    QStringLiteral("မြန်မာ နေပြည်တော် ၁၂"),
    // Khmer: subscript consonants under the coeng, vowels.
    QStringLiteral("កម្ពុជា ភ្នំពេញ"),
    // Thai: vowels above and after, SARA AM, tone marks.
    QStringLiteral("ภาษาไทย ทำงาน น้ำ"),
    // Devanagari and Bengali: conjuncts under the virama, vowel signs.
    QStringLiteral("क्षेत्र हिन्दी বাংলা"),
    // Flags: odd runs after an emoji and alone, an even run, a lone
    // indicator; an emoji sequence, a keycap, a variation selector.
    QStringLiteral("👍🇺🇸🇸🇪🇫 x🇺🇸🇪 🇸 🇩🇪🇫🇷 👨\u200D👩\u200D👧 1\uFE0F\u20E3 \u2764\uFE0F"),
    QStringLiteral("🇸"),
    QStringLiteral("🇺🇸🇪"),
};

TEST(OneReading, EveryPlaceOfAFieldIsAnEdgeWhereUnicodesClustersHaveOne)
{
    // Each note alone, and all of them in one field longer than the few
    // dozen characters an edge is read from, with runs of a script read by
    // syllables longer than that too.
    QStringList fields = kNotes;
    fields << kNotes.join(u' ').repeated(3) << kNotes.join(QString()).repeated(3)
           << QStringLiteral("ภาษาไทยเป็นภาษาที่สวยงาม").repeated(8)
           << QStringLiteral("မြန်မာနေပြည်တော်").repeated(8) + QStringLiteral("🇺🇸").repeated(50) + QStringLiteral("🇪");
    for (const QString &t : fields) {
        const std::vector<bool> edge = referenceEdges(t);
        zz::search::CharacterEdges edges(t);
        for (qsizetype i = 0; i <= t.size(); ++i)
            if (startsCodePoint(t, i)) {
                EXPECT_EQ(edges.at(i), edge[size_t(i)]) << qPrintable(t) << " at " << i;
            }
        // Read backwards, as a walk that steps back does.
        zz::search::CharacterEdges backwards(t);
        for (qsizetype i = t.size(); i >= 0; --i)
            if (startsCodePoint(t, i)) {
                EXPECT_EQ(backwards.at(i), edge[size_t(i)]) << qPrintable(t) << " back at " << i;
            }
    }
}

// A term of "?" and "*" alone needs as many characters as it has "?", read
// as the plain search reads them: a field of c characters holds c of them
// and not one more, however they are spread around a "*", and a run of
// "?" with word edges at both ends holds the whole field.
TEST(OneReading, QuestionMarksAloneCountAFieldsCharacters)
{
    QStringList fields = kNotes;
    fields << kNotes.join(u' ').repeated(3) << QStringLiteral("ภาษาไทยเป็นภาษาที่สวยงาม").repeated(8)
           << QStringLiteral("a\r\n\u00E9e\u0301").repeated(40)
           << QStringLiteral("👨\u200D👩\u200D👧").repeated(30) + QStringLiteral("🇺🇸").repeated(50)
            + QStringLiteral("🇪");
    for (const QString &t : fields) {
        const std::vector<bool> edge = referenceEdges(t);
        const int c = int(std::count(edge.begin(), edge.end(), true)) - 1;
        const QString ones = QStringLiteral("?").repeated(c);
        const QString texts[] = {ones, u'*' + ones + u'*', ones.left(c - 1) + QStringLiteral("*?"),
                                 QStringLiteral("?*") + ones.left(c - 1),
                                 u'?' + QStringLiteral("*?").repeated(c - 1)};
        for (const QString &holding : texts) {
            EXPECT_TRUE(searchNotes(holding, t))
                << c << " characters: " << qPrintable(holding.left(20)) << " in " << qPrintable(t.left(40));
            const QString more =
                holding + (holding.endsWith(u'*') ? QStringLiteral("?*") : QStringLiteral("*?"));
            EXPECT_FALSE(searchNotes(more, t))
                << c << " characters: " << qPrintable(more.left(20)) << " in " << qPrintable(t.left(40));
        }
    }
}

// Unicode's own clusters, where a reader that tailors them by syllables
// (Qt's) puts its edges elsewhere: the Myanmar asat and medial belong to the
// consonant before them, the vowel U+102C does not; the Khmer coeng ends
// its cluster; a conjunct under the virama stays whole.
TEST(OneReading, ClustersAreUnicodesNotATailoringOfThem)
{
    const struct
    {
        const char16_t *text;
        const char16_t *notes;
        bool found;
    } rows[] = {
        {u"\u1014", u"\u1014\u103A", false},
        {u"\u103A", u"\u1014\u103A", false},
        {u"\u103C", u"\u1019\u103C\u1014", false},
        {u"\u1019", u"\u1019\u102C", true},
        {u"\u102C", u"\u1019\u102C", true},
        {u"\u179A", u"\u1780\u17D2\u179A", true},
        {u"\u0915\u094D", u"\u0915\u094D\u0937", false},
    };
    for (const auto &r : rows) {
        const QString text = QString::fromUtf16(r.text), notes = QString::fromUtf16(r.notes);
        EXPECT_EQ(searchNotes(text, notes), r.found) << qPrintable(text) << " in " << qPrintable(notes);
        EXPECT_EQ(searchNotes(u'*' + text + u'*', notes), r.found) << qPrintable(text) << " in " << qPrintable(notes);
    }
}

TEST(OneReading, EverySubstringIsFoundPlainAndAsATermAsItsCharactersAre)
{
    for (const QString &t : kNotes) {
        const std::vector<bool> edge = referenceEdges(t);
        const qsizetype n = t.size();
        for (qsizetype s = 0; s < n; ++s) {
            for (qsizetype e = s + 1; e <= n; ++e) {
                if (!startsCodePoint(t, s) || !startsCodePoint(t, e))
                    continue;
                const QString x = t.mid(s, e - s);
                // A blank at a term's edge is no part of it.
                if (x.startsWith(u' ') || x.endsWith(u' '))
                    continue;
                const bool wanted = referenceFinds(t, edge, x, false, QString());
                EXPECT_EQ(searchNotes(x, t), wanted) << "plain " << qPrintable(x) << " in " << qPrintable(t);
                EXPECT_EQ(searchNotes(u'*' + x + u'*', t), wanted)
                    << "*" << qPrintable(x) << "* in " << qPrintable(t);
                if (!edge[size_t(s)] || !edge[size_t(e)])
                    continue;
                // Each character of a whole text as "?".
                for (qsizetype m = s; m < e;) {
                    qsizetype m2 = m + 1;
                    while (!edge[size_t(m2)])
                        ++m2;
                    const QString before = t.mid(s, m - s), after = t.mid(m2, e - m2);
                    const QString term = u'*' + before + u'?' + after + u'*';
                    if (!before.endsWith(u' ') && !after.startsWith(u' ')) {
                        EXPECT_EQ(searchNotes(term, t), referenceFinds(t, edge, before, true, after))
                            << qPrintable(term) << " in " << qPrintable(t);
                    }
                    m = m2;
                }
            }
        }
    }
}

// Characters longer than the few dozen units an edge is read from: an emoji
// with skin tones, selectors or tags before a joiner and a heart, and a
// consonant with marks and joiners on both sides of its virama before
// another consonant, of 60 to 200 units. Every place reads as ICU reads the
// whole text, whether each is asked of a fresh reader, or all of one reader
// in order, backwards or in random order.
TEST(OneReading, ACharacterLongerThanTheWindowIsOneCharacter)
{
    const auto extended = [](QString base, const QStringList &marks, int units, const QString &end) {
        for (int k = 0; base.size() < units; ++k)
            base += marks[k % marks.size()];
        return base + end;
    };
    const QString thumb = QStringLiteral("\U0001F44D"), tone = QStringLiteral("\U0001F3FD");
    const QString joinHeart = QStringLiteral("\u200D\u2764");
    const QStringList marks = {QStringLiteral("\u0951"), QStringLiteral("\u0300"), QStringLiteral("\u200D")};
    QStringList rows;
    for (const int units : {60, 63, 64, 65, 66, 100, 200}) {
        rows << extended(thumb, {tone}, units, joinHeart)
             << extended(thumb, {QStringLiteral("\uFE0F"), QStringLiteral("\U000E0041")}, units,
                         joinHeart + u'\uFE0F')
             << extended(u'a' + thumb, {tone, QStringLiteral("\U000E0062")}, units, joinHeart);
        // Consonant, virama and consonant of Devanagari, Bengali, Gujarati,
        // Oriya, Telugu and Malayalam.
        for (const char16_t block : {0x0900, 0x0980, 0x0A80, 0x0B00, 0x0C00, 0x0D00}) {
            const QChar ka(char16_t(block + 0x15)), ssa(char16_t(block + 0x37));
            const QChar virama(char16_t(block + 0x4D));
            const QString after = QString(virama) + ssa;
            rows << extended(ka, marks, units, after) // marks before the virama
                 << QString(ka) + virama + extended(QString(), marks, units, QString(ssa)) // joiners after it
                 << extended(ka, {QStringLiteral("\u0951")}, units / 2, QString(virama))
                        + extended(QString(), {QStringLiteral("\u200D")}, units / 2, ssa + after);
        }
    }
    QStringList fields;
    for (const QString &r : rows)
        fields << r << QStringLiteral("x ") + r + QStringLiteral(" y");
    fields << rows.join(QStringLiteral("ภาษา"));
    std::mt19937 random(5);
    for (const QString &t : fields) {
        const QString field = t.size() < 400 ? t : QStringLiteral("every row");
        const std::vector<bool> edge = referenceEdges(t);
        std::vector<qsizetype> places;
        for (qsizetype i = 0; i <= t.size(); ++i)
            if (startsCodePoint(t, i))
                places.push_back(i);
        for (const qsizetype i : places) {
            zz::search::CharacterEdges fresh(t);
            EXPECT_EQ(fresh.at(i), edge[size_t(i)]) << qPrintable(field) << " fresh at " << i;
        }
        std::vector<qsizetype> backwards(places.rbegin(), places.rend()), shuffled = places;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        const std::pair<const char *, const std::vector<qsizetype> *> orders[] = {
            {"in order", &places}, {"backwards", &backwards}, {"in random order", &shuffled}};
        for (const auto &[order, asked] : orders) {
            zz::search::CharacterEdges edges(t);
            for (const qsizetype i : *asked)
                EXPECT_EQ(edges.at(i), edge[size_t(i)]) << qPrintable(field) << " " << order << " at " << i;
        }
    }
    // The plain search finds no character inside a longer one.
    const QString ka64 = QStringLiteral("\u0915") + QStringLiteral("\u0951").repeated(64);
    const struct
    {
        QString text;
        QString notes;
        bool found;
    } searches[] = {
        {QStringLiteral("\u2764"), thumb + tone.repeated(40) + joinHeart, false},
        {QStringLiteral("\u0937"), ka64 + QStringLiteral("\u094D\u0937"), false},
        // A non-joiner after the virama ends the conjunct.
        {QStringLiteral("\u0937"), ka64 + QStringLiteral("\u094D\u200C\u0937"), true},
        {thumb + tone.repeated(40) + joinHeart, u'x' + thumb + tone.repeated(40) + joinHeart + u'y', true},
    };
    for (const auto &s : searches)
        EXPECT_EQ(searchNotes(s.text, s.notes), s.found)
            << qPrintable(s.text) << " in " << qPrintable(s.notes);
}

// A term with "?" among twenty others finds what it finds alone: the
// pattern that rules texts out before the terms are asked one by one takes
// "?" as any run of the engine's characters, so a cluster the engine reads
// as several (a conjunct) is not ruled out.
TEST(OneReading, ATermWithAQuestionMarkFindsTheSameAmongMany)
{
    QStringList fillers;
    for (char a = 'a'; fillers.size() < 20; ++a)
        fillers << QStringLiteral("q%1z").arg(QChar(a));
    const QString rest = QStringLiteral(" or ") + fillers.join(QStringLiteral(" or "));
    for (const QString &t : kNotes) {
        const std::vector<bool> edge = referenceEdges(t);
        std::vector<qsizetype> starts;
        for (qsizetype i = 0; i < t.size(); ++i)
            if (edge[size_t(i)])
                starts.push_back(i);
        starts.push_back(t.size());
        for (size_t k = 1; k + 2 < starts.size(); ++k) {
            const QString before = t.mid(starts[k - 1], starts[k] - starts[k - 1]);
            const QString after = t.mid(starts[k + 1], starts[k + 2] - starts[k + 1]);
            if (before.contains(u' ') || after.contains(u' '))
                continue;
            const QString term = u'*' + before + u'?' + after + u'*';
            const bool alone = searchNotes(term, t);
            EXPECT_TRUE(alone) << qPrintable(term) << " in " << qPrintable(t);
            EXPECT_EQ(searchNotes(term + rest, t), alone) << qPrintable(term) << " in " << qPrintable(t);
        }
    }
}

// A term of a thousand "?" is read as a short one is, not by the engine's
// rules alone: a character's edges as the plain search reads them, an
// "and" beside text as a span holding its operands.
TEST(OneReading, ATermOfManyQuestionMarksReadsCharactersAsAShortOneDoes)
{
    const QString many = QStringLiteral("?").repeated(1000);
    const QString letters = QStringLiteral("a").repeated(1000);
    const QString stretch = QStringLiteral("q").repeated(800);
    const struct
    {
        QString text;
        QString notes;
        bool found;
    } rows[] = {
        {QStringLiteral("*ท") + many + QStringLiteral("x*"), QStringLiteral("ท") + letters + u'x', true},
        // The Thai consonant goes on into the vowel after it.
        {QStringLiteral("*ท") + many + QStringLiteral("x*"), QStringLiteral("ทำ") + letters.left(999) + u'x', false},
        {QStringLiteral("*🇸") + many + QStringLiteral("y*"), QStringLiteral("🇸") + letters + u'y', true},
        // Half a flag is no character.
        {QStringLiteral("*🇸") + many + QStringLiteral("y*"), QStringLiteral("🇺🇸") + letters + u'y', false},
        {QStringLiteral("x (a and b) y ") + QStringLiteral("?").repeated(800) + QStringLiteral("z*"),
         QStringLiteral("x a b y ") + stretch + u'z', true},
        // The span of the "and" ends before " y ": it holds no "b" there.
        {QStringLiteral("x (a and b) y ") + QStringLiteral("?").repeated(800) + QStringLiteral("z*"),
         QStringLiteral("x a y b") + stretch.left(799) + u'z', false},
    };
    for (const auto &r : rows) {
        basSearch::SetSearchParamaters(r.text, false, false, false, true, false, Anywhere, QString());
        basRegExp::SearchInit();
        EXPECT_EQ(basRegExp::engineError(), QString()) << qPrintable(r.notes.left(12));
        EXPECT_EQ(basSearch::SearchFor(QString(), QString(), r.notes, QString()), r.found)
            << qPrintable(r.text.left(12)) << " in " << qPrintable(r.notes.left(12));
        basRegExp::SearchClose();
    }
}

// A field of one run of 150,000 flag halves, where the text sought lies
// across every pair and never on one, and a word of 150,000 letters, which
// holds no run of "?" between word edges: every place is read and passed
// over. Let run, the search asks on its way through whether to stop; asked
// to stop (as a run's Stop, which stays asked), it answers at once, however
// long the field: at most one more ask, between the record's fields.
TEST(OneReading, ASearchOverOneLongFieldStopsWhenAsked)
{
    struct Poll
    {
        int calls = 0;
        int stopAt = 0; // 0: never
        static bool ask(void *self)
        {
            auto *p = static_cast<Poll *>(self);
            return ++p->calls >= p->stopAt && p->stopAt > 0;
        }
    };
    const QString flags = QStringLiteral("🇺🇸").repeated(75000);
    const struct
    {
        QString text;
        QString field;
    } rows[] = {
        {QStringLiteral("🇸🇺"), flags},
        {QStringLiteral("*🇸🇺*"), flags},
        {QStringLiteral("??"), QStringLiteral("ж").repeated(150000)},
        {QStringLiteral("?????"), QStringLiteral("a").repeated(150000)},
    };
    for (const auto &r : rows) {
        basSearch::SetSearchParamaters(r.text, false, false, false, true, false, Anywhere, QString());
        const bool complex = basSearch::parameters().Complex;
        if (complex)
            basRegExp::SearchInit();
        for (const int stopAt : {0, 1, 3}) {
            Poll poll;
            poll.stopAt = stopAt;
            basRegExp::setStopPoll(&Poll::ask, &poll);
            EXPECT_FALSE(basSearch::SearchFor(QString(), QString(), r.field, QString()))
                << qPrintable(r.text);
            if (stopAt == 0) {
                EXPECT_GE(poll.calls, 8) << qPrintable(r.text);
            } else {
                EXPECT_LE(poll.calls, stopAt + 1) << qPrintable(r.text);
            }
        }
        basRegExp::setStopPoll(nullptr, nullptr);
        if (complex)
            basRegExp::SearchClose();
    }
}

} // namespace
