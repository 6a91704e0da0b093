// Paths as the exports write them for a user: "/" between folders, a stored
// backslash (U+FF3C) in a name as "\". The catalogue keeps "\" inside.

#include "ExportFixture.h"

#include "export/ExcelExport.h"
#include "export/HtmlExport.h"
#include "export/TextExport.h"
#include "store/StoreHost.h"
#include "store/classData.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

using namespace zz;
using namespace zz::exp;
using namespace zz::test;

namespace
{

TEST(ExportShownPaths, StoredPathToShownPath)
{
    SandboxDir sandbox;
    zz::CatalogPath = sandbox.file(QStringLiteral("Zozivo.cd"));
    buildExportCatalogue(sandbox);
    const ScannedMedia m = addScannedMedia();
    const QString dir = sandbox.file(QStringLiteral("out"));
    QDir().mkpath(dir);
    auto text = [&](int32_t type, const QString &name) {
        TextExportJob j;
        j.folder = dir;
        j.fileName = QDir(dir).filePath(name);
        j.type = type;
        j.cdIds = { m.folder };
        j.stylesheetTemplate = QStringLiteral(ZZ_SOURCE_DIR "/data/Zozivo.xsx");
        ExportToText(j, nullProgress());
        return QString::fromUtf8(readBytes(j.fileName));
    };
    const QString csv = text(ExportCsv, QStringLiteral("p.csv"));
    const QString xml = text(ExportXml, QStringLiteral("p.xml"));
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
        { "csv directory", csv, u"D,x\\y,home/ann/docs/x\\y," },
        { "csv file", csv, u"F,deep.txt,home/ann/docs/x\\y/deep.txt," },
        { "csv root file", csv, u"F,back\\slash.txt,home/ann/back\\slash.txt," },
        { "xml directory", xml, u"<FullName>home/ann/docs/x\\y</FullName>" },
        { "xml file", xml, u"<FullName>home/ann/docs/x\\y/deep.txt</FullName>" },
        { "html name", html, u"<B>x\\y  [" },
        { "normal directory", cell(normal, 3, 1), u"home/ann/docs/x\\y" },
        { "normal file", cell(normal, 4, 1), u"home/ann/docs/x\\y/deep.txt" },
        { "one-sheet folder", cell(one, 1, 1), u"/home/ann/docs/x\\y" },
        { "one-sheet root folder", cell(one, 3, 1), u"/home/ann" },
    };
    for (const auto &c : cases)
        EXPECT_TRUE(c.written.contains(QString::fromUtf16(c.shown)))
            << c.where << ": " << QString::fromUtf16(c.shown).toStdString() << "\nin: " << c.written.left(3000).toStdString();
    zz::CatalogPath.clear();
}

} // namespace
