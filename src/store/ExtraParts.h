#pragma once
// The tagged extra-parts text of a record: parts joined by "|`|", each a
// two-letter tag followed by its value.

#include <QtCore/QString>

#include <cstdint>

enum ExtraPartIndex : int32_t {
    AA = 0, AN, AL, AR, AC, AM, AY, MA, MR, MY, MT, MC, MM,
    T1, T2, T3, T4, T5, T6, T7, T8, T9, IA, IT, IC, ID, IF,
};

namespace basCommon {

inline const QString kExtraSeparator = QStringLiteral("|`|");

// The tag of an index; empty outside 0..26.
QString FindExtraPart(int32_t index);
// The value of the first part with that tag; empty when none.
QString GetExtraPart(const QString &extra, int32_t index);
// Replaces (or adds) the tag's value; returns the new text and stores it
// into `extra`. An index outside 0..26 returns empty and changes nothing.
QString PutExtraPart(QString &extra, int32_t index, const QString &value);

} // namespace basCommon
