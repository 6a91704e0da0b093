// Paths and names as the exports write them for a user: "/" between
// folders, a stored backslash (U+FF3C) in a name as "\", a line break as
// the real name has it. The catalogue keeps "\" inside.

#include "ExportFixture.h"

#include "export/ExcelExport.h"
#include "export/HtmlExport.h"
#include "export/SearchExport.h"
#include "export/TextExport.h"
#include "search/SearchResultsModel.h"
#include "search/SearchRun.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QSet>
#include <QtCore/QXmlStreamReader>

#include <set>
#include <utility>

#include <gtest/gtest.h>

using namespace zz;
using namespace zz::exp;
using namespace zz::test;

namespace
{

// The bytes of a CSV or XML export of one medium, written into `dir`.
QByteArray textExport(const QString &dir, int32_t cdId, int32_t type, const QString &name)
{
    TextExportJob j;
    j.folder = dir;
    j.fileName = QDir(dir).filePath(name);
    j.type = type;
    j.cdIds = { cdId };
    j.stylesheetTemplate = QStringLiteral(ZZ_SOURCE_DIR "/data/Zozivo.xsx");
    ExportToText(j, nullProgress());
    return readBytes(j.fileName);
}

TEST(ExportShownPaths, StoredPathToShownPath)
{
    SandboxDir sandbox;
    zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
    buildExportCatalogue(sandbox);
    const ScannedMedia m = addScannedMedia();
    const QString dir = sandbox.file(QStringLiteral("out"));
    QDir().mkpath(dir);
    const QString csv = QString::fromUtf8(textExport(dir, m.folder, ExportCsv, QStringLiteral("p.csv")));
    const QString xml = QString::fromUtf8(textExport(dir, m.folder, ExportXml, QStringLiteral("p.xml")));
    HtmlExportJob h;
    h.fileName = QDir(dir).filePath(QStringLiteral("p.html"));
    h.cdIds = { m.folder };
    h.pageTemplate = h.mediumTemplate = sandbox.file(QStringLiteral("none"));
    ASSERT_TRUE(ExportToHtml(h, nullProgress()));
    const QString html = QString::fromUtf8(readBytes(h.fileName));
    classData data;
    const auto normal = buildWorkbook(data, { m.folder }, 2, false, nullProgress()).sheets[1].table();
    const auto one = buildWorkbook(data, { m.folder }, 0, true, nullProgress()).sheets[1].table();
    auto cell = [](const std::vector<std::vector<QString>> &t, size_t r, size_t c) {
        return r < t.size() && c < t[r].size() ? t[r][c] : QString();
    };

    // Stored: the directory "home\ann\docs\x" U+FF3C "y" and its file deep.txt.
    const struct {
        const char *where;
        QString written;
        const char16_t *shown;
    } cases[] = {
        { "csv directory", csv, u"D,x\\y,/home/ann/docs/x\\y," },
        { "csv file", csv, u"F,deep.txt,/home/ann/docs/x\\y/deep.txt," },
        { "csv root file", csv, u"F,back\\slash.txt,/home/ann/back\\slash.txt," },
        { "xml directory", xml, u"<FullName>/home/ann/docs/x\\y</FullName>" },
        { "xml file", xml, u"<FullName>/home/ann/docs/x\\y/deep.txt</FullName>" },
        { "html name", html, u"<B>x\\y  [" },
        { "normal directory", cell(normal, 3, 1), u"/home/ann/docs/x\\y" },
        { "normal file", cell(normal, 4, 1), u"/home/ann/docs/x\\y/deep.txt" },
        { "one-sheet folder", cell(one, 1, 1), u"/home/ann/docs/x\\y" },
        { "one-sheet root folder", cell(one, 3, 1), u"/home/ann" },
    };
    for (const auto &c : cases)
        EXPECT_TRUE(c.written.contains(QString::fromUtf16(c.shown)))
            << c.where << ": " << QString::fromUtf16(c.shown).toStdString() << "\nin: " << c.written.left(3000).toStdString();
    zz::CatalogPath.clear();
}

// Each name with its full name, as a reader of the file takes them apart.
using Names = std::set<std::pair<QString, QString>>;

Names csvNames(const QString &csv)
{
    Names out;
    for (const QStringList &r : parseCsv(csv))
        if (r.value(0) == u"D" || r.value(0) == u"F")
            out.insert({ r.value(1), r.value(2) });
    return out;
}

Names xmlNames(const QByteArray &xml)
{
    Names out;
    QXmlStreamReader x(xml);
    QString name;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == u"Name")
            name = x.readElementText();
        else if (x.name() == u"FullName")
            out.insert({ name, x.readElementText() });
    }
    EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
    return out;
}

TEST(ExportShownPaths, ExportsWriteTheRealNames)
{
    SandboxDir sandbox;
    zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
    buildExportCatalogue(sandbox);
    const int32_t odd = addOddNames();
    const QString dir = sandbox.file(QStringLiteral("out"));
    QDir().mkpath(dir);
    const QString csv = QString::fromUtf8(textExport(dir, odd, ExportCsv, QStringLiteral("n.csv")));
    const QByteArray xml = textExport(dir, odd, ExportXml, QStringLiteral("n.xml"));

    const QString two = QStringLiteral("two\nlines.txt"), say = QStringLiteral("say \"hi\"\\x.txt"),
                  brk = QStringLiteral("line\nbreak");
    const Names expected { { QStringLiteral("ann"), QStringLiteral("/home/ann") },
        { two, QStringLiteral("/home/ann/") + two }, { say, QStringLiteral("/home/ann/") + say },
        { brk, QStringLiteral("/home/ann/") + brk },
        { QStringLiteral("in.txt"), QStringLiteral("/home/ann/") + brk + QStringLiteral("/in.txt") } };
    EXPECT_EQ(csvNames(csv), expected) << csv.toStdString();
    EXPECT_EQ(xmlNames(xml), expected) << xml.constData();

    classData data;
    const auto hier = buildWorkbook(data, { odd }, 1, false, nullProgress()).sheets[1].table();
    const auto normal = buildWorkbook(data, { odd }, 2, false, nullProgress()).sheets[1].table();
    const auto one = buildWorkbook(data, { odd }, 0, true, nullProgress()).sheets[1].table();
    auto cell = [](const std::vector<std::vector<QString>> &t, size_t r, size_t c) {
        return r < t.size() && c < t[r].size() ? t[r][c] : QString();
    };
    const struct {
        const char *where;
        QString got, want;
    } cells[] = {
        { "hierarchical directory", cell(hier, 2, 2), brk },
        { "hierarchical file", cell(hier, 4, 2), two },
        { "hierarchical full name", cell(hier, 5, 6), QStringLiteral("/home/ann/") + say },
        { "normal directory", cell(normal, 2, 1), QStringLiteral("/home/ann/") + brk },
        { "normal file", cell(normal, 4, 1), QStringLiteral("/home/ann/") + two },
        { "one-sheet folder", cell(one, 1, 1), QStringLiteral("/home/ann/") + brk },
        { "one-sheet file", cell(one, 2, 2), two },
        { "one-sheet quoted file", cell(one, 3, 2), say },
    };
    for (const auto &c : cells)
        EXPECT_EQ(c.got.toStdString(), c.want.toStdString()) << c.where;
    zz::CatalogPath.clear();
}

// A medium as a scan stores it: the base path it read, and its directories
// in chain order, the scanned folder first, each with its path from the
// mount point the scan read and its files. Every record carries the note
// "mark", so one search lists them all.
struct PlacedDir {
    QString name, path;
    QStringList files;
};
struct PlacedMedium {
    QString name, basePath;
    std::vector<PlacedDir> dirs;
    // Where each directory and file lies, by its stored name.
    std::map<QString, QString> real;
};

const QChar kStoredBackslash(0xFF3C);

std::vector<PlacedMedium> placedMedia()
{
    const QChar fw = kStoredBackslash;
    return {
        { "scan of weird", "/srv/media/data/weird",
            { { "weird", "\\srv\\media\\data\\", { "top file.txt" } },
                { "camera fam-116379", "\\srv\\media\\data\\weird\\", { "IMG 0001.jpg" } } },
            { { "weird", "/srv/media/data/weird" }, { "top file.txt", "/srv/media/data/weird/top file.txt" },
                { "camera fam-116379", "/srv/media/data/weird/camera fam-116379" },
                { "IMG 0001.jpg", "/srv/media/data/weird/camera fam-116379/IMG 0001.jpg" } } },
        // A folder on a disc mounted at /media/usb: its paths run from there.
        { "usb photos", "/media/usb/photos",
            { { "photos", "\\", { "a.jpg" } }, { "2024", "\\photos\\", { "b.jpg" } } },
            { { "photos", "/media/usb/photos" }, { "a.jpg", "/media/usb/photos/a.jpg" },
                { "2024", "/media/usb/photos/2024" }, { "b.jpg", "/media/usb/photos/2024/b.jpg" } } },
        // A whole disc: its root directory has no name.
        { "disc", "/media/cdrom", { { "", "\\", { "readme.txt" } }, { "docs", "\\", { "guide.pdf" } } },
            { { "", "/media/cdrom" }, { "readme.txt", "/media/cdrom/readme.txt" }, { "docs", "/media/cdrom/docs" },
                { "guide.pdf", "/media/cdrom/docs/guide.pdf" } } },
        // The system's root.
        { "system", "/", { { "", "\\", { "vmlinuz" } }, { "etc", "\\", { "fstab" } } },
            { { "", "/" }, { "vmlinuz", "/vmlinuz" }, { "etc", "/etc" }, { "fstab", "/etc/fstab" } } },
        // A "\" inside names, stored as U+FF3C: in the base path and below it.
        { "backslash", "/home/a\\b",
            { { QString("a") + fw + "b", "\\home\\", { QString("c") + fw + "d.txt" } },
                { QString("x") + fw + "y", QString("\\home\\a") + fw + "b\\", { "in.txt" } } },
            { { QString("a") + fw + "b", "/home/a\\b" }, { QString("c") + fw + "d.txt", "/home/a\\b/c\\d.txt" },
                { QString("x") + fw + "y", "/home/a\\b/x\\y" }, { "in.txt", "/home/a\\b/x\\y/in.txt" } } },
        { "non-ASCII", "/home/ann/日本語 café",
            { { "日本語 café", "\\home\\ann\\", { "résumé.txt" } },
                { "Ünïcödé", "\\home\\ann\\日本語 café\\", { "файл.txt" } } },
            { { "日本語 café", "/home/ann/日本語 café" }, { "résumé.txt", "/home/ann/日本語 café/résumé.txt" },
                { "Ünïcödé", "/home/ann/日本語 café/Ünïcödé" },
                { "файл.txt", "/home/ann/日本語 café/Ünïcödé/файл.txt" } } },
    };
}

// Appends the media to the catalogue; their ids in the same order.
std::vector<int32_t> addPlacedMedia(const std::vector<PlacedMedium> &media)
{
    std::vector<int32_t> ids;
    classData d;
    for (const PlacedMedium &m : media) {
        CdTransfer t;
        t.Name = m.name;
        t.Notes = QStringLiteral("mark");
        t.BasePath = m.basePath;
        t.MediaType = 3;
        t.TypeExt = 3;
        t.LastScanned = oleAt(2024, 6, 1);
        const int32_t cd = basClasses::recCdAppend(d, t);
        for (const PlacedDir &x : m.dirs) {
            DirTransfer dt;
            dt.CdId = cd;
            dt.Name = x.name;
            dt.Path = x.path;
            dt.Notes = x.name.isEmpty() ? QString() : QStringLiteral("mark");
            dt.Attr = 16;
            dt.Date = oleAt(2024, 6, 1);
            d.GetCdGoto(cd);
            const int32_t dirId = basClasses::recDirAppend(d, dt);
            d.GetCdGoto(cd).GetDirGoto(dirId).GetFileAppendStart();
            for (const QString &name : x.files) {
                FileTransfer f;
                f.CdId = cd;
                f.DirId = dirId;
                f.Name = name;
                f.Notes = QStringLiteral("mark");
                f.Size = 1;
                f.Attr = 32;
                f.Date = oleAt(2024, 6, 1);
                basClasses::recFileAppend(d, f);
            }
            // The directory cursor holds the appended chain: finished in place.
            d.GetCdGoto(cd).GetDirGoto(0).GetFileAppendFinish();
        }
        d.GetCdGoto(cd);
        d.GetCdCommit(cd);
        ids.push_back(cd);
    }
    return ids;
}

struct Hits : search::ISearchSink {
    void hit(search::SearchHit &&h) override { rows.push_back(search::SearchResultsModel::makeRow(std::move(h))); }
    std::vector<search::ResultRow> rows;
};

// Each stored path of the table read back from every place a user meets
// it: the search list and its CSV and XML exports (the Path column: a
// medium's base path, a directory's or file's folder), the catalogue's CSV
// and XML (each record's full name) and its workbook (full names, and the
// folder column of the one-sheet layout). Each is the real path, from the
// system's root.
TEST(ExportShownPaths, EveryPathReadBackIsTheRealOne)
{
    SandboxDir sandbox;
    zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
    { classData created; }
    const std::vector<PlacedMedium> media = placedMedia();
    const std::vector<int32_t> ids = addPlacedMedia(media);
    const QString dir = sandbox.file(QStringLiteral("out"));
    QDir().mkpath(dir);

    // Where each row of the search list lies: its folder, or the base path.
    std::map<std::pair<QString, QString>, QString> folderOf; // (medium, stored name) -> path
    for (const PlacedMedium &m : media) {
        folderOf[{ m.name, m.name }] = m.basePath;
        for (const PlacedDir &x : m.dirs) {
            const QString full = m.real.at(x.name);
            const QString up = full == u"/" ? full : full.left(std::max<qsizetype>(1, full.lastIndexOf(u'/')));
            if (!x.name.isEmpty())
                folderOf[{ m.name, x.name }] = up;
            for (const QString &f : x.files)
                folderOf[{ m.name, f }] = full;
        }
    }

    search::SearchCriteria criteria;
    criteria.text = QStringLiteral("mark");
    Hits hits;
    search::SearchRun run;
    ASSERT_EQ(run.run(criteria, hits), search::SearchRun::Outcome::Completed);
    search::SearchResultsModel model;
    model.appendRows(std::move(hits.rows));
    // The search export takes the list's rows as written, as the window hands them over.
    SearchExportData results;
    std::vector<QString> expected;
    for (int r = 0; r < model.rowCount(); ++r) {
        const search::SearchHit &h = model.row(r).hit;
        const bool medium = h.dirId == 0 && h.fileId == 0;
        const QString cd = medium ? h.rowText : h.cdName;
        const auto it = folderOf.find({ cd, h.rowText });
        ASSERT_NE(it, folderOf.end()) << cd.toStdString() << " | " << h.rowText.toStdString();
        expected.push_back(it->second);
        auto text = [&](int c) { return model.index(r, c).data(search::WrittenTextRole).toString(); };
        results.rows.push_back({ text(search::ColFileName), text(search::ColCdName), text(search::ColPath), {}, {},
            {}, {} });
        EXPECT_EQ(model.index(r, search::ColPath).data().toString().toStdString(), it->second.toStdString())
            << "list: " << h.rowText.toStdString();
    }
    EXPECT_EQ(expected.size(), folderOf.size());
    const QString csvFile = QDir(dir).filePath(QStringLiteral("s.csv"));
    const QString xmlFile = QDir(dir).filePath(QStringLiteral("s.xml"));
    ASSERT_TRUE(ExportSearchToCsv(csvFile, results, nullProgress()));
    ASSERT_TRUE(ExportSearchToXml(xmlFile, results, nullProgress()));
    std::vector<QString> csvPaths;
    for (const QStringList &row : parseCsv(QString::fromUtf8(readBytes(csvFile))))
        csvPaths.push_back(row.value(2));
    ASSERT_FALSE(csvPaths.empty());
    csvPaths.erase(csvPaths.begin()); // the header
    const QStringList xmlPaths = [&] {
        QStringList out;
        QXmlStreamReader x(readBytes(xmlFile));
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"path")
                out << x.readElementText();
        return out;
    }();
    ASSERT_EQ(csvPaths.size(), expected.size());
    ASSERT_EQ(size_t(xmlPaths.size()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(csvPaths[i].toStdString(), expected[i].toStdString()) << "search CSV row " << i;
        EXPECT_EQ(xmlPaths[int(i)].toStdString(), expected[i].toStdString()) << "search XML row " << i;
    }

    classData data;
    for (size_t k = 0; k < media.size(); ++k) {
        const PlacedMedium &m = media[k];
        // What the catalogue's name and full name come back as: the name
        // with its "\" and the real path.
        Names want;
        for (const auto &[stored, real] : m.real)
            want.insert({ QString(stored).replace(kStoredBackslash, u'\\'), real });
        const QString csv = QString::fromUtf8(textExport(dir, ids[k], ExportCsv, QStringLiteral("c.csv")));
        const QByteArray xml = textExport(dir, ids[k], ExportXml, QStringLiteral("c.xml"));
        EXPECT_EQ(csvNames(csv), want) << m.name.toStdString() << "\n" << csv.toStdString();
        EXPECT_EQ(xmlNames(xml), want) << m.name.toStdString() << "\n" << xml.constData();

        const auto normal = buildWorkbook(data, { ids[k] }, 2, false, nullProgress()).sheets[1].table();
        const auto one = buildWorkbook(data, { ids[k] }, 0, true, nullProgress()).sheets[1].table();
        std::set<QString> fullNames, folders;
        for (const auto &row : normal)
            if (row.size() > 1)
                fullNames.insert(row[1]);
        for (const auto &row : one)
            if (row.size() > 2)
                folders.insert(row[1] + u'|' + row[2]);
        for (const PlacedDir &x : m.dirs) {
            const QString folder = m.real.at(x.name);
            if (!x.name.isEmpty()) {
                EXPECT_TRUE(fullNames.count(folder)) << "workbook directory " << folder.toStdString();
            }
            for (const QString &f : x.files) {
                EXPECT_TRUE(fullNames.count(m.real.at(f))) << "workbook file " << m.real.at(f).toStdString();
                const QString name = QString(f).replace(kStoredBackslash, u'\\');
                EXPECT_TRUE(folders.count(folder + u'|' + name))
                    << "one-sheet folder " << folder.toStdString() << " of " << name.toStdString();
            }
        }
    }
    zz::CatalogPath.clear();
}

// The texts of every element with that tag, in document order.
QStringList elementTexts(const QByteArray &xml, QStringView tag)
{
    QStringList out;
    QXmlStreamReader x(xml);
    while (!x.atEnd())
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == tag)
            out << x.readElementText();
    EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
    return out;
}

// XML 1.0 cannot hold control characters other than tab, LF and CR: each
// is written as U+FFFD, so names that differ only there stay apart, and
// the documents still read cleanly.
TEST(ExportShownPaths, XmlShowsWhatItCannotHoldAsAReplacement)
{
    SandboxDir sandbox;
    zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
    buildExportCatalogue(sandbox);
    const int32_t id = addLookalikeNames();
    const QString dir = sandbox.file(QStringLiteral("out"));
    QDir().mkpath(dir);
    const QString catalogue = QDir(dir).filePath(QStringLiteral("l.xml"));
    const QByteArray xml = textExport(dir, id, ExportXml, QStringLiteral("l.xml"));
    SearchExportData results;
    for (const QString &name : lookalikeNames())
        results.rows.push_back({ name, QStringLiteral("lookalikes"), QStringLiteral("/home/ann"), {}, {}, {}, name });
    const QString search = QDir(dir).filePath(QStringLiteral("r.xml"));
    ASSERT_TRUE(ExportSearchToXml(search, results, nullProgress()));

    QStringList expected;
    for (QString name : lookalikeNames()) {
        for (QChar &c : name)
            if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
                c = QChar(0xFFFD);
        expected << name;
    }
    ASSERT_EQ(expected.size(), QSet<QString>(expected.begin(), expected.end()).size());
    QStringList fullNames;
    for (const QString &name : expected)
        fullNames << QStringLiteral("/home/ann/") + name;
    const struct {
        const char *where;
        QStringList got, want;
    } cases[] = {
        { "catalogue names", elementTexts(xml, u"Name").mid(2), expected }, // after the medium and "ann"
        { "catalogue full names", elementTexts(xml, u"FullName").mid(1), fullNames }, // after "ann"
        { "search names", elementTexts(readBytes(search), u"item"), expected },
        { "search notes", elementTexts(readBytes(search), u"notes"), expected },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got.join(u'|').toStdString(), c.want.join(u'|').toStdString()) << c.where;

    if (!haveTool(QStringLiteral("xmllint")))
        GTEST_SKIP() << "xmllint not installed (scripts/setup installs it)";
    for (const QString &file : { catalogue, search }) {
        QByteArray out;
        EXPECT_EQ(runTool(QStringLiteral("xmllint"), { QStringLiteral("--noout"), file }, &out), 0)
            << out.constData();
        // xmllint's own reading of the first such name.
        EXPECT_EQ(runTool(QStringLiteral("xmllint"),
                      { QStringLiteral("--xpath"), QStringLiteral("string((//*[text()[contains(., 'bell')]])[1])"),
                          file },
                      &out),
            0)
            << out.constData();
        EXPECT_EQ(QString::fromUtf8(out).trimmed().toStdString(), QStringLiteral("bell\uFFFD.txt").toStdString());
    }
    zz::CatalogPath.clear();
}

} // namespace
