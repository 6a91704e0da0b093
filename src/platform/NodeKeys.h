#pragma once
// The key of a tree node or list item that stands for a catalogue record:
// parts "X:id" joined by "\", the last part naming the item itself
// ("R:\T:12\T:40" is category 40 under category 12). Any window tells the
// item's kind from its key alone.

#include <QtCore/QString>

#include <cstdint>

namespace zz {

enum NodeType : int16_t {
    NodeNone = -1,     // no catalogue item (zip viewer folders)
    NodeRoot = 0,
    NodeCategory = 1,
    NodeCd = 2,        // medium of a CD-ROM drive
    NodeFolder = 3,    // medium of any other drive
    NodeAudioCd = 4,
    NodeDirectory = 5,
    NodeFile = 6,
};

} // namespace zz

namespace basCommon {

// The kind named by the letter in front of the key's last ":"; -1 without
// ":", 0 for a letter not in the table (and for a key that starts with its
// only ":", which has no letter).
int16_t GetNodeTypeBasedOnKey(const QString &key);
// "C:" for 5 (CD-ROM), "A:" for 105 (audio CD), "L:" for anything else.
QString DetermineCdKeyPrefix(int32_t cdType);

} // namespace basCommon
