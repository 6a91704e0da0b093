#pragma once
// Scans through the program's scan engine over a folder tree made on disk,
// with Stop pressed where the caller asks: what the model's EngineScan runs.

#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace zz::storemodel {

struct DiskFile
{
    QString name;
    int64_t size = 0;
};
struct DiskDir
{
    QString path, name; // as the catalogue stores them ("\" the root's path, its name empty)
    std::vector<DiskFile> files; // in the order a scan stores them
};

// Makes the tree of `seed` in the new folder `root` (files sparse, of the
// sizes listed) and answers its folders in the order a scan appends them.
std::vector<DiskDir> makeDiskTree(const QString &root, uint64_t seed, int files, int dirs);

struct EngineScanResult
{
    int32_t id = 0;          // what ScanCd answered: the medium, or 0 (stopped)
    bool stopPressed = false; // Stop was pressed while the scan ran
};

// Scans `root` as a medium through the scan engine and the store's scan
// catalogue (a rescan of `rescanOf` when not 0), into the open catalogue.
// Stop is pressed at the `stopAt`-th time the engine lets the window's
// events run while the scan is under way, or, with `stopAt` -1, while the
// window that offers Stop shows its last moment before the medium is kept;
// 0: never.
EngineScanResult runEngineScan(const QString &root, const QString &label, const QString &notes, int32_t category,
                               int32_t rescanOf, int stopAt);

} // namespace zz::storemodel
