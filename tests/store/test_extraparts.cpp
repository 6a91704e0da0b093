/*
 * These tests check the extra parts of an entry's tagged text. Each part is a two-letter tag and
 * its value, and the parts are joined by the separator. Table-driven rows cover the index-to-tag
 * table, Put sequences that replace, clear, duplicate or append parts, and Get lookups. Other
 * tests check that out-of-range indexes change nothing and that separators hidden in values are
 * stripped.
 */
#include "store/ExtraParts.h"

#include <gtest/gtest.h>

using namespace basCommon;

namespace {
// "+" stands for the separator in the tables.
QString x(const char *text)
{
    // The helper lets the rows write "+" in place of the separator text.
    return QString::fromUtf8(text).replace(QLatin1Char('+'), ExtraPartSeparator());
}
} // namespace

TEST(ExtraParts, Tags)
{
    const char *tags[] = {"AA", "AN", "AL", "AR", "AC", "AM", "AY", "MA", "MR", "MY", "MT", "MC", "MM", "T1",
                          "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9", "IA", "IT", "IC", "ID", "IF"};
    // Indexes 0 to 26 map, in order, to the 27 tags above.
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(FindExtraPart(i), QLatin1String(tags[i])) << i;
    // Indexes outside 0..26 give an empty tag.
    EXPECT_EQ(FindExtraPart(-1), QString());
    EXPECT_EQ(FindExtraPart(27), QString());
    EXPECT_EQ(FindExtraPart(epExtra1), QStringLiteral("T1"));
}

TEST(ExtraParts, PutSequences)
{
    // Each row: the text before, the index, the value, the text after.
    const struct { const char *before; int32_t index; const char *value; const char *after; } cases[] = {
        {"", epExtra1, "abc", "T1abc"},
        {"T1abc", epExtra2, "x", "T1abc+T2x"},
        {"T1abc+T2x", epExtra1, "z", "T1z+T2x"},
        {"T1abc+T2x", epExtra1, "", "T2x+T1"},
        {"T2x+T1", epExtra1, "", "T2x+T1+T1"},     // a bare tag stays untouched
        {"T1a+T2x+T1b", epExtra1, "n", "T1n+T2x+T1n"}, // every part of the tag
        {"++T2x", epExtra1, "v", "T2x+T1v"},        // leading empty parts vanish
        {"T2x++", epExtra1, "v", "T2x+++T1v"},      // later ones stay
        {"t1low", epExtra1, "v", "t1low+T1v"},      // tags are case-sensitive
        {"", epAudioAlbum, "", "AA"},
    };
    for (const auto &c : cases) {
        QString extra = x(c.before);
        // The row's index and value go into Put, whose result is compared with the expected text.
        const QString result = PutExtraPart(extra, c.index, QString::fromUtf8(c.value));
        EXPECT_EQ(result, x(c.after)) << c.before << " / " << c.index << " / " << c.value;
        // Put changes its argument in place and returns that same text.
        EXPECT_EQ(extra, result);
    }
}

TEST(ExtraParts, Get)
{
    const struct { const char *extra; int32_t index; const char *value; } cases[] = {
        {"", epExtra1, ""},
        {"T1abc+T2x", epExtra2, "x"},
        {"T2x+T1", epExtra1, ""},
        {"T1first+T1second", epExtra1, "first"},
        {"AAAlbum+ARArtist", epAudioArtist, "Artist"},
        {"T1abc", 27, ""},
        {"T1abc", -1, ""},
    };
    // Each row's extra text is read at the given index; out-of-range indexes and bare tags give an
    // empty string.
    for (const auto &c : cases)
        EXPECT_EQ(GetExtraPart(x(c.extra), c.index), QString::fromUtf8(c.value)) << c.extra << " / " << c.index;
}

TEST(ExtraParts, IndexOutsideTheTableLeavesTheTextAlone)
{
    QString extra = x("T1abc");
    // Index 27 returns an empty string and leaves the text as it was.
    EXPECT_EQ(PutExtraPart(extra, 27, QStringLiteral("v")), QString());
    EXPECT_EQ(extra, x("T1abc"));
}

TEST(ExtraParts, AValueCannotForgeAnotherTag)
{
    QString extra;
    PutExtraPart(extra, epExtra1, x("a+T2forged"));
    EXPECT_EQ(GetExtraPart(extra, epExtra2), QString());
    // The separator inside the value is removed, so "T2forged" stays inside part T1.
    EXPECT_EQ(GetExtraPart(extra, epExtra1), QStringLiteral("aT2forged"));
    // A separator hidden inside another one is removed too.
    PutExtraPart(extra, epExtra3, QStringLiteral("b||`|`|T4x"));
    EXPECT_EQ(GetExtraPart(extra, epExtra4), QString());
    // Stripping repeats until no separator is left, even where removing one forms another.
    EXPECT_FALSE(GetExtraPart(extra, epExtra3).contains(ExtraPartSeparator()));
    // Exactly one separator remains, the one joining the T1 and T3 parts.
    EXPECT_EQ(extra.count(ExtraPartSeparator()), 1);
}
