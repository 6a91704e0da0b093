/*
 * Checks basCommon text helpers: size formatting, padding, attribute names, line-break removal,
 * path stripping and extension matching. EnglishLocale sets US English as the default locale for a
 * test's scope and then restores the previous default, so the group separators in formatSize
 * results are commas.
 */
#include "shellbase/basCommonText.h"

#include <gtest/gtest.h>

#include <QtCore/QLocale>

using namespace basCommon;

namespace {
struct EnglishLocale
{
    EnglishLocale() : m_old(QLocale()) { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(m_old); }
    QLocale m_old;
};
} // namespace

TEST(TextFunctions, FormatSizeRightAlignsAndNeverCutsDigits)
{
    EnglishLocale en;
    // The field is 16 characters wide: "12,345" is 6 characters plus 10 spaces, and the minus sign
    // is dropped.
    EXPECT_EQ(formatSize(-12345), QString(10, QLatin1Char(' ')) + QStringLiteral("12,345"));
    EXPECT_EQ(formatSize(0), QString(15, QLatin1Char(' ')) + QStringLiteral("0"));
    EXPECT_EQ(formatSize(999999999999.0), QStringLiteral(" 999,999,999,999"));
    // Past 16 characters the field widens instead of losing leading digits.
    EXPECT_EQ(formatSize(1e15), QStringLiteral("1,000,000,000,000,000"));
    // 12.5 is rounded to 13.
    EXPECT_EQ(formatSize(12.5).trimmed(), QStringLiteral("13"));
}

TEST(TextFunctions, Padl)
{
    EXPECT_EQ(Padl(QStringLiteral("ab"), 4), QStringLiteral("  ab"));
    EXPECT_EQ(Padl(QStringLiteral("abcd"), 4), QStringLiteral("abcd"));
    EXPECT_EQ(Padl(QStringLiteral("123456"), 4), QStringLiteral("123456"));
    EXPECT_EQ(Padl(QString(), 0), QString());
}

TEST(TextFunctions, FormatAttrRemoveCrLfNoPath)
{
    // Bits 1, 2, 4, 16 and 32 come out in the order directory, hidden, readonly, system, archive,
    // wrapped in single spaces. Bit 128 and zero produce only the two spaces.
    EXPECT_EQ(FormatAttr(1 + 2 + 4 + 16 + 32), QStringLiteral(" directory-hidden-readonly-system-archive "));
    EXPECT_EQ(FormatAttr(16 + 32), QStringLiteral(" directory-archive "));
    EXPECT_EQ(FormatAttr(128), QStringLiteral("  "));
    EXPECT_EQ(FormatAttr(0), QStringLiteral("  "));
    EXPECT_EQ(RemoveCrLf(QStringLiteral("line one\r\nline two")), QStringLiteral("line one_line two"));
    // A CR LF pair or a lone CR becomes "_", and a lone LF is dropped.
    EXPECT_EQ(RemoveCrLf(QStringLiteral("a\nb\rc")), QStringLiteral("ab_c"));
    EXPECT_EQ(NoPath(QStringLiteral("C:\\Dir")), QStringLiteral("Dir"));
    EXPECT_EQ(NoPath(QStringLiteral("plain")), QStringLiteral("plain"));
    // Both backslashes and forward slashes count as separators.
    EXPECT_EQ(NoPath(QStringLiteral("/home/ann/Zozivo.cd")), QStringLiteral("Zozivo.cd"));
}

TEST(TextFunctions, IsFileMatched)
{
    // Results: 0 for a match, 1 for the catch-all "*.*;", 2 for no match. Extensions compare
    // without regard to case, and only the last extension counts. Each entry must end with ";".
    const struct { const char *name; const char *list; int16_t result; } cases[] = {
        {"anything.bin", "*.*;", 1},
        {"noext", "*.txt;*.*;", 1},
        {"song.mp3", "*.MP3;*.ogg;", 0},
        {"SONG.OGG", "*.MP3;*.ogg;", 0},
        {"song.wav", "*.MP3;*.ogg;", 2},
        {"song.mp3", "*.mp3", 2},           // the last entry lacks its ";"
        {"notes.txt", "a*.txt;", 0},        // a part of the list, not a wildcard
        {"README", "*.;", 0},               // names without an extension
        {"README", "*.txt;", 2},
        {"archive.tar.gz", "*.gz;", 0},
        {"x.mp3", "", 2},
        {"x.mp3", "*.*", 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsFileMatched(QString::fromLatin1(c.name), QString::fromLatin1(c.list)), c.result)
            << c.name << " / " << c.list;
}
