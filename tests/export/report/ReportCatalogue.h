/*
 * Builds one catalogue medium for the report tests. It appends the medium, then each directory in
 * order with its files, each file sized 10. It commits the medium last and returns its id.
 */
#pragma once
// Media for report tests, appended to the current catalogue as a scan would
// leave them.

#include "store/basClasses.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "store/classDir.h"

#include <QtCore/QStringList>

#include <vector>

struct Dir {
    QString path, name;
    QStringList files;
    QStringList notes = {}; // of the files, by position
};

inline int32_t addMedium(const QString &name, int32_t typeExt, const std::vector<Dir> &dirs)
{
    classData d;
    CdTransfer cd;
    cd.Name = name;
    cd.BasePath = QStringLiteral("/media/cdrom");
    cd.MediaType = typeExt == 105 ? 105 : typeExt;
    cd.TypeExt = typeExt;
    const int32_t cdId = basClasses::recCdAppend(d, cd);
    for (const Dir &dir : dirs) {
        DirTransfer dt;
        dt.Path = dir.path;
        dt.Name = dir.name;
        dt.Attr = 0x10;
        dt.CountOfFilesDirect = int32_t(dir.files.size());
        basClasses::recDirAppend(d, dt);
        classDir &dc = d.GetCdGoto(0).GetDirGoto(0);
        dc.GetFileAppendStart();
        for (qsizetype i = 0; i < dir.files.size(); ++i) {
            FileTransfer ft;
            ft.Name = dir.files[i];
            // A file past the end of notes gets an empty note, because QStringList::value returns
            // a default string for an index out of range.
            ft.Notes = dir.notes.value(i);
            ft.Size = 10;
            basClasses::recFileAppend(d, ft);
        }
        dc.GetFileAppendFinish();
        const auto n = int32_t(dir.files.size());
        // Each file counts 10, as ft.Size above, so a directory of three files gets 30.
        d.GetCdGoto(0).GetDirGoto(0).updateDirSize(10.0 * n, 0, n, n); // the scan sums these at its end
    }
    d.GetCdCommit(cdId);
    return cdId;
}
