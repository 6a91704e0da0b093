// The medium's icon from autorun.inf: which line counts, the copy or the
// extraction into the icons folder, and paths that must stay on the medium.

#include "ScanFixtures.h"
#include "support/TestSupport.h"

#include "scan/AutorunIcon.h"
#include "scan/ScanServices.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>

#include <gtest/gtest.h>
#include <sys/stat.h>

using scanfix::makeDir;
using scanfix::writeFile;

namespace
{

// A 16×16 icon of one colour, encoded as ICO in memory; different colours keep the medium's icon
// files apart.
QByteArray icoBytes(QRgb colour)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "ICO");
    return bytes;
}

// Serves as the icon library while it is alive: the constructor installs it and the destructor
// clears it, so it must outlive every PrepareIcon call it should see. added records the keys
// registered, and extracted records the name,index pairs asked for.
class FakeIcons : public zz::scan::IScanIconLibrary
{
public:
    explicit FakeIcons(QString folder)
        : m_folder(std::move(folder))
    {
        zz::scan::setIconLibrary(this);
    }
    ~FakeIcons() override { zz::scan::setIconLibrary(nullptr); }
    QString iconsFolder() const override { return m_folder; }
    // Answers from added, so a key is known only after addIcon.
    bool IconKeyExists(const QString &key) const override { return added.contains(key); }
    void addIcon(const QString &key, const QImage &) override { added << key; }
    // Only setup.exe yields an image; any other file gets a null QImage, which is how other.exe
    // ends with no icon. large is not used.
    QImage IconFromFile(const QString &path, int index, bool large) override
    {
        extracted << QString("%1,%2").arg(QFileInfo(path).fileName()).arg(index);
        QImage img(32, 32, QImage::Format_ARGB32);
        img.fill(Qt::red);
        return path.endsWith("setup.exe") ? img : QImage();
    }
    QStringList added, extracted;

private:
    QString m_folder;
};

} // namespace

TEST(ScanAutorun, IconLinesAndResults)
{
    struct Case {
        const char *name;
        QByteArray inf;
        QString key;
    };
    // An empty key means no icon. In the later-line case, an indented Icon= line in a different
    // case names an existing file after a line naming a missing one. The leaving and absolute
    // cases point at outside.ico, which exists, so only the path rule can refuse them.
    const Case cases[] = {
        { "none", {}, "" },
        { "no icon line", "[autorun]\nopen=setup.exe\n", "" },
        { "missing file", "[autorun]\nicon=gone.ico\n", "" },
        { "spaces", "[autorun]\nICON = My Disc.ico\n", "f_My_Disc.ico" },
        { "later line", "icon=gone.ico\n  Icon=disc.ico\n", "f_disc.ico" },
        { "exe index", "icon=setup.exe,1\n", "f_setup.ico" },
        { "folder", "icon=Sub\\Deep.ICO\n", "f_deep.ico" },
        { "exe without icon", "icon=other.exe\n", "" },
        { "leaves the medium", "icon=..\\outside.ico\n", "" },
        { "absolute", "icon=/etc/outside.ico\nicon=C:\\outside.ico\n", "" },
        // An index is an int: one beyond its range is refused, not wrapped.
        { "largest index", "icon=setup.exe,2147483647\n", "f_setup.ico" },
        { "smallest index", "icon=setup.exe,-2147483648\n", "f_setup.ico" },
        { "index beyond int", "icon=setup.exe,4294967295\n", "" },
        { "index below int", "icon=setup.exe,-2147483649\n", "" },
        { "exponent index", "icon=setup.exe,1e10\n", "" },
        { "nan index", "icon=setup.exe,nan\n", "" },
        { "inf index", "icon=setup.exe,-inf\n", "" },
    };
    for (const Case &c : cases) {
        // Each case gets a fresh sandbox and icon library, so added holds only that case's keys.
        zz::test::SandboxDir box;
        FakeIcons icons(box.file("icons"));
        const QString medium = box.file("cd");
        makeDir(medium + "/Sub");
        writeFile(medium + "/My Disc.ico", icoBytes(qRgb(1, 2, 3)));
        writeFile(medium + "/disc.ico", icoBytes(qRgb(4, 5, 6)));
        writeFile(medium + "/Sub/Deep.ICO", icoBytes(qRgb(7, 8, 9)));
        writeFile(medium + "/setup.exe", "MZ");
        writeFile(medium + "/other.exe", "MZ");
        writeFile(box.file("outside.ico"), icoBytes(qRgb(0, 0, 0)));
        if (!c.inf.isEmpty())
            writeFile(medium + "/autorun.inf", c.inf);
        // The medium path has a trailing slash here and none in ExtractionIndexCaseAndFifo.
        EXPECT_EQ(zz::scan::PrepareIcon(medium + "/"), c.key) << c.name;
        // The icons folder is made even when no icon is found.
        EXPECT_TRUE(QDir(box.file("icons")).exists()) << c.name;
        if (!c.key.isEmpty()) {
            // mid(2) drops the f_ prefix, so f_disc.ico is stored as disc.ico.
            EXPECT_TRUE(QFile::exists(box.file("icons/") + c.key.mid(2))) << c.name;
            EXPECT_EQ(icons.added, QStringList { c.key }) << c.name;
        }
        // Nothing outside the icons folder is written (the error log aside).
        QStringList written = QDir(box.path()).entryList(QDir::Files);
        written.removeAll("Zozivo.err");
        EXPECT_EQ(written, QStringList { "outside.ico" }) << c.name;
    }
}

TEST(ScanAutorun, ExtractionIndexCaseAndFifo)
{
    zz::test::SandboxDir box;
    FakeIcons icons(box.file("icons"));
    const QString medium = box.file("cd");
    makeDir(medium);
    writeFile(medium + "/setup.exe", "MZ");
    // The file name is upper case and a blank follows the comma; the file is still found and index
    // 2 reaches the extractor.
    writeFile(medium + "/AUTORUN.INF", "icon=setup.exe, 2\n");
    EXPECT_EQ(zz::scan::PrepareIcon(medium), "f_setup.ico");
    EXPECT_EQ(icons.extracted, QStringList { "setup.exe,2" });
    // Registered once: a second medium with the same name overwrites the file only.
    EXPECT_EQ(zz::scan::PrepareIcon(medium), "f_setup.ico");
    EXPECT_EQ(icons.added, QStringList { "f_setup.ico" });

    const QString fifoMedium = box.file("fifo");
    makeDir(fifoMedium);
    // autorun.inf as a FIFO with no writer: PrepareIcon must give no icon rather than block while
    // opening it.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifoMedium + "/autorun.inf").constData(), 0600), 0);
    EXPECT_EQ(zz::scan::PrepareIcon(fifoMedium), "");
}
