#pragma once
// A small catalogue made by each test: two top-level categories and a
// sub-category, a data CD with a folder, files (plain, MP3, zip with one
// entry), an audio CD with one track, and a medium without category.

#include "properties/basIcons.h"
#include "scan/ScanServices.h"
#include "store/ExtraParts.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"
#include "store/classDir.h"
#include "store/ClassFile.h"
#include "store/CatalogFile.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace zz::test {

class CatalogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
        zz::props::installIconLibrary(); // its files go to the sandbox
        classData d;
        d.SetDataName(QStringLiteral("My Discs"));
        CategoryTransfer c;
        c.IconKey = QStringLiteral("i_0006");
        c.Name = QStringLiteral("Music");
        music = basClasses::recCatAppend(d, c);
        c.Name = QStringLiteral("Work");
        work = basClasses::recCatAppend(d, c);
        c.Name = QStringLiteral("Jazz");
        c.ParentId = music;
        jazz = basClasses::recCatAppend(d, c);

        CdTransfer cd;
        cd.Name = QStringLiteral("beta");
        cd.Category = work;
        cd.MediaType = 5;
        cd.TotalSize = 1000;
        cd.FreeSpace = 250;
        cd.NumOfFiles = 3;
        cd.IconKey = QStringLiteral("i_0002");
        dataCd = basClasses::recCdAppend(d, cd);
        DirTransfer dir;
        dir.Name = QStringLiteral("Docs");
        dir.Path = QStringLiteral("\\Docs");
        dir.Attr = 16;
        dirId = basClasses::recDirAppend(d, dir);
        d.GetCdGoto(0).GetDirGoto(0).updateDirSize(300, 0, 3, 3);
        classDir &dc = d.GetCdGoto(0).GetDirGoto(0);
        dc.GetFileAppendStart();
        FileTransfer f;
        f.Name = QStringLiteral("readme.txt");
        f.Size = 100;
        plainFile = basClasses::recFileAppend(d, f);
        f.Name = QStringLiteral("SONG.MP3");
        upperMp3 = basClasses::recFileAppend(d, f);
        f.Name = QStringLiteral("song.mp3");
        QString mp3Extra;
        basCommon::PutExtraPart(mp3Extra, epMp3Title, QStringLiteral("Old Title"));
        basCommon::PutExtraPart(mp3Extra, epMp3Artist, QStringLiteral("Band"));
        mp3 = basClasses::recFileAppend(d, [&] {
            FileTransfer m = f;
            m.Extra = mp3Extra;
            m.Notes = QStringLiteral("  padded  ");
            return m;
        }());
        f.Name = QStringLiteral("archive.zip");
        zipFile = basClasses::recFileAppend(d, f);
        ClassFile &fc = dc.GetFileGoto(0);
        fc.GetZipAppendStart();
        ZipTransfer z;
        z.Name = QStringLiteral("inner.doc");
        z.SizeActual = 500;
        z.SizeCompressed = 200;
        z.Notes = QStringLiteral("zip notes");
        basClasses::recZipAppend(d, z);
        fc.GetZipAppendFinish();
        dc.GetFileAppendFinish();
        d.GetCdCommit(dataCd);

        CdTransfer audio;
        audio.Name = QStringLiteral("Alpha");
        audio.Category = jazz;
        audio.MediaType = 5;
        audio.TypeExt = 105;
        basCommon::PutExtraPart(audio.Extra, epAudioArtist, QStringLiteral("Miles"));
        audioCd = basClasses::recCdAppend(d, audio);
        DirTransfer root;
        root.Name = QStringLiteral("Alpha");
        basClasses::recDirAppend(d, root);
        classDir &ac = d.GetCdGoto(0).GetDirGoto(0);
        ac.GetFileAppendStart();
        FileTransfer t;
        t.Name = QStringLiteral("Track 01");
        basCommon::PutExtraPart(t.Extra, epTrackNumber, QStringLiteral("1"));
        basCommon::PutExtraPart(t.Extra, epTrackLength, QStringLiteral("03:20"));
        track = basClasses::recFileAppend(d, t);
        ac.GetFileAppendFinish();
        d.GetCdCommit(audioCd);

        CdTransfer loose;
        loose.Name = QStringLiteral("gamma");
        loose.MediaType = 3;
        looseCd = basClasses::recCdAppend(d, loose);
        d.GetCdCommit(looseCd);
        zipEntry = d.GetCdGoto(dataCd).GetDirGoto(dirId).GetFileGoto(zipFile).GetZipFirst().GetZipId();
    }
    void TearDown() override
    {
        zz::CatalogPath.clear();
        zz::store::setIconLibrary(nullptr);
        zz::scan::setIconLibrary(nullptr);
    }

    QByteArray bytes() const
    {
        zz::store::CatalogFile::flushAll();
        QFile f(zz::CatalogPath);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    SandboxDir sandbox;
    int32_t music = 0, work = 0, jazz = 0;
    int32_t dataCd = 0, dirId = 0, plainFile = 0, upperMp3 = 0, mp3 = 0, zipFile = 0, zipEntry = 0;
    int32_t audioCd = 0, track = 0, looseCd = 0;
};

} // namespace zz::test
