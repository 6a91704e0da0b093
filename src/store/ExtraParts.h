#pragma once
// The Extra text of a record: small tagged values joined by "|`|", each part
// a two-letter tag followed by its value ("T1abc|`|T2x"). Carries the four
// user fields, the album data of an audio CD and its tracks, and the tag
// fields of an MP3 file.

#include <QtCore/QString>

#include <cstdint>

enum ExtraPartIndex : int32_t {
    epAudioAlbum = 0,     // AA
    epTrackNumber = 1,    // AN
    epTrackLength = 2,    // AL
    epAudioArtist = 3,    // AR
    epAudioCategory = 4,  // AC
    epAudioTotalTime = 5, // AM
    epAudioYear = 6,      // AY
    epMp3Album = 7,       // MA
    epMp3Artist = 8,      // MR
    epMp3Year = 9,        // MY
    epMp3Title = 10,      // MT
    epMp3Comment = 11,    // MC
    epMp3Reserved = 12,   // MM
    epExtra1 = 13,        // T1
    epExtra2 = 14,        // T2
    epExtra3 = 15,        // T3
    epExtra4 = 16,        // T4
    epExtra5 = 17,        // T5
    epExtra6 = 18,        // T6
    epExtra7 = 19,        // T7
    epExtra8 = 20,        // T8
    epExtra9 = 21,        // T9
    epIA = 22,
    epIT = 23,
    epIC = 24,
    epID = 25,
    epIF = 26,
};

namespace basCommon {

// The separator between parts.
inline QString ExtraPartSeparator() { return QStringLiteral("|`|"); }

// The tag of an index; empty outside 0 to 26.
QString FindExtraPart(int32_t index);
// The value of the first part with the index's tag; empty when none.
QString GetExtraPart(const QString &extra, int32_t index);
// Replaces every part of the tag by tag + value (an empty value drops them
// and leaves a bare tag at the end), or appends it; stores the result into
// extra and returns it. Outside 0 to 26: the empty text, extra unchanged.
// A separator inside the value is removed, so a value cannot forge a part.
QString PutExtraPart(QString &extra, int32_t index, const QString &value);

} // namespace basCommon
