#include "platform/IniFile.h"
#include "platform/basApiFile.h"
#include "platform/basError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace basApiFile;

namespace {
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(PathTexts, Table)
{
    using Fn = QString (*)(const QString &);
    const struct { Fn fn; const char *name; const char *in; const char *out; } cases[] = {
        {getFileExtension, "getFileExtension", "Archive.ZIP", "zip"},
        {getFileExtension, "getFileExtension", "README", ""},
        {getFileExtension, "getFileExtension", "name.", ""},
        {getFileExtension, "getFileExtension", "C:\\a.b\\c", "b\\c"},
        {getFileNameFromFullFileName, "getFileNameFromFullFileName", "C:\\Dir\\File.TXT", "file.txt"},
        {getFileNameFromFullFileName, "getFileNameFromFullFileName", "File.TXT", "File.TXT"},
        {getFileNameFromFullFileName, "getFileNameFromFullFileName", "C:\\Dir\\", ""},
        {getFileNameFromFullFileName, "getFileNameFromFullFileName", "/home/ann/A.cd", "a.cd"},
        {GetDriveName, "GetDriveName", "\\\\srv\\share\\dir\\f", "\\\\srv\\share\\"},
        {GetDriveName, "GetDriveName", "\\\\srv\\share", "\\\\srv\\share\\"},
        {GetDriveName, "GetDriveName", "D:", "D:\\"},
        {GetDriveName, "GetDriveName", "dir\\f", ""},
        {DropDriveLetter, "DropDriveLetter", "C:\\Dir\\Sub\\", "Dir\\Sub"},
        {DropDriveLetter, "DropDriveLetter", "C:\\", "\\"},
        {DropDriveLetter, "DropDriveLetter", "\\\\srv\\share\\x", "x"},
        {RemoveTrailingSlash, "RemoveTrailingSlash", "C:\\Dir\\", "C:\\Dir"},
        {RemoveTrailingSlash, "RemoveTrailingSlash", "C:\\", "C:\\"},
        {RemoveTrailingSlash, "RemoveTrailingSlash", "C:", "C:\\"},
        {RemoveTrailingSlash, "RemoveTrailingSlash", "/home/ann/", "/home/ann"},
        {RemoveTrailingSlash, "RemoveTrailingSlash", "/", "/"},
        {AddTrailingSlash, "AddTrailingSlash", "", "\\"},
        {AddTrailingSlash, "AddTrailingSlash", "C:\\x", "C:\\x\\"},
        {AddTrailingSlash, "AddTrailingSlash", "/home", "/home/"},
        {getFilePath, "getFilePath", "C:\\Dir\\f.txt", "C:\\Dir"},
        {getFilePath, "getFilePath", "f.txt", ""},
        {getFilePath, "getFilePath", "/home/ann/f.txt", "/home/ann"},
        {ConvertAsciiZ, "ConvertAsciiZ", "  label  ", "label"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.fn(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.name << "(" << c.in << ")";
    EXPECT_EQ(ConvertAsciiZ(QStringLiteral(" CD ") + QChar(0) + QStringLiteral("junk")), QStringLiteral("CD"));

    const struct { const char *a; const char *b; const char *merged; } two[] = {
        {"C:\\", "a.cd", "C:\\a.cd"},
        {"C:\\x", "a.cd", "C:\\x\\a.cd"},
        {"", "a.cd", "a.cd"},
        {"/home/ann", "a.cd", "/home/ann/a.cd"},
    };
    for (const auto &c : two)
        EXPECT_EQ(MergePathFile(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), QString::fromUtf8(c.merged)) << c.a;
    EXPECT_EQ(FileChangeExt(QStringLiteral("C:\\a.b\\c"), QStringLiteral("bak")), QStringLiteral("C:\\a.b\\c.bak"));
    EXPECT_EQ(FileChangeExt(QStringLiteral("C:\\d\\e.cd"), QStringLiteral("bak")), QStringLiteral("C:\\d\\e.bak"));
    EXPECT_EQ(FileChangeExt(QStringLiteral("name."), QStringLiteral("bak")), QStringLiteral("name.bak"));
    EXPECT_EQ(FileChangeExt(QStringLiteral("/a.b/c"), QStringLiteral("v11")), QStringLiteral("/a.b/c.v11"));
    EXPECT_EQ(ConvertSize2LongsTo1Double(-1, 0), 4294967295.0);
    EXPECT_EQ(ConvertSize2LongsTo1Double(0, 1), 4294967296.0);
    EXPECT_EQ(MaxValue(3, 7), 7);
}

TEST(FileFunctions, ExistenceRenameKillAndQualify)
{
    zz::test::SandboxDir sandbox;
    const QString dir = sandbox.path();
    const QString file = sandbox.file("a.cd");
    writeFile(file, "x");
    EXPECT_TRUE(isFileExist(file));
    EXPECT_FALSE(isFileExist(dir));
    EXPECT_TRUE(isDirExist(dir));
    EXPECT_TRUE(isDirExist(dir + "/"));
    EXPECT_FALSE(isDirExist(file));
    EXPECT_FALSE(isDirExist(QStringLiteral("Q:\\")));
    EXPECT_FALSE(isDirExist(QString()));
    EXPECT_EQ(getFileAttr(file), 0);
    EXPECT_EQ(getFileAttr(dir) & 16, 16);
    EXPECT_GT(GetFileTime(file), 36526.0); // after 2000
    EXPECT_EQ(GetFileTime(sandbox.file("missing")), 0.0);

    // A refused rename is reported, and never replaces the target.
    const QString other = sandbox.file("b.cd");
    writeFile(other, "keep");
    EXPECT_FALSE(FileRename(file, other));
    EXPECT_EQ(readFile(other), QByteArray("keep"));
    EXPECT_FALSE(FileRename(sandbox.file("missing"), sandbox.file("c.cd")));
    EXPECT_TRUE(FileRename(file, sandbox.file("c.cd")));
    EXPECT_FALSE(isFileExist(file));

    EXPECT_TRUE(KillFile(sandbox.file("c.cd")));
    EXPECT_FALSE(KillFile(sandbox.file("c.cd")));

    // The current folder stays where it was.
    QDir().mkpath(dir + "/sub/inner");
    const QString before = QDir::currentPath();
    EXPECT_EQ(FullyQualifyDirectoryName(QStringLiteral("  ") + dir + QStringLiteral("/sub/./inner/.. ")),
              QFileInfo(dir + "/sub").canonicalFilePath());
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_THROW(FullyQualifyDirectoryName(dir + "/nowhere"), zz::ZError);
    EXPECT_EQ(QDir::currentPath(), before);
}

TEST(FileFunctions, NormalizeDirName)
{
    zz::test::SandboxDir sandbox;
    QDir().mkpath(sandbox.path() + "/Program Files/Sub");
    const QString base = QFileInfo(sandbox.path()).canonicalFilePath();
    EXPECT_EQ(NormalizeDirName(base + "/Program Files/Sub/"), base + "/Program Files/Sub");
    // The text after the last separator is never looked up.
    EXPECT_EQ(NormalizeDirName(base + "/Program Files"), base);
    EXPECT_EQ(NormalizeDirName(base + "/none/"), QString());
    EXPECT_EQ(NormalizeDirName(QString()), QString());
    EXPECT_EQ(NormalizeDirName(QStringLiteral("/")), QStringLiteral("/"));
}

TEST(FileFunctions, EnsureDataFileWritable)
{
    zz::test::SandboxDir sandbox;
    zz::test::ScriptedMsgBox box;
    EXPECT_FALSE(EnsureDataFileWritable(sandbox.file("missing.cd")));
    EXPECT_EQ(CheckDataFileWritable(sandbox.file("missing.cd")).access, DataFileAccess::Missing);
    EXPECT_TRUE(box.asked.empty());

    const QString file = sandbox.file("z.cd");
    writeFile(file, "x");
    EXPECT_TRUE(EnsureDataFileWritable(file));
    EXPECT_TRUE(box.asked.empty());
    // No write bit at all: asked about, for the superuser too.
    ::chmod(QFile::encodeName(file).constData(), 0444);
    box.answer(zz::ResultNo);
    const DataFileCheck kept = CheckDataFileWritable(file);
    EXPECT_EQ(kept.access, DataFileAccess::ReadOnly); // viewed, not refused
    EXPECT_TRUE(kept.reason.isEmpty());
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt, QStringLiteral("Your data file is read-only,\r\ndo you want to make it read-write?"));
    EXPECT_EQ(box.asked[0].style, zz::YesNo);
    box.answer(zz::ResultNo);
    EXPECT_FALSE(EnsureDataFileWritable(file));
    box.answer(zz::ResultYes);
    EXPECT_TRUE(EnsureDataFileWritable(file));
    struct stat st {};
    ::stat(QFile::encodeName(file).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Run by CI as an ordinary user (scripts/unprivileged): root may change any file.
TEST(FileFunctions, AFileThatCannotBeMadeWritableSaysWhy)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may change any file";
    // A file of another user: asked about, and the change is refused.
    const QString other = QStringLiteral("/etc/passwd");
    zz::test::ScriptedMsgBox box;
    box.answer(zz::ResultYes);
    const DataFileCheck check = CheckDataFileWritable(other);
    EXPECT_EQ(check.access, DataFileAccess::ReadOnly);
    EXPECT_EQ(check.reason, QString::fromLocal8Bit(std::strerror(EPERM)));
    box.answer(zz::ResultYes);
    box.asked.clear();
    EXPECT_FALSE(EnsureDataFileWritable(other));
    ASSERT_EQ(box.asked.size(), 2u);
    EXPECT_EQ(box.asked[1].prompt, NotWritableText(other, check));
    EXPECT_TRUE(box.asked[1].prompt.contains(check.reason));
}

TEST(IniFile, RoundTripKeepsEverythingElse)
{
    zz::test::SandboxDir sandbox;
    const QString path = sandbox.file("Zozivo.ini");
    writeFile(path, "; shipped switches\r\n[Switches]\r\nBackground = False  \r\nLong=\"quoted\"\r\n\r\n"
                    "[Icons]\r\ni_0007=1\r\n");
    EXPECT_EQ(zz::IniFile::read(path, "switches", "BACKGROUND"), QStringLiteral("False"));
    EXPECT_EQ(zz::IniFile::read(path, "Switches", "Long"), QStringLiteral("quoted"));
    EXPECT_EQ(zz::IniFile::read(path, "Switches", "Missing", "dflt"), QStringLiteral("dflt"));

    const QString longValue(300, QLatin1Char('v'));
    ASSERT_TRUE(zz::IniFile::write(path, "Switches", "Long", longValue));
    ASSERT_TRUE(zz::IniFile::write(path, "Switches", "New", "1"));
    ASSERT_TRUE(zz::IniFile::write(path, "Fresh", "k", "v"));
    EXPECT_EQ(zz::IniFile::read(path, "Switches", "Long"), longValue);
    EXPECT_EQ(QString::fromUtf8(readFile(path)),
              QStringLiteral("; shipped switches\r\n[Switches]\r\nBackground = False  \r\nLong=") + longValue
                  + QStringLiteral("\r\nNew=1\r\n\r\n[Icons]\r\ni_0007=1\r\n\r\n[Fresh]\r\nk=v\r\n"));

    zz::IniFile ini(path);
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.sections(), QStringList({"Switches", "Icons", "Fresh"}));
    EXPECT_EQ(ini.keys("Switches"), QStringList({"Background", "Long", "New"}));

    // A file with LF line ends keeps them.
    const QString lf = sandbox.file("lf.ini");
    writeFile(lf, "[A]\nx=1\n");
    ASSERT_TRUE(zz::IniFile::write(lf, "A", "y", "2"));
    EXPECT_EQ(readFile(lf), QByteArray("[A]\nx=1\ny=2\n"));
}

TEST(IniFile, IniFunctions)
{
    zz::test::SandboxDir sandbox;
    const QString path = sandbox.file("Zozivo.ini");
    basIniFiles::WriteIniString("Switches", "BackgroundList", "true  ", path);
    EXPECT_EQ(basIniFiles::GetIniString("Switches", "BackgroundList", path, "False"), QStringLiteral("true"));
    EXPECT_EQ(basIniFiles::GetIniString("Switches", "Missing", path, "True  "), QStringLiteral("True"));
    const QString longValue = QString(200, QLatin1Char('x'));
    basIniFiles::WriteIniString("S", "k", longValue, path);
    EXPECT_EQ(basIniFiles::GetIniString("S", "k", path, QString()), longValue); // no 127-character cut

    // A write that cannot happen is logged (log only) and returns normally.
    basIniFiles::WriteIniString("S", "k", "v", sandbox.file("no/such/folder/x.ini"));
    EXPECT_TRUE(QFile(zz::errorLogPath()).exists());
}
