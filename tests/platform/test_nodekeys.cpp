#include "platform/NodeKeys.h"

#include <gtest/gtest.h>

using namespace basCommon;

TEST(NodeKeys, TypeFromTheLetterBeforeTheLastColon)
{
    const struct { const char *key; int16_t type; } cases[] = {
        {"R:", 0},
        {"R:\\T:12\\T:40", 1},
        {"R:\\T:12\\C:100", 2},
        {"R:\\T:12\\L:100", 3},
        {"R:\\T:12\\A:100", 4},
        {"R:\\T:3\\C:7\\D:55", 5},
        {"R:\\T:3\\A:7\\F:99", 6},
        {"F:99", 6},
        {"T:3\\C:7\\D:8\\F:9\\Z:10", 0}, // a search result in a zip
        {"Root\\Docs", -1},
        {"Root", -1},
        {"", -1},
        {":12", 0},  // no letter in front of the only ":"
        {"t:12", 0}, // letters are case-sensitive
        {"R:\\T:1\\D:5\\A:9", 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetNodeTypeBasedOnKey(QString::fromLatin1(c.key)), c.type) << c.key;
}

TEST(NodeKeys, CdKeyPrefix)
{
    EXPECT_EQ(DetermineCdKeyPrefix(5), QStringLiteral("C:"));
    EXPECT_EQ(DetermineCdKeyPrefix(105), QStringLiteral("A:"));
    for (int t : {0, 2, 3, 4, 6, 1, 100})
        EXPECT_EQ(DetermineCdKeyPrefix(t), QStringLiteral("L:")) << t;
}
