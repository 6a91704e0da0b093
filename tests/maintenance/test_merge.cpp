// The merge of another catalogue into the open one.
#include "MaintenanceTestSupport.h"
#include "V11Fixture.h"

#include "maintenance/basBackup.h"
#include "services/ModalRunner.h"
#include "platform/basError.h"
#include "services/frmPassword.h"
#include "shellbase/CatalogueHold.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <functional>
#include <utility>

#include <cstdio>

using namespace zz::test;

namespace
{

class Merge : public MaintenanceTest
{
protected:
    void SetUp() override
    {
        MaintenanceTest::SetUp();
        {
            classData d;
            const int32_t music = addCategory(d, QStringLiteral("Music"), 0);
            addMedium(d, QStringLiteral("Mine"), music, 1);
        }
        other = file(QStringLiteral("Other.cd"));
        zz::CatalogPath = other;
        {
            classData d;
            const int32_t music = addCategory(d, QStringLiteral("Music"), 0);
            const int32_t rock = addCategory(d, QStringLiteral("Rock"), music);
            addCategory(d, QStringLiteral("music"), 0);
            addCategory(d, QStringLiteral("Rock"), music); // a second Rock under the same parent
            addMedium(d, QStringLiteral("In Music"), music, 1);
            addMedium(d, QStringLiteral("In Rock"), rock, 2);
            addMedium(d, QStringLiteral("No category"), 0, 0);
            addMedium(d, QStringLiteral("Lost category"), 88888, 1);
        }
        zz::CatalogPath = path;
        otherBytes = bytes(other);
        before = dumpCatalogue(path);
    }
    QString other;
    QByteArray otherBytes;
    QStringList before;
};

} // namespace

TEST_F(Merge, AddsOnlyMissingCategoriesAndEveryMediumUnderTheRightOne)
{
    dialogs.answer = other;
    EXPECT_TRUE(basBackup::MergeExistingCatalog());
    const QStringList after = dumpCatalogue(path);
    QStringList cats, cds;
    for (const QString &l : after) {
        if (l.startsWith(QStringLiteral("category|")))
            cats << l.section(u'|', 1, 1) + QLatin1Char('<') + l.section(u'|', 5, 5);
        if (l.startsWith(QStringLiteral("cd|")))
            cds << l.section(u'|', 1, 1) + QLatin1Char('@') + l.section(u'|', 14, 14);
    }
    EXPECT_EQ(cats,
        (QStringList { QStringLiteral("Music<parent=-"), QStringLiteral("Rock<parent=Music"),
            QStringLiteral("music<parent=-") }));
    EXPECT_EQ(cds,
        (QStringList { QStringLiteral("Mine@Music"), QStringLiteral("In Music@Music"),
            QStringLiteral("In Rock@Music/Rock"), QStringLiteral("No category@-"),
            QStringLiteral("Lost category@-") }));
    // Directories, files and zip entries came along.
    EXPECT_EQ(after.filter(QStringLiteral("      zip|")).size(), 1 + 1 + 2 + 1);
    // The source was only read.
    EXPECT_EQ(bytes(other), otherBytes);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_TRUE(dialogs.asked[0].fileMustExist);
    EXPECT_TRUE(host.mainEnabled);
}

// A later version's catalogue is said by its version, in the words the
// start uses; anything else that is no catalogue of this version is not one.
TEST_F(Merge, RefusesItselfALaterVersionByItsVersionAndFilesThatAreNotCatalogues)
{
    const QString text = file(QStringLiteral("notes.cd"));
    {
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        f.write("just some notes, long enough to look like a header of something...........................");
    }
    const QString older = file(QStringLiteral("older.cd"));
    {
        V11Builder b;
        b.addCategory(QStringLiteral("Old"), QString(), 1, 0);
        QFile f(older);
        f.open(QIODevice::WriteOnly);
        f.write(b.bytes());
    }
    // The other catalogue as a version 3.0 would mark it.
    const QString later = file(QStringLiteral("later.cd"));
    {
        QByteArray b = otherBytes;
        b[4] = 3;
        b[6] = 0;
        QFile f(later);
        f.open(QIODevice::WriteOnly);
        f.write(b);
    }
    const QString folder = file(QStringLiteral("folder.cd"));
    QDir().mkdir(folder);
    const QByteArray mine = bytes(path);
    struct Case {
        QString chosen;
        QString message;
    };
    for (const Case &c : { Case { path, QStringLiteral("Cannot merge the open catalog into itself!!") },
             Case { file(QStringLiteral("./Discs.cd")),
                 QStringLiteral("Cannot merge the open catalog into itself!!") },
             Case { text, QStringLiteral("The selected file is not a Zozivo catalog!!") },
             Case { older, QStringLiteral("The selected file is not a Zozivo catalog!!") },
             Case { later,
                 QStringLiteral("The file \"%1\" is a Zozivo catalog of version 3.0, which this version cannot "
                                "read.\r\n\r\nNothing was merged.")
                     .arg(later) },
             Case { folder, QStringLiteral("The selected file is not a Zozivo catalog!!") } }) {
        SCOPED_TRACE(c.chosen.toStdString());
        dialogs.answer = c.chosen;
        msg.asked.clear();
        EXPECT_FALSE(basBackup::MergeExistingCatalog());
        EXPECT_EQ(prompts(msg).join(u'\n').toStdString(), c.message.toStdString());
        EXPECT_EQ(bytes(path), mine);
    }
    dialogs.answer.clear();
    EXPECT_FALSE(basBackup::MergeExistingCatalog());
    EXPECT_EQ(bytes(path), mine);
}

TEST_F(Merge, AsksForTheSourcePassword)
{
    zz::CatalogPath = other;
    {
        classData d;
        d.SetDataPassword(QStringLiteral("sesame"));
    }
    zz::CatalogPath = path;
    const QByteArray mine = bytes(path);
    dialogs.answer = other;
    QString typed;
    QString elsewhere; // what a change of the source by another program said meanwhile
    zz::ScopedModalDriver driver([&](QDialog &dialog) {
        auto &p = dynamic_cast<frmPassword &>(dialog);
        if (typed.isEmpty()) {
            p.btnCancel()->click();
            return;
        }
        // While the box waits for the user, no view of the source keeps
        // another program's change of it waiting.
        QProcess helper;
        helper.start(QStringLiteral(ZZ_STORE_HELPER), {QStringLiteral("edits"), other, QStringLiteral("1")});
        helper.waitForFinished(120000);
        elsewhere = QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
        p.fldPassword()->setText(typed);
        p.btnOk()->click();
    });
    EXPECT_FALSE(basBackup::MergeExistingCatalog());
    EXPECT_EQ(bytes(path), mine);

    typed = QStringLiteral("sesame");
    EXPECT_TRUE(basBackup::MergeExistingCatalog());
    EXPECT_EQ(elsewhere.section(QLatin1Char(' '), 0, 3), QStringLiteral("done 1 0 0")) << elsewhere.toStdString();
    EXPECT_EQ(dumpCatalogue(path).filter(QStringLiteral("cd|")).size(), 5);
}

TEST_F(Merge, CancelKeepsWhatWasMergedSoFar)
{
    dialogs.answer = other;
    host.cancelAtYield = 3; // at the first zip entry of the second medium ("In Rock")
    EXPECT_TRUE(basBackup::MergeExistingCatalog());
    const QStringList after = dumpCatalogue(path);
    QStringList cds;
    for (const QString &l : after.filter(QStringLiteral("cd|")))
        cds << l.section(u'|', 1, 1);
    EXPECT_EQ(cds, (QStringList { QStringLiteral("Mine"), QStringLiteral("In Music") }));
    EXPECT_EQ(after.filter(QStringLiteral("category|")).size(), 3);
}

// Another program changes the source while the window runs its events: its
// change goes through at once, and the medium being copied starts again
// from the state then, keeping the media merged whole before it; only a
// source changed at every start stops the merge, which says so.
TEST_F(Merge, StartsTheMediumAgainWhenAnotherProgramChangesTheSourceMeanwhile)
{
    const QString stopped = QStringLiteral("The catalog %1 was changed in another Zozivo window during the merge, so "
                                           "the merge stopped there. The media merged before it stay in this catalog.")
                                .arg(other);
    const struct {
        const char *name;
        bool every;
        QStringList cds;
    } cases[] = {
        { "changed once", false,
            { QStringLiteral("Mine"), QStringLiteral("In Music"), QStringLiteral("In Rock"),
                QStringLiteral("No category"), QStringLiteral("Lost category") } },
        { "changed at every start", true, { QStringLiteral("Mine"), QStringLiteral("In Music") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        msg.asked.clear();
        dialogs.answer = other;
        ChangingHost window(other, 3, c.every); // at the first zip entry of the second medium ("In Rock")
        EXPECT_TRUE(basBackup::MergeExistingCatalog());
        EXPECT_EQ(window.said.section(QLatin1Char(' '), 0, 3).toStdString(), "done 1 0 0");
        QStringList cds;
        for (const QString &l : dumpCatalogue(path).filter(QStringLiteral("cd|")))
            cds << l.section(u'|', 1, 1);
        EXPECT_EQ(cds, c.cds);
        const QString said = prompts(msg).join(u'\n');
        EXPECT_EQ(said.contains(stopped), c.every) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Send Error Log"))) << said.toStdString();
        // The next case merges into the catalogue as it was.
        QFile::remove(path);
        {
            classData d;
            const int32_t music = addCategory(d, QStringLiteral("Music"), 0);
            addMedium(d, QStringLiteral("Mine"), music, 1);
        }
    }
}


// A source that cannot be read is said to be so, in the system's words, not
// taken for a file of another kind; one another program cut during the merge
// is not blamed on another Zozivo window; neither is an error to send.
TEST_F(Merge, ASourceThatCannotBeReadOrIsCutIsToldForWhatItIs)
{
    const QString gone = file(QStringLiteral("Gone.cd"));
    dialogs.answer = gone;
    msg.asked.clear();
    EXPECT_FALSE(basBackup::MergeExistingCatalog());
    QString said = prompts(msg).join(u'\n');
    EXPECT_TRUE(said.startsWith(QStringLiteral("The selected file %1 cannot be read (").arg(gone))) << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral("), so nothing was merged."))) << said.toStdString();
    EXPECT_EQ(dumpCatalogue(path), before);

    dialogs.answer = other;
    msg.asked.clear();
    CuttingHost window(other, 3);
    basBackup::MergeExistingCatalog();
    ASSERT_TRUE(window.cut);
    said = prompts(msg).join(u'\n');
    EXPECT_FALSE(said.contains(QStringLiteral("another Zozivo window"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Send Error Log"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("made shorter by another program"))) << said.toStdString();
}

namespace
{
// A window whose events, at the yield given, let another program copy
// `bytes` over a catalogue in place.
class CopyingOverHost : public TestHost
{
public:
    CopyingOverHost(const QString &catalogue, const QByteArray &bytes, int copyAt)
        : m_catalogue(catalogue), m_bytes(bytes), m_copyAt(copyAt)
    {
    }
    void yield() override
    {
        TestHost::yield();
        if (yields != m_copyAt)
            return;
        QFile f(m_catalogue);
        copied = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(m_bytes) == m_bytes.size();
    }
    bool copied = false;

private:
    QString m_catalogue;
    QByteArray m_bytes;
    int m_copyAt;
};
} // namespace

// Another catalogue copied over the window's in place while the merge reads
// and writes it, at each of its first steps in turn: told once in its own
// words, never as an error to send or a damaged catalogue, and the file is
// left as that program wrote it.
TEST_F(Merge, TheWindowsCatalogueCopiedOverDuringTheMergeIsToldOnceAndLeftAsThatProgramWroteIt)
{
    const QByteArray mine = bytes(path);
    const QString elsewhere = file(QStringLiteral("Elsewhere.cd"));
    zz::CatalogPath = elsewhere;
    {
        classData d;
        addCategory(d, QStringLiteral("Films"), 0);
        addMedium(d, QStringLiteral("Elsewhere"), 0, 3);
    }
    zz::CatalogPath = path;
    const QByteArray copied = bytes(elsewhere);
    // Worded as the program words it, for this test only.
    struct Wording
    {
        Wording() { zz::installCatalogueTexts(); }
        ~Wording() { zz::setErrorWording(nullptr); }
    } wording;
    for (const int at : {1, 2, 3, 5}) {
        SCOPED_TRACE(at);
        QFile::remove(path);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(mine);
        }
        bool elsewhereHeld = false;
        auto hold = zz::store::WriterLock::take(zz::store::CatalogFile::realPath(path), elsewhereHeld);
        ASSERT_TRUE(hold);
        zz::store::CatalogFile::openedAgain(hold);
        msg.asked.clear();
        dialogs.answer = other;
        CopyingOverHost window(path, copied, at);
        try {
            basBackup::MergeExistingCatalog();
        } catch (const zz::ZError &e) {
            ADD_FAILURE() << "passed on: " << e.description().toStdString();
        }
        ASSERT_TRUE(window.copied);
        const QStringList said = prompts(msg);
        ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
        EXPECT_TRUE(said[0].contains(
            QStringLiteral("written over, made shorter, renamed, moved or deleted by another program")))
            << said[0].toStdString();
        EXPECT_FALSE(said[0].contains(QStringLiteral("damaged"))) << said[0].toStdString();
        EXPECT_EQ(bytes(path), copied);
        hold.reset();
    }
}

namespace
{
// A window whose events, at the yield given, let another program do
// `what` to a catalogue.
class OtherProgramHost : public TestHost
{
public:
    OtherProgramHost(std::function<bool()> what, int at) : m_what(std::move(what)), m_at(at) { }
    void yield() override
    {
        TestHost::yield();
        if (yields == m_at)
            done = m_what();
    }
    bool done = false;

private:
    std::function<bool()> m_what;
    int m_at;
};
} // namespace

// Another program writes the source under the merge: another catalogue
// copied over it in place or renamed into its place, the file cut, or
// removed; before any medium was merged or after the first. No Zozivo
// window stamped that, so it is told as that program's, in one plain box,
// never as another Zozivo window's change nor as an error to send; the merge
// stops there, keeping only the media merged whole before it, and never
// goes on into what that program left.
TEST_F(Merge, ASourceAnotherProgramWritesIsToldAsThatProgramsAndTheMergeStops)
{
    const QString elsewhere = file(QStringLiteral("Elsewhere.cd"));
    zz::CatalogPath = elsewhere;
    {
        classData d;
        addMedium(d, QStringLiteral("Elsewhere"), 0, 3);
    }
    zz::CatalogPath = path;
    const QByteArray otherCatalogue = bytes(elsewhere);
    const auto copyOver = [&] {
        QFile f(other);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(otherCatalogue) == otherCatalogue.size();
    };
    const auto renameOver = [&] {
        const QString put = file(QStringLiteral("Put.cd"));
        QFile f(put);
        return f.open(QIODevice::WriteOnly) && f.write(otherCatalogue) == otherCatalogue.size()
            && (f.close(), ::rename(QFile::encodeName(put).constData(), QFile::encodeName(other).constData()) == 0);
    };
    const auto cut = [&] {
        QFile f(other);
        return f.resize(f.size() / 2);
    };
    const auto remove = [&] { return QFile::remove(other); };
    const QStringList first { QStringLiteral("Mine") };
    const QStringList second { QStringLiteral("Mine"), QStringLiteral("In Music") };
    const struct {
        const char *name;
        std::function<bool()> what;
        int at; // 1: in the first medium ("In Music"), 3: in the second ("In Rock")
        const char *words;
        QStringList cds;
    } cases[] = {
        { "copied over, nothing merged yet", copyOver, 1, "was written over by another program", first },
        { "copied over", copyOver, 3, "was written over by another program", second },
        { "renamed over", renameOver, 3, "was replaced by another program", second },
        { "cut", cut, 3, "was made shorter by another program", second },
        { "removed", remove, 3, "was renamed, moved or deleted by another program", second },
    };
    const QByteArray mine = bytes(path);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(other);
        {
            QFile f(other);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(otherBytes);
        }
        QFile::remove(path);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(mine);
        }
        msg.asked.clear();
        dialogs.answer = other;
        OtherProgramHost window(c.what, c.at);
        try {
            basBackup::MergeExistingCatalog();
        } catch (const zz::ZError &e) {
            ADD_FAILURE() << "passed on: " << e.description().toStdString();
        }
        ASSERT_TRUE(window.done);
        const QStringList said = prompts(msg);
        EXPECT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
        if (said.size() == 1) {
            EXPECT_TRUE(said[0].contains(QStringLiteral("The catalog %1 %2 during the merge").arg(other, c.words)))
                << said[0].toStdString();
            EXPECT_FALSE(said[0].contains(QStringLiteral("Zozivo window"))) << said[0].toStdString();
        }
        QStringList cds;
        for (const QString &l : dumpCatalogue(path).filter(QStringLiteral("cd|")))
            cds << l.section(u'|', 1, 1);
        EXPECT_EQ(cds, c.cds);
        EXPECT_TRUE(window.mainEnabled);
    }
}
