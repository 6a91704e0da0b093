/*
 * Test support for catalogue maintenance tests. A fixture points the global catalogue path at a
 * sandbox file and resets program settings. Builders write a catalogue with nested, late-linked
 * and missing categories, a deleted medium, edited texts and an uncommitted scan. dumpCatalogue
 * then reads any catalogue back read-only into one text line per record, so two files can be
 * compared line by line. TestHost counts yields and can cancel the progress window at a chosen
 * one, and prompts flattens the message boxes a script answered.
 */
#include "MaintenanceTestSupport.h"

#include "services/frmAnimation2.h"
#include "shellbase/ProgramSettings.h"
#include "store/CatalogFile.h"
#include "store/ExtraParts.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/basClassesText.h"
#include "store/basDatabase.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace zz::test
{

void TestHost::yield()
{
    ++yields;
    // The test equals cancelAtYield rather than passing it, so cancel is set once, at that yield,
    // and only if the progress window is loaded. A value of 0 or less never cancels.
    if (cancelAtYield > 0 && yields == cancelAtYield && frmAnimation2::isLoaded())
        frmAnimation2::instance().setCancel(true);
}

void MaintenanceTest::SetUp()
{
    // Every test works on Discs.cd in its own sandbox, and the global catalogue path names it
    // until TearDown clears it.
    path = sandbox.file(QStringLiteral("Discs.cd"));
    zz::CatalogPath = path;
    zz::ProgramSettings = zz::ProgramSettingsRecord();
}

void MaintenanceTest::TearDown()
{
    // Buffered catalogue writes are flushed before the progress window is unloaded and the path is
    // cleared.
    zz::store::CatalogFile::flushAll();
    frmAnimation2::Unload();
    zz::CatalogPath.clear();
}

QByteArray MaintenanceTest::bytes(const QString &p) const
{
    // Pending catalogue writes are flushed first, so the bytes read are what is really on disk. A
    // file that cannot be opened yields an empty array.
    zz::store::CatalogFile::flushAll();
    QFile f(p);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

qint64 MaintenanceTest::size(const QString &p) const
{
    return QFileInfo(p).size();
}

QStringList MaintenanceTest::names() const
{
    // Hidden and system files are listed too, but no directories. The config and error log are
    // dropped, so only catalogue files are compared.
    QStringList n = QDir(sandbox.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    n.removeAll(QStringLiteral("Zozivo.conf"));
    n.removeAll(QStringLiteral("Zozivo.err"));
    n.sort();
    return n;
}

int32_t addCategory(classData &d, const QString &name, int32_t parent)
{
    CategoryTransfer t;
    t.Name = name;
    t.Notes = name + QStringLiteral(" notes");
    t.ParentId = parent;
    t.IconKey = QStringLiteral("i_0042"); // no icon of that key exists
    // The id recCatAppend returns is the new category's id, which callers use as a parent or
    // medium category.
    return basClasses::recCatAppend(d, t);
}

// Gives the medium one folder, with one stored file per requested count and one zip entry inside
// each. For files = 3 that is file0.zip to file2.zip with sizes 100 to 102, track numbers 1 to 3,
// and inner0.txt to inner2.txt with actual sizes 5000 to 5002.
int32_t addMedium(classData &d, const QString &name, int32_t category, int files)
{
    CdTransfer t;
    t.Name = name;
    t.Notes = QStringLiteral("notes of ") + name;
    t.Label = QStringLiteral("LBL_") + name;
    t.BasePath = QStringLiteral("/media/cdrom");
    t.TotalSize = 700e6;
    t.FreeSpace = 12345;
    t.NumOfFiles = files;
    t.NumOfSubdirs = 1;
    t.LastScanned = 45000.5;
    t.MediaType = 5;
    t.TypeExt = 5;
    t.Category = category;
    t.DiskId = 0x1234;
    t.IconKey = QStringLiteral("gone_icon"); // an icon file that is missing today
    basCommon::PutExtraPart(t.Extra, epAudioArtist, QStringLiteral("Artist of ") + name);
    const int32_t id = basClasses::recCdAppend(d, t);
    DirTransfer dt;
    dt.Name = QStringLiteral("dir of ") + name;
    dt.Path = QStringLiteral("\\top");
    dt.Size = 999;
    dt.Date = 44000.25;
    dt.Attr = 16;
    dt.Notes = QStringLiteral("dir notes");
    dt.CountOfDirs = 3;
    dt.CountOfFiles = files;
    dt.CountOfFilesDirect = files;
    basClasses::recDirAppend(d, dt);
    classDir &dir = d.GetCdGoto(0).GetDirGoto(0);
    dir.updateDirSize(dt.Size, dt.CountOfDirs, dt.CountOfFiles, dt.CountOfFilesDirect);
    dir.GetFileAppendStart();
    for (int i = 0; i < files; ++i) {
        FileTransfer ft;
        ft.Name = QStringLiteral("file%1.zip").arg(i);
        ft.Size = 100 + i;
        ft.Date = 43000 + i;
        ft.Attr = 32;
        ft.Notes = QStringLiteral("file notes %1").arg(i);
        basCommon::PutExtraPart(ft.Extra, epTrackNumber, QString::number(i + 1));
        basClasses::recFileAppend(d, ft);
        // Each file is reached through GetFileGoto(0) right after recFileAppend, and its zip entry
        // is appended between GetZipAppendStart and GetZipAppendFinish.
        ClassFile &f = dir.GetFileGoto(0);
        f.GetZipAppendStart();
        classZip &z = f.GetZipAppend();
        z.SetZipName(QStringLiteral("inner%1.txt").arg(i));
        z.SetZipPath(QStringLiteral("sub\\"));
        z.SetZipNotes(QStringLiteral("zip notes"), false);
        z.SetZipExtra(QStringLiteral("zip extra"), false);
        z.SetZipDate(42000.5);
        z.SetZipSizeActual(5000 + i);
        z.SetZipSizeCompressed(4000 + i);
        z.SetZipEncrypted(1);
        z.uRecordUpdate();
        f.GetZipAppendFinish();
    }
    dir.GetFileAppendFinish();
    // The medium counts as finished only at this commit. The cancelled scan in buildRichCatalogue
    // skips it on purpose.
    d.GetCdCommit(id);
    return id;
}

void buildRichCatalogue(const QString &path)
{
    zz::CatalogPath = path;
    int32_t doomed = 0;
    int32_t kept = 0;
    {
        // This classData lives only to the closing brace, so it is destroyed before the
        // basDatabase calls below work on the same catalogue.
        classData d;
        d.SetDataNotes(QStringLiteral("catalogue notes"));
        d.SetDataExtra(QStringLiteral("catalogue extra"));
        d.SetDataIconKey(QStringLiteral("i_0077"));
        d.SetDataFont(QString());
        const int32_t music = addCategory(d, QStringLiteral("Music"), 0);
        const int32_t rock = addCategory(d, QStringLiteral("Rock"), music);
        addCategory(d, QStringLiteral("Films"), 0);
        // A child appended before its parent: the parent's new id is known
        // only after the first pass.
        const int32_t early = addCategory(d, QStringLiteral("Early"), 0);
        const int32_t late = addCategory(d, QStringLiteral("Late"), 0);
        // Early was appended before Late and now points to it, so its parent has a larger id than
        // it does.
        d.GetCatGoto(early).SetCatParentId(late, true);
        addMedium(d, QStringLiteral("First"), rock, 3);
        doomed = addMedium(d, QStringLiteral("Doomed"), music, 2);
        kept = addMedium(d, QStringLiteral("Loose"), 0, 1);
        addMedium(d, QStringLiteral("Orphan"), 99999, 0); // a category id that names nothing
    }
    // Deleting Doomed leaves Music with only a child category, and Rock keeps First.
    basDatabase::cmdDelCd(doomed);
    // Edits append new texts and leave the old ones behind.
    basDatabase::UpdateCdInfo(kept, QStringLiteral("Loose renamed"), QStringLiteral("new notes"),
        QStringLiteral("new extra"), QStringLiteral("gone_icon"));
    basDatabase::UpdateDataInfo(QStringLiteral("My discs"), QStringLiteral("catalogue notes 2"), QString(),
        QStringLiteral("catalogue extra"), QStringLiteral("i_0077"));
    // A scan that was cancelled: a medium appended and never committed.
    {
        classData d;
        CdTransfer t;
        t.Name = QStringLiteral("Cancelled scan");
        basClasses::recCdAppend(d, t);
        DirTransfer dt;
        dt.Name = QStringLiteral("half");
        basClasses::recDirAppend(d, dt);
    }
    // Everything is flushed, so a later read of the file sees the whole catalogue.
    zz::store::CatalogFile::flushAll();
}

namespace
{
    QString num(double v)
    {
        // Seventeen significant digits let every double print in a form that reads back to the
        // same value. For example, 45000.5 prints as 45000.5 and 700e6 as 700000000.
        return QString::number(v, 'g', 17);
    }

    // Builds the path of category names from the root down, for example Music/Rock for Rock. The
    // guard stops after 100 steps in case parents form a loop.
    QString categoryPath(classData &d, int32_t id)
    {
        QStringList parts;
        int guard = 0;
        while (id > 0 && guard++ < 100) {
            try {
                classCat &c = d.GetCatGoto(id);
                // A lookup that lands on a different id ends the path without a mark. A lookup
                // that throws adds #id instead, for example #99999.
                if (c.GetCatId() != id)
                    break;
                parts.prepend(c.GetCatName());
                id = c.GetCatParentId();
            } catch (...) {
                parts.prepend(QStringLiteral("#%1").arg(id));
                break;
            }
        }
        return parts.join(u'/');
    }
} // namespace

QStringList dumpCatalogue(const QString &path)
{
    zz::store::CatalogFile::flushAll();
    QStringList out;
    // NoOpen keeps the constructor from opening a file, so OpenReadOnly chooses which catalogue is
    // read. If it fails, the dump is the single line unreadable.
    classData d { classData::NoOpen {} };
    if (!d.OpenReadOnly(path))
        return { QStringLiteral("unreadable") };
    const zz::store::CatalogHeader &h = d.header();
    // Texts are read straight from their stored references, not through accessors, so the dump
    // shows what the file holds.
    auto raw = [&](const zz::store::TextRef &r) { return basClasses::ReadString(d.file(), r); };
    out << QStringLiteral("catalogue|%1|%2|%3|%4|%5|%6|%7|%8")
               .arg(raw(h.Name), raw(h.Notes), raw(h.Extra), raw(h.IconKey), raw(h.Font), d.GetDataPassword())
               .arg(h.CdCount)
               .arg(h.CatCount);
    std::vector<int32_t> cats;
    // Ids are gathered in a first pass, so the GetCatGoto and categoryPath lookups below run
    // outside this walk over the categories.
    for (classCat &c = d.GetCatFirst(); !c.isEof(); d.GetCatNext())
        cats.push_back(c.GetCatId());
    for (int32_t id : cats) {
        classCat &c = d.GetCatGoto(id);
        const QString line
            = QStringLiteral("category|%1|%2|%3|%4|parent=%5")
                  .arg(c.GetCatName(), c.GetCatNotes(), c.GetCatExtra(), raw(c.record().IconKey))
                  .arg(c.GetCatParentId() == 0 ? QStringLiteral("-") : categoryPath(d, c.GetCatParentId()));
        out << line;
    }
    std::vector<int32_t> media;
    for (classCd &cd = d.GetCdFirst(); !cd.isEof(); d.GetCdNext())
        media.push_back(cd.GetCdId());
    for (int32_t id : media) {
        classCd &cd = d.GetCdGoto(id);
        const zz::store::CdRecord &r = cd.record();
        // The category is written as - for id 0, and otherwise as its path.
        const QString cat = r.Category == 0 ? QStringLiteral("-") : categoryPath(d, r.Category);
        out << QStringLiteral("cd|%1|%2|%3|%4|%5|%6|%7|%8|%9")
                    .arg(raw(r.Name), raw(r.Notes), raw(r.Label), raw(r.BasePath), raw(r.Extra),
                        raw(r.IconKey), num(r.TotalSize), num(r.FreeSpace), num(r.LastScanned))
                + QStringLiteral("|%1|%2|%3|%4|%5")
                      .arg(r.NumOfSubdirs)
                      .arg(r.NumOfFiles)
                      .arg(r.MediaType)
                      .arg(r.DiskId)
                      .arg(cat);
        for (classDir &dir = d.GetCdGoto(id).GetDirFirst(); !dir.isEof(); d.GetCdGoto(0).GetDirNext()) {
            const zz::store::DirRecord &dr = dir.record();
            // Dir, file and zip lines are indented two spaces deeper at each level, and their
            // fields are joined with '|'.
            out << QStringLiteral("  dir|%1|%2|%3|%4|%5|%6|%7|%8|%9")
                        .arg(raw(dr.Name), raw(dr.Path), raw(dr.Notes), raw(dr.Extra), num(dr.Size_),
                            num(dr.Date))
                        .arg(dr.Attr)
                        .arg(dr.CountOfDirs)
                        .arg(dr.CountOfFiles)
                    + QStringLiteral("|%1").arg(dr.CountOfFilesDirect);
            for (ClassFile &f = dir.GetFileFirst(); !f.isEof(); dir.GetFileNext()) {
                const zz::store::FileRecord &fr = f.record();
                out << QStringLiteral("    file|%1|%2|%3|%4|%5|%6")
                           .arg(raw(fr.Name), raw(fr.Notes), raw(fr.Extra), num(fr.Size_), num(fr.Date))
                           .arg(fr.Attr);
                for (classZip &z = f.GetZipFirst(); !z.isEof(); f.GetZipNext()) {
                    const zz::store::ZipRecord &zr = z.record();
                    out << QStringLiteral("      zip|%1|%2|%3|%4|%5|%6|%7|%8")
                               .arg(raw(zr.Name), raw(zr.Path), raw(zr.Notes), raw(zr.Extra),
                                   num(zr.SizeActual), num(zr.SizeCompressed), num(zr.Date))
                               .arg(zr.Encrypted);
                }
            }
        }
    }
    return out;
}

// The prompt is joined to each of its lines with a newline. No newline comes first while the text
// is still empty: prompt Q with line a gives "Q\na", and an empty prompt with lines a and b gives
// "a\nb".
QStringList prompts(const ScriptedMsgBox &msg)
{
    QStringList out;
    for (const MsgBoxRequest &r : msg.asked) {
        QString text = r.prompt;
        for (const MsgBoxLine &l : r.lines)
            text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + l.text;
        out << text;
    }
    return out;
}

} // namespace zz::test
