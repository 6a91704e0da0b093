/*
 * Builds the export tests' catalogue media record by record and provides the helpers that check
 * what the exporters write. Each medium is a CdTransfer plus a list of Dir entries, which appendCd
 * stores as a medium record, directory records, their file records and sizes, and then commits.
 * Every build function uses its own classData and returns medium ids. The remaining helpers read
 * results back or constrain the environment: a CSV parser fed by a headless LibreOffice
 * conversion, golden-file comparison, a file-size rlimit, a tmpfs mount, a recursive folder reader
 * and a process runner with timeouts.
 */
#include "ExportFixture.h"

#include "platform/OleTypes.h"
#include "store/ExtraParts.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

namespace zz::test
{

// Reads the parts as a local date and time and converts them with toOleDate; the header defaults
// the time to midnight.
double oleAt(int y, int mo, int d, int h, int mi, int s)
{
    return toOleDate(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

namespace
{

    // One directory to append, with the fields of its record, the files directly in it, and the
    // subdirectory and below-file counts handed to updateDirSize. Size and counts are stored as
    // given, not computed from the files.
    struct Dir {
        QString name, path, notes, extra;
        double size = 0;
        int32_t attr = 16;
        std::vector<FileTransfer> files;
        int32_t dirs = 0, filesBelow = 0;
    };

    // Every file made here gets attribute 32 and the same date, so only name, size, notes and
    // extra differ; addOddNames overwrites Date afterwards where it needs its own.
    FileTransfer file(const QString &name, double size, const QString &notes = {}, const QString &extra = {})
    {
        FileTransfer f;
        f.Name = name;
        f.Size = size;
        f.Notes = notes;
        f.Extra = extra;
        f.Attr = 32;
        f.Date = oleAt(2024, 3, 9, 14, 5, 6);
        return f;
    }

    // Appends the medium, then each entry in list order: its directory record, its files between
    // GetFileAppendStart and GetFileAppendFinish with CdId and DirId set, and its sizes. The
    // medium is committed once at the end and its id returned. List order is the stored chain
    // order, which may differ from name order.
    int32_t appendCd(classData &d, CdTransfer t, std::vector<Dir> dirs)
    {
        const int32_t cd = basClasses::recCdAppend(d, t);
        for (Dir &x : dirs) {
            DirTransfer dt;
            dt.CdId = cd;
            dt.Name = x.name;
            dt.Path = x.path;
            dt.Notes = x.notes;
            dt.Extra = x.extra;
            dt.Attr = x.attr;
            dt.Date = oleAt(2023, 12, 31);
            dt.Size = x.size;
            d.GetCdGoto(cd);
            const int32_t dirId = basClasses::recDirAppend(d, dt);
            d.GetCdGoto(cd).GetDirGoto(dirId).GetFileAppendStart();
            for (FileTransfer f : x.files) {
                f.CdId = cd;
                f.DirId = dirId;
                basClasses::recFileAppend(d, f);
            }
            classDir &dir = d.GetCdGoto(cd).GetDirGoto(0);
            if (dir.GetDirId() != dirId)
                d.GetCdGoto(cd).GetDirGoto(dirId);
            dir.GetFileAppendFinish();
            // The file count passed is the number of files directly in this entry; the other two
            // counts come from the entry as given.
            d.GetCdGoto(cd).GetDirGoto(dirId).updateDirSize(
                x.size, x.dirs, x.filesBelow, int32_t(x.files.size()));
        }
        d.GetCdGoto(cd);
        // An empty list, as for "No folders", still appends and commits the medium, leaving it
        // with no directory record.
        d.GetCdCommit(cd);
        return cd;
    }

} // namespace

ExportCatalogue buildExportCatalogue(const SandboxDir &sandbox)
{
    ExportCatalogue c;
    classData d;
    CategoryTransfer cat;
    cat.Name = QStringLiteral("Music & Data");
    c.category = basClasses::recCatAppend(d, cat);
    {
        CdTransfer t;
        t.Name = QStringLiteral("Data, Disc & <Co>");
        t.Notes = QStringLiteral("Backup of <b>x</b>&\r\nsecond line");
        t.MediaType = 5;
        t.TypeExt = 5;
        t.TotalSize = 123456789;
        t.FreeSpace = 1000;
        t.NumOfFiles = 7;
        t.NumOfSubdirs = 9;
        t.LastScanned = oleAt(2024, 5, 1, 10, 20, 30);
        t.Category = c.category;
        basCommon::PutExtraPart(t.Extra, 13, QStringLiteral("shelf 3"));
        basCommon::PutExtraPart(t.Extra, 16, QStringLiteral("box \"A\""));
        QString deepPath = QStringLiteral("\\a\\");
        std::vector<Dir> dirs;
        dirs.push_back({ QString(), QStringLiteral("\\"), {}, {}, 5000, 16,
            { file(QStringLiteral("root.txt"), 12) }, 9, 7 });
        Dir a { QStringLiteral("a"), QStringLiteral("\\"), QStringLiteral("note <b>x</b>&"), {}, 4000, 16, {},
            8, 5 };
        a.files = { file(QStringLiteral("x,y.txt"), 1500, QStringLiteral("line1\r\nline2")),
            file(QStringLiteral("caf\u00e9 \u20ac.doc"), 2048, {}, QStringLiteral("T2|`|two")) };
        basCommon::PutExtraPart(a.extra, 14, QStringLiteral("ex & 2"));
        dirs.push_back(a);
        // Chain order differs from name order below "a": Zeta, b, alpha.
        dirs.push_back({ QStringLiteral("Zeta"), deepPath, {}, {}, 0, 16, {}, 0, 0 });
        dirs.push_back({ QStringLiteral("b"), deepPath, {}, {}, 1000, 16, {}, 5, 1 });
        QString p = deepPath + QStringLiteral("b\\");
        // Each of c to g is stored inside the one before it: c at \a\b\, d at \a\b\c\, up to g at
        // \a\b\c\d\e\f\, which alone holds a file, deep.bin.
        for (const char *n : { "c", "d", "e", "f", "g" }) {
            Dir x { QString::fromLatin1(n), p, {}, {}, 100, 16, {}, 0, 0 };
            if (QLatin1String(n) == QLatin1String("g"))
                x.files = { file(QStringLiteral("deep.bin"), 100) };
            dirs.push_back(x);
            p += QString::fromLatin1(n) + QLatin1Char('\\');
        }
        dirs.push_back({ QStringLiteral("alpha"), deepPath, {}, {}, 0, 16, {}, 0, 0 });
        dirs.push_back({ QStringLiteral("neg size"), QStringLiteral("\\"), {}, {}, -42, 16,
            { file(QStringLiteral("n.txt"), 0) }, 0, 1 });
        c.dataCd = appendCd(d, t, dirs);
    }
    {
        CdTransfer t;
        t.Name = QStringLiteral("Best \u20ac Hits");
        t.MediaType = 5;
        t.TypeExt = 105;
        t.TotalSize = 2000;
        t.NumOfFiles = 2;
        t.LastScanned = oleAt(2024, 1, 2);
        basCommon::PutExtraPart(t.Extra, 5, QStringLiteral("40:00"));
        basCommon::PutExtraPart(t.Extra, 3, QStringLiteral("The Band"));
        std::vector<Dir> dirs;
        Dir root { QString(), QStringLiteral("\\"), {}, {}, 2000, 16, {}, 0, 2 };
        FileTransfer t1 = file(QStringLiteral("Track 01"), 1000, QStringLiteral("opener"));
        basCommon::PutExtraPart(t1.Extra, 1, QStringLiteral("1"));
        basCommon::PutExtraPart(t1.Extra, 2, QStringLiteral("3:45"));
        FileTransfer t2 = file(QStringLiteral("Track <02>"), 1000);
        basCommon::PutExtraPart(t2.Extra, 1, QStringLiteral("2"));
        basCommon::PutExtraPart(t2.Extra, 2, QStringLiteral("4:10"));
        root.files = { t1, t2 };
        dirs.push_back(root);
        c.audioCd = appendCd(d, t, dirs);
    }
    {
        CdTransfer t;
        t.Name = QStringLiteral("Home folder");
        t.MediaType = 3;
        t.TypeExt = 3;
        t.BasePath = QStringLiteral("/home/ann");
        t.TotalSize = 300;
        t.NumOfFiles = 2;
        t.NumOfSubdirs = 1;
        t.LastScanned = oleAt(2024, 2, 3, 4, 5, 6);
        std::vector<Dir> dirs;
        dirs.push_back({ QString(), QStringLiteral("\\"), {}, {}, 300, 16,
            { file(QStringLiteral("top.txt"), 100) }, 1, 2 });
        dirs.push_back({ QStringLiteral("docs"), QStringLiteral("\\"), QStringLiteral("my docs"), {}, 200, 16,
            { file(QStringLiteral("a.txt"), 200) }, 0, 1 });
        c.folder = appendCd(d, t, dirs);
    }
    return c;
}

ScannedMedia addScannedMedia()
{
    ScannedMedia m;
    classData d;
    {
        CdTransfer t;
        t.Name = QStringLiteral("No folders");
        t.MediaType = 3;
        t.TypeExt = 3;
        t.BasePath = QStringLiteral("/media/empty");
        t.LastScanned = oleAt(2024, 4, 4);
        m.bare = appendCd(d, t, {});
    }
    {
        CdTransfer t;
        t.Name = QStringLiteral("ann");
        t.MediaType = 3;
        t.TypeExt = 3;
        t.BasePath = QStringLiteral("/home/ann");
        t.TotalSize = 600;
        t.NumOfFiles = 4;
        t.NumOfSubdirs = 2;
        t.LastScanned = oleAt(2024, 4, 5, 6, 7, 8);
        // U+FF3C is how a backslash inside a name is stored, keeping it apart from the backslashes
        // that separate path parts.
        const QChar fw(0xFF3C);
        std::vector<Dir> dirs;
        dirs.push_back({ QStringLiteral("ann"), QStringLiteral("\\home\\"), {}, {}, 600, 16,
            { file(QStringLiteral("top.txt"), 100), file(QStringLiteral("back") + fw + QStringLiteral("slash.txt"), 50) },
            2, 4 });
        dirs.push_back({ QStringLiteral("docs"), QStringLiteral("\\home\\ann\\"), {}, {}, 300, 16,
            { file(QStringLiteral("a.txt"), 200) }, 1, 2 });
        dirs.push_back({ QStringLiteral("x") + fw + QStringLiteral("y"), QStringLiteral("\\home\\ann\\docs\\"), {},
            {}, 100, 16, { file(QStringLiteral("deep.txt"), 100) }, 0, 1 });
        m.folder = appendCd(d, t, dirs);
    }
    return m;
}

int32_t addOddNames()
{
    classData d;
    CdTransfer t;
    t.Name = QStringLiteral("odd names");
    t.MediaType = 3;
    t.TypeExt = 3;
    t.BasePath = QStringLiteral("/home/ann");
    t.TotalSize = 30;
    t.NumOfFiles = 3;
    t.NumOfSubdirs = 1;
    t.LastScanned = oleAt(2024, 4, 6);
    FileTransfer dated = file(QStringLiteral("two\nlines.txt"), 10);
    dated.Date = oleAt(1996, 12, 16, 2, 58, 50);
    std::vector<Dir> dirs;
    dirs.push_back({ QStringLiteral("ann"), QStringLiteral("\\home\\"), {}, {}, 30, 16,
        { dated, file(QStringLiteral("say \"hi\"") + QChar(0xFF3C) + QStringLiteral("x.txt"), 10) }, 1, 3 });
    dirs.push_back({ QStringLiteral("line\nbreak"), QStringLiteral("\\home\\ann\\"), {}, {}, 10, 16,
        { file(QStringLiteral("in.txt"), 10) }, 0, 1 });
    return appendCd(d, t, dirs);
}

const QStringList &lookalikeNames()
{
    static const QStringList names {
        QStringLiteral("_x0041_.txt"),
        QStringLiteral("_x005F_x0041_"),
        QStringLiteral("_x000D_"),
        QStringLiteral("_x00e9_ and _X0041_ and _x12_"),
        QStringLiteral("cr\r\nlf.txt"),
        QStringLiteral("lone\rcr.txt"),
        QStringLiteral("back\\slash.txt"),
        QStringLiteral("bell\u0001.txt"),
        QStringLiteral("bell.txt"),
        QStringLiteral("esc\u001B[1m.txt"),
        QStringLiteral("tab\there.txt"),
    };
    return names;
}

int32_t addLookalikeNames()
{
    classData d;
    CdTransfer t;
    t.Name = QStringLiteral("lookalikes");
    t.MediaType = 3;
    t.TypeExt = 3;
    t.BasePath = QStringLiteral("/home/ann");
    // Both the medium's file count and the root's below count come from the list's size, so they
    // stay in step with it.
    t.NumOfFiles = int32_t(lookalikeNames().size());
    t.LastScanned = oleAt(2024, 4, 7);
    Dir root { QStringLiteral("ann"), QStringLiteral("\\home\\"), {}, {}, 0, 16, {}, 0,
        int32_t(lookalikeNames().size()) };
    for (const QString &name : lookalikeNames())
        root.files.push_back(file(name, 1));
    return appendCd(d, t, { root });
}

const QStringList &notXmlNames()
{
    static const QStringList names = [] {
        QStringList n;
        // One name per control character, tagged with its code in two lowercase hex digits: 0x0A
        // gives "c0a ", then the LF, then ".txt". That makes 32 names, and the three after the
        // loop bring it to 35.
        for (char16_t c = 0; c < 0x20; ++c)
            n << QStringLiteral("c%1 ").arg(int(c), 2, 16, QLatin1Char('0')) + QChar(c) + QStringLiteral(".txt");
        n << QStringLiteral("fffe \uFFFE.txt") << QStringLiteral("ffff \uFFFF.txt")
          << QStringLiteral("pair \U0001F600.txt");
        return n;
    }();
    return names;
}

int32_t addNotXmlNames()
{
    classData d;
    CdTransfer t;
    t.Name = QStringLiteral("odd\uFFFEnames");
    t.MediaType = 3;
    t.TypeExt = 3;
    t.BasePath = QStringLiteral("/home/ann");
    t.NumOfFiles = int32_t(notXmlNames().size());
    t.LastScanned = oleAt(2024, 4, 8);
    Dir root { QStringLiteral("ann\uFFFF"), QStringLiteral("\\home\\"), {}, {}, 0, 16, {}, 0,
        int32_t(notXmlNames().size()) };
    for (const QString &name : notXmlNames())
        root.files.push_back(file(name, 1));
    return appendCd(d, t, { root });
}

// A double quote starts or ends quoting anywhere in a field, and two quotes inside quoting give
// one quote. Commas and line breaks count only outside quoting, where LF, CR or CR LF each end a
// row. For example "a,""b""",c yields the fields a,"b" and c.
std::vector<QStringList> parseCsv(const QString &text)
{
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            row << field;
            rows.push_back(row);
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    // The last row is kept only if it holds something, so a final line break adds no empty row and
    // empty text gives no rows.
    if (!field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows.push_back(row);
    }
    return rows;
}

// Returns nothing and leaves log untouched when LibreOffice is missing. Otherwise log must point
// to a string: it is set after the single run that converts all books into a fresh folder. On
// success, each CSV there is parsed in name order and keyed by its file name.
std::map<QString, std::vector<QStringList>> readBackSheets(
    const SandboxDir &sandbox, const QStringList &books, QString *log)
{
    std::map<QString, std::vector<QStringList>> out;
    if (officeProgram().isEmpty())
        return out;
    const QString outDir = sandbox.file(QStringLiteral("readback"));
    // The folder is emptied first so that sheets from an earlier run cannot be taken for this
    // run's.
    QDir(outDir).removeRecursively();
    QDir().mkpath(outDir);
    QByteArray bytes;
    // All sheets, UTF-8, each to its own file named after the sheet.
    QStringList args { QStringLiteral("--convert-to"),
        QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
        QStringLiteral("--outdir"), outDir };
    args << books;
    const int rc = runOffice(sandbox, args, &bytes);
    *log = QString::fromUtf8(bytes);
    if (rc != 0)
        return out;
    for (const QString &c : QDir(outDir).entryList({ QStringLiteral("*.csv") }, QDir::Files, QDir::Name))
        out[c] = parseCsv(QString::fromUtf8(readBytes(QDir(outDir).filePath(c))));
    return out;
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The golden lives in the source tree, so update mode rewrites it there and returns without
// comparing.
void expectGolden(const QByteArray &actual, const QString &goldenName)
{
    const QString path = QStringLiteral(ZZ_SOURCE_DIR "/tests/export/golden/") + goldenName;
    if (qEnvironmentVariableIsSet("ZZ_UPDATE_GOLDEN")) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(actual);
        return;
    }
    const QByteArray expected = readBytes(path);
    // An empty golden counts as missing, so a golden that should be empty fails outside update
    // mode.
    ASSERT_FALSE(expected.isEmpty()) << "missing golden " << path.toStdString();
    // The text comparison gives a readable diff; the byte comparison then catches what UTF-8
    // decoding hides, such as different invalid sequences that decode alike.
    EXPECT_EQ(QString::fromUtf8(actual).toStdString(), QString::fromUtf8(expected).toStdString())
        << goldenName.toStdString();
    EXPECT_EQ(actual, expected) << "bytes differ from " << goldenName.toStdString();
}

// Saves both the soft and the hard limit for the destructor, then lowers only the soft one, so a
// write past it fails with EFBIG.
FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    m_old[0] = qint64(old.rlim_cur);
    m_old[1] = qint64(old.rlim_max);
    // Without this the signal would end the test instead of failing the write.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit now = old;
    now.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &now);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit old {};
    old.rlim_cur = rlim_t(m_old[0]);
    old.rlim_max = rlim_t(m_old[1]);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, m_oldHandler);
}

// Creates the folder if needed and mounts a tmpfs of the given byte size on it; a failed mount is
// reported by ok(), not thrown.
SmallDisk::SmallDisk(const QString &folder, qint64 bytes, bool readOnly)
    : m_folder(folder)
{
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes);
    m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs",
                    readOnly ? MS_RDONLY : 0UL, options.constData())
        == 0;
}

SmallDisk::~SmallDisk()
{
    // A lazy detach lets the unmount go through even while files on the disk are open; the folder
    // itself stays.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

// Recurses through subfolders, hidden and system files included, keyed by the path relative to
// folder, such as "sub/a.txt"; directories get no entry of their own.
std::map<QString, QByteArray> folderBytes(const QString &folder)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(folder).relativeFilePath(path)] = readBytes(path);
    }
    return out;
}

bool haveTool(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// Tries soffice before libreoffice and returns the bare name found on the PATH.
QString officeProgram()
{
    for (const QString &name : { QStringLiteral("soffice"), QStringLiteral("libreoffice") })
        if (haveTool(name))
            return name;
    return {};
}

int runOffice(const SandboxDir &sandbox, const QStringList &args, QByteArray *log)
{
    // A share's limit leaves no room for a start that may take minutes.
    if (qEnvironmentVariableIsSet("ZZ_SHARE")) {
        ADD_FAILURE() << "LibreOffice runs in a share of the tests: give this test a ctest entry of its own";
        return -1;
    }
    // A profile folder inside the sandbox keeps each run away from the user's own LibreOffice
    // profile.
    const QStringList all = QStringList { QStringLiteral("-env:UserInstallation=file://")
                                    + sandbox.file(QStringLiteral("lo-profile")),
                                QStringLiteral("--headless") }
        + args;
    // Only stops a conversion that hangs: the entries give 30 minutes.
    return runTool(officeProgram(), all, log, 25 * 60 * 1000);
}

// Runs without a shell, with standard output and error merged, and allows 10 seconds to start. On
// a timeout the process is killed and waited for, and output is left unset; a crash also gives -1.
int runTool(const QString &program, const QStringList &args, QByteArray *output, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return -1;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace zz::test
