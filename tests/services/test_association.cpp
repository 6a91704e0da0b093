// Desktop registration files: content, quoting, writing only on change, and
// the folder command coming and going.
#include "services/Association.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns an empty string when the file cannot be opened, so a missing file makes the contains
// checks fail instead of throwing.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Points basAssociation at a fresh temporary directory and replaces the refresher with a recorder.
// No real desktop database is touched, and each refresh call lands in refreshed as "tool arg arg",
// so tests can count refreshes to tell which files were rewritten.
class Association : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before any call under test, so every path the tests later ask for resolves inside
        // the temporary directory.
        basAssociation::setBaseDir(m_dir.path());
        basAssociation::setRefresher([this](const QString &tool, const QStringList &args) {
            refreshed << tool + QLatin1Char(' ') + args.join(QLatin1Char(' '));
        });
    }
    void TearDown() override
    {
        // Both are reset after each test, so a later test or suite neither writes into this test's
        // directory nor reports to its recorder.
        basAssociation::setBaseDir({});
        basAssociation::setRefresher({});
    }
    QTemporaryDir m_dir;
    QStringList refreshed;
};

// The space in the path is what forces the Exec line to quote the program.
const QString kProgram = QStringLiteral("/opt/My Tools/Zozivo");

} // namespace

// One call writes a mime package and a desktop entry. The next test shows that one changed file
// gives one refresh, so two refreshes here mean both files were written.
TEST_F(Association, FileAssociationFiles)
{
    basAssociation::CreateAssociation(kProgram, QStringLiteral(".cd"), QStringLiteral("Zozivo.cd"),
                                      QStringLiteral("Zozivo Data File"));
    EXPECT_EQ(basAssociation::MimeTypeName(QStringLiteral("Zozivo.cd")), QStringLiteral("application/x-zozivo-cd"));
    const QString xml = readAll(basAssociation::MimePackagePath(QStringLiteral("Zozivo.cd")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<mime-type type=\"application/x-zozivo-cd\">")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<glob pattern=\"*.cd\"/>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<comment>Zozivo Data File</comment>")));

    const QString entry = readAll(basAssociation::DesktopEntryPath(QStringLiteral("Zozivo.cd")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/My Tools/Zozivo\" %f\n"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=application/x-zozivo-cd;\n")));
    // A file-type entry must not claim folders; that is left to the folder command.
    EXPECT_FALSE(entry.contains(QStringLiteral("inode/directory")));
    EXPECT_EQ(refreshed.size(), 2);

    // The icon the entries name is installed under that name.
    const QString iconKey = entry.section(QStringLiteral("\nIcon="), 1).section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(iconKey.isEmpty());
    // The icon goes under hicolor/scalable/apps as an svg whose base name is the entry's Icon key,
    // so the entry's icon resolves.
    const QString icon = basAssociation::IconPath(kProgram);
    EXPECT_TRUE(icon.endsWith(QStringLiteral("/icons/hicolor/scalable/apps/") + iconKey + QStringLiteral(".svg")));
    EXPECT_TRUE(readAll(icon).contains(QStringLiteral("<svg"))) << icon.toStdString();
}

// Each file is compared with what would be written and rewritten only when it is missing or its
// content differs; each rewrite costs one refresh.
TEST_F(Association, WritesOnlyWhatIsMissingOrChanged)
{
    const auto create = [](const QString &program) {
        basAssociation::CreateAssociation(program, QStringLiteral(".cd"), QStringLiteral("Zozivo.cd"),
                                          QStringLiteral("Zozivo Data File"));
    };
    create(kProgram);
    create(kProgram);
    EXPECT_EQ(refreshed.size(), 2); // the second start changed nothing

    create(QStringLiteral("/usr/bin/zozivo")); // the program moved
    EXPECT_EQ(refreshed.size(), 3);            // the mime type is unchanged, the entry not
    EXPECT_TRUE(readAll(basAssociation::DesktopEntryPath(QStringLiteral("Zozivo.cd")))
                    .contains(QStringLiteral("Exec=\"/usr/bin/zozivo\" %f")));

    // With the mime package deleted it counts as missing, so the next call writes it again even
    // though its content is the same, and the count goes from 3 to 4.
    QFile::remove(basAssociation::MimePackagePath(QStringLiteral("Zozivo.cd")));
    create(QStringLiteral("/usr/bin/zozivo"));
    EXPECT_TRUE(QFile::exists(basAssociation::MimePackagePath(QStringLiteral("Zozivo.cd"))));
    EXPECT_EQ(refreshed.size(), 4);
}

// Quoting wraps the path in double quotes, puts a backslash before $, backtick, double quote and
// backslash, and doubles %. For example "/100%/z" becomes "/100%%/z" in quotes, so the % is not
// read as a field code.
TEST_F(Association, ExecArgumentsAreQuoted)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/usr/bin/zozivo"), QStringLiteral("\"/usr/bin/zozivo\"")},
        {QStringLiteral("/a b/$HOME/`x`"), QStringLiteral("\"/a b/\\$HOME/\\`x\\`\"")},
        {QStringLiteral("/q\"uote\\d"), QStringLiteral("\"/q\\\"uote\\\\d\"")},
        {QStringLiteral("/100%/z"), QStringLiteral("\"/100%%/z\"")},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(basAssociation::QuoteExecArg(in), out) << in.toStdString();

    // In the file, backslashes are escaped once more as a string value.
    basAssociation::AddZozivoToStartMenu(QStringLiteral("/odd\\dir/Zozivo"));
    // /odd\dir is quoted to /odd\\dir, and each of those backslashes is doubled again in the file.
    // That gives four backslashes in the line and eight in this C++ literal.
    EXPECT_TRUE(readAll(basAssociation::FolderCommandPath()).contains(QStringLiteral("Exec=\"/odd\\\\\\\\dir/Zozivo\" /Scan %f\n")));
}

TEST_F(Association, FolderCommandComesAndGoes)
{
    basAssociation::RemoveZozivoFromStartMenu(); // nothing there: nothing happens
    EXPECT_FALSE(QFile::exists(basAssociation::FolderCommandPath()));

    basAssociation::AddZozivoToStartMenu(kProgram);
    // Adding twice must leave one file with the same content.
    basAssociation::AddZozivoToStartMenu(kProgram);
    const QString menu = readAll(basAssociation::FolderCommandPath());
    EXPECT_TRUE(menu.contains(QStringLiteral("\nName=&Catalog with Zozivo\n")));
    EXPECT_TRUE(menu.contains(QStringLiteral("\nExec=\"/opt/My Tools/Zozivo\" /Scan %f\n")));
    EXPECT_TRUE(menu.contains(QStringLiteral("\nMimeType=inode/directory;\n")));
    // The folder command file is also marked executable for its owner.
    EXPECT_TRUE(QFile::permissions(basAssociation::FolderCommandPath()) & QFileDevice::ExeOwner);

    // Nothing under the application entries claims folders.
    QDirIterator it(m_dir.path(), QDir::Files, QDirIterator::Subdirectories);
    // Scans every file under the base directory, and checks only those whose path has an
    // applications folder.
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("/applications/"))) {
            EXPECT_FALSE(readAll(path).contains(QStringLiteral("inode/directory"))) << path.toStdString();
        }
    }

    // Removing deletes the file, and adding it again must give byte-identical content.
    basAssociation::RemoveZozivoFromStartMenu();
    EXPECT_FALSE(QFile::exists(basAssociation::FolderCommandPath()));
    basAssociation::AddZozivoToStartMenu(kProgram);
    EXPECT_EQ(readAll(basAssociation::FolderCommandPath()), menu);
}
