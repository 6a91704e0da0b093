#pragma once

#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/basDatabase.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "store/classDir.h"
#include "RealProgram.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

// Media "Disc" told apart by their notes, each holding one file, after a
// medium removed (a gap the compaction closes, so that each takes another
// id); a top category named `category` before them where one is given.
inline void makeDiscs(const QString &path, const QStringList &notes, const QString &category = {})
{
    makeCatalogue(path);
    zz::CatalogPath = path;
    const auto add = [](const QString &name, const QString &notes) {
        classData d;
        CdTransfer cd;
        cd.Name = name;
        cd.Notes = notes;
        cd.MediaType = 5;
        cd.NumOfSubdirs = 1;
        const int32_t id = basClasses::recCdAppend(d, cd);
        DirTransfer root;
        root.Path = QStringLiteral("\\");
        basClasses::recDirAppend(d, root);
        classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
        dir.GetFileAppendStart();
        FileTransfer f;
        f.Name = QStringLiteral("a.txt");
        f.Size = 100;
        basClasses::recFileAppend(d, f);
        dir.GetFileAppendFinish();
        d.GetCdCommit(id);
        return id;
    };
    EXPECT_TRUE(basDatabase::cmdDelCd(add(QStringLiteral("Gone"), QString())));
    if (!category.isEmpty()) {
        classData d;
        CategoryTransfer shelf;
        shelf.Name = category;
        basClasses::recCatAppend(d, shelf);
    }
    for (const QString &n : notes)
        add(QStringLiteral("Disc"), n);
    zz::store::CatalogFile::flushAll();
    zz::CatalogPath.clear();
}

// File > Compact Data, Yes: told it succeeded, the window idle again.
inline void compactWithYes(RealProgram &program)
{
    program.step("open mnuFileCompact");
    ASSERT_TRUE(program.ask("modal", "modal"));
    ASSERT_TRUE(program.ask("press Yes", "pressed"));
    const QString said = program.boxPast("Compact Data Files");
    EXPECT_TRUE(said.contains(QLatin1String("Data Compaction Successful"))) << said.toStdString();
    program.step("enter");
    ASSERT_TRUE(program.ask("idle", "idle"));
}
