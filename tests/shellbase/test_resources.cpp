/*
 * Checks the string table read through basResources and the language table filled by basLanguage.
 * Texts read with LoadResStringMod are expected to carry CR LF line breaks, while raw
 * LoadResString text can still hold "||". A missing id is written to the error log and rethrown as
 * ZError. A caption containing a line break goes into the log unchanged, so that entry spans two
 * log lines.
 */
#include "platform/ZError.h"
#include "platform/basError.h"
#include "shellbase/basLanguage.h"
#include "shellbase/basResources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

using namespace zz;

TEST(StringTable, TextsAndLineBreaks)
{
    EXPECT_EQ(basResources::LoadResStringMod(10005), QStringLiteral("An Error Has Occured !! Quitting !!"));
    EXPECT_EQ(basResources::LoadResStringMod(10003), QStringLiteral("Error Validating Passwords\r\nQuitting !!!!"));
    EXPECT_EQ(basResources::LoadResString(10006), QStringLiteral("Error Ciphering password!!!||Quitting!!!"));
    // Two ids may share one text.
    EXPECT_EQ(basResources::LoadResStringMod(10034), basResources::LoadResStringMod(10048));
    EXPECT_EQ(basResources::LoadResStringMod(10050), QStringLiteral("Error Chosing Search Fields"));
    const QString t = basResources::LoadResStringMod(10001);
    EXPECT_TRUE(t.startsWith(QStringLiteral("An error occured while trying to send the error report to the ")));
    EXPECT_TRUE(t.endsWith(QStringLiteral(" website!!\r\nPlease try again later")));
    // Every id from 10001 to 10054 has text except 10028, the gap the next test uses for a failed
    // lookup.
    for (int id = 10001; id <= 10054; ++id) {
        if (id != 10028) {
            EXPECT_FALSE(basResources::LoadResString(id).isEmpty()) << id;
        }
    }
}

TEST(StringTable, UnknownIdIsLoggedAndPassedOn)
{
    test::SandboxDir sandbox;
    EXPECT_THROW(basResources::LoadResStringMod(10028), ZError);
    QFile f(errorLogPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The log entry names the failing routine, followed by " | ".
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("basResources.LoadResStringMod | ")));
}

TEST(StringTable, CaptionWithLineBreakSpansTwoLogLines)
{
    test::SandboxDir sandbox;
    // With LogOnly, the ZError thrown by the lambda is logged and does not escape trap, so the
    // test carries on to read the log.
    basError::trap("frmPassword.isValidPassword", LogOnly, basResources::LoadResStringMod(10003),
                   [] { throw ZError(5, QStringLiteral("x")); });
    QFile f(errorLogPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    // Splitting on CR LF gives four pieces, because the caption's own line break divides the
    // entry. The error number 5, the 0 and the message x follow on the second line.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" | Error Validating Passwords")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Quitting !!!! | 5 | 0 | x |")));
}

TEST(LanguageStrings, FilledAsTheyStand)
{
    basLanguage::InitLanguage();
    const LanguageStringsTable &t = LanguageStrings;
    EXPECT_EQ(t.ColumnName, QStringLiteral("Name"));
    EXPECT_EQ(t.ListDragContainersMsg,
              QStringLiteral("Drag && Drop is only avaiable for the containers, and not the individual files or directories"));
    // Each List message is expected to share its text with the matching Tree message.
    EXPECT_EQ(t.ListDragContainersMsg, t.TreeDragContainersMsg);
    EXPECT_EQ(t.ListMoveOnlyMediaMsg, t.TreeMoveOnlyMediaMsg);
    EXPECT_EQ(t.ListOwnChildMsg, t.TreeOwnChildMsg);
    EXPECT_EQ(t.ListDeleteKindMsg, t.TreeDeleteKindMsg);
    EXPECT_EQ(t.ListDeleteNotEmptyMsg, t.TreeDeleteNotEmptyMsg);
    EXPECT_EQ(t.DiskNotReadyText, QStringLiteral("..Disk Not Ready.."));
    EXPECT_EQ(t.NoCdToScanMsg, QStringLiteral("No CD Found to Scan or CD Not Ready"));
}
