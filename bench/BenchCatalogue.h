#pragma once
// A catalogue for the benchmarks: one medium of many files under many
// directories, with names of the mix a real disc has (accents, CJK, long
// and short, with and without extensions), appended and committed through
// the store as the scan does it.

#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QString>

#include <vector>

namespace zz::bench
{

inline std::vector<QString> makeNames(int n)
{
    static const char *const stems[] = { "IMG_", "Track ", "report-2021-", "Résumé ", "holiday photo ", "setup_",
        "Straße ", "invoice #", "日本 ", "backup.part" };
    static const char *const exts[] = { ".JPG", ".mp3", ".docx", ".pdf", ".jpeg", ".exe", ".txt", ".xlsx", ".zip", "" };
    // The product in 64 bits: a signed 32-bit overflow would let the
    // compiler assume the loop never ends.
    std::vector<QString> names;
    names.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        names.push_back(QString::fromUtf8(stems[i % 10]) + QString::number(int64_t(i) * 7919 % 100000)
            + QString::fromLatin1(exts[(i / 10) % 10]));
    return names;
}

// Appends the medium to the catalogue at path (made when missing).
inline void appendCatalogue(const QString &path, int dirs, int filesPerDir, const std::vector<QString> &names)
{
    zz::CatalogPath = path;
    classData data;
    CdTransfer cd;
    cd.Name = QStringLiteral("Benchmark disc");
    cd.BasePath = QStringLiteral("/media/cdrom");
    const int32_t cdId = basClasses::recCdAppend(data, cd);
    int k = 0;
    for (int d = 0; d < dirs; ++d) {
        DirTransfer dt;
        dt.Name = QStringLiteral("Folder %1").arg(d);
        dt.Path = QStringLiteral("Data\\Set %1").arg(d / 10);
        dt.Date = 45000.5 + d;
        basClasses::recDirAppend(data, dt);
        classDir &dir = data.GetCdGoto(0).GetDirGoto(0);
        dir.GetFileAppendStart();
        double total = 0;
        for (int f = 0; f < filesPerDir; ++f, ++k) {
            FileTransfer ft;
            ft.Name = names[size_t(k)];
            ft.Size = 1000.0 + k * 13;
            ft.Date = 44000.25 + k * 1e-3;
            ft.Attr = 32;
            total += ft.Size;
            basClasses::recFileAppend(data, ft);
        }
        dir.GetFileAppendFinish();
        dir.updateDirSize(total, 0, filesPerDir, filesPerDir);
    }
    data.GetCdCommit(cdId);
}

} // namespace zz::bench
