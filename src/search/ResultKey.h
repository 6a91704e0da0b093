#pragma once
// The key of a result row: where its record sits in the catalogue.
// "T:<category>" then "\C:<medium>", "\D:<directory>", "\F:<file>" and
// "\Z:<zip entry>" for each id that is not 0.

#include <QtCore/QString>

#include <cstdint>

namespace zz::search {

// HitKind values: the node type of the row, and a zip entry.
constexpr int32_t KindZipEntry = -1;

struct ResultLocation
{
    int32_t catId = 0;
    int32_t cdId = 0;
    int32_t dirId = 0;
    int32_t fileId = 0;
    int32_t zipId = 0;
    // 1 category, 2 medium, 5 directory, 6 file, KindZipEntry.
    int32_t kind = 0;
};

QString resultRowKey(int32_t catId, int32_t cdId, int32_t dirId, int32_t fileId, int32_t zipId);
// False for a key of no known shape (then the location is left alone).
// A zip-entry key of five parts is read too: its file id is the zip file.
bool parseResultRowKey(const QString &key, ResultLocation &location);

} // namespace zz::search
