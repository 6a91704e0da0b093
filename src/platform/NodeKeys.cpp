/*
 * Tells a node's kind from the letter before its key's last colon, and gives the key prefix for a
 * medium from its CD type.
 */
#include "platform/NodeKeys.h"

namespace basCommon {

int16_t GetNodeTypeBasedOnKey(const QString &key)
{
    // Only the last colon counts, so "R:\T:12\D:7" is a directory.
    const qsizetype colon = key.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return zz::NodeNone;
    if (colon == 0)
        return zz::NodeRoot; // no letter in front: treated like an unknown letter
    // Only the upper-case letters listed are known; 'd' gives root like any other unknown letter.
    switch (key.at(colon - 1).unicode()) {
    case 'R': return zz::NodeRoot;
    case 'T': return zz::NodeCategory;
    case 'C': return zz::NodeCd;
    case 'L': return zz::NodeFolder;
    case 'A': return zz::NodeAudioCd;
    case 'D': return zz::NodeDirectory;
    case 'F': return zz::NodeFile;
    default: return zz::NodeRoot;
    }
}

QString DetermineCdKeyPrefix(int32_t cdType)
{
    // Only the two exact codes get their own prefix.
    if (cdType == 5)
        return QStringLiteral("C:");
    if (cdType == 105)
        return QStringLiteral("A:");
    return QStringLiteral("L:");
}

} // namespace basCommon
