// The common-dialog object over a scripted answerer: flags, filter,
// FilterIndex, DefaultExt and Filename rules, colours, fonts, errors.
#include "platform/OleTypes.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "services/cCommonDialog.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <optional>

using namespace zz;

namespace {

// Answers every dialog from what the test sets, and keeps what was asked.
class FakeDialogs : public ICommonDialogs
{
public:
    // Registers itself as the global answerer when built and unregisters when destroyed, so each
    // test's fake must live as long as the cCommonDialog calls it answers.
    FakeDialogs() { setCommonDialogs(this); }
    ~FakeDialogs() override { setCommonDialogs(nullptr); }

    // Keeps the request for the test to inspect. The hook is consulted first, so a hook that
    // refuses OK yields a cancel even when files are set.
    bool getFileName(const FileDialogRequest &r, FileDialogAnswer &a) override
    {
        asked = r;
        if (r.hook && !r.hook->ConfirmOK())
            return false; // the dialog stayed open; the user then cancelled
        if (files.isEmpty())
            return false;
        a.files = files;
        // With no chosen filter set, the fake hands back the index it was sent.
        a.filterIndex = chosenFilter.value_or(r.filterIndex);
        return true;
    }
    bool chooseColor(const ColorDialogRequest &r, std::array<uint32_t, 16> &custom, uint32_t &chosen) override
    {
        colourAsked = r.colour;
        // Custom slot 3 is overwritten on every call, even on cancel, so a test can check that the
        // dialog object reads the custom colours back.
        custom[3] = 0x123456;
        if (!colour)
            return false;
        chosen = *colour;
        return true;
    }
    bool chooseFont(FontChoice &font, QWidget *) override
    {
        fontAsked = font;
        return fontOk;
    }
    // The print dialog is always cancelled.
    bool print(PrintChoice &, QWidget *) override { return false; }
    bool pageSetup(PageSetupChoice &c, QWidget *) override
    {
        pageAsked = c;
        return true;
    }
    bool showHelp(const QString &, int32_t) override { return true; }

    QStringList files; // empty: the user cancels
    std::optional<int32_t> chosenFilter;
    std::optional<uint32_t> colour;
    bool fontOk = true;
    FileDialogRequest asked;
    uint32_t colourAsked = 0;
    FontChoice fontAsked;
    PageSetupChoice pageAsked;
};

// Used to build the NUL-separated filter and file-name strings that the dialog object produces.
const QChar nul(0);

} // namespace

// The default index is 1. Zero is sent to the dialog as 1 and reads back as 1 after it.
TEST(CommonDialog, FilterIndexStartsAtOneAndZeroSendsOne)
{
    FakeDialogs fake;
    fake.files = {"/tmp/a.cd"};
    cCommonDialog cd;
    EXPECT_EQ(cd.FilterIndex(), 1);
    cd.setFilterIndex(0);
    cd.setFilter(QStringLiteral("Zozivo Databases (*.cd)|*.cd"));
    cd.ShowOpen();
    EXPECT_EQ(fake.asked.filterIndex, 1);
    EXPECT_EQ(cd.FilterIndex(), 1);
}

// A "|"-separated filter is sent as description and pattern pairs. Afterwards Filter holds only
// the chosen pair joined by NUL, and FilterIndex holds the chosen index. With index 2 in the
// second case, that pair is the XML one.
TEST(CommonDialog, FilterIsSentAsPairsAndComesBackAsTheChosenPair)
{
    const struct
    {
        QString filter;
        int chosen;
        QList<QPair<QString, QString>> pairs;
        QString after;
    } cases[] = {
        {"Icon Files (*.ico)|*.ico", 1, {{"Icon Files (*.ico)", "*.ico"}}, QString("Icon Files (*.ico)") + nul + "*.ico"},
        {"Comma Delimited (*.csv)|*.csv|XML File (*.xml)|*.xml|Excel Sheet (*.xls)|*.xls",
         2,
         {{"Comma Delimited (*.csv)", "*.csv"}, {"XML File (*.xml)", "*.xml"}, {"Excel Sheet (*.xls)", "*.xls"}},
         QString("XML File (*.xml)") + nul + "*.xml"},
        // A colon ends a part too.
        {"Files: all|*.*", 1, {{"Files", " all"}}, QString("Files") + nul + " all"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        FakeDialogs fake;
        fake.files = {"/tmp/out.xml"};
        fake.chosenFilter = c.chosen;
        cCommonDialog cd;
        cd.setFilter(c.filter);
        cd.ShowSave();
        EXPECT_EQ(fake.asked.filters, c.pairs);
        EXPECT_EQ(cd.Filter(), c.after);
        EXPECT_EQ(cd.FilterIndex(), c.chosen);
    }
    // convertFilter turns each "|" into NUL and ends the string with two NULs.
    EXPECT_EQ(GCommonDialog::convertFilter(QStringLiteral("A|*.a")), QString("A") + nul + "*.a" + nul + nul);
    // FilterLookup gives an empty string for an empty filter or for an index past the last pair;
    // "A|*.a" has one pair, so index 2 finds nothing.
    EXPECT_EQ(GCommonDialog::FilterLookup(QString(), 1), QString());
    EXPECT_EQ(GCommonDialog::FilterLookup(GCommonDialog::convertFilter(QStringLiteral("A|*.a")), 2), QString());
    // A description that already shows its pattern is kept as it is. Otherwise the patterns are
    // appended in parentheses, with ";" turned into spaces.
    EXPECT_EQ(qtNameFilter(QStringLiteral("Icon Files (*.ico)"), QStringLiteral("*.ico")),
              QStringLiteral("Icon Files (*.ico)"));
    EXPECT_EQ(qtNameFilter(QStringLiteral("Pictures"), QStringLiteral("*.jpg;*.png")),
              QStringLiteral("Pictures (*.jpg *.png)"));
}

// A cancelled dialog clears Filename, FileTitle, Filter and flags. FilterIndex then reads -1 after
// an open and 0 after a save.
TEST(CommonDialog, CancelEmptiesTheResults)
{
    test::SandboxDir sandbox; // the cancel error is logged there
    for (bool save : {false, true}) {
        SCOPED_TRACE(save);
        FakeDialogs fake; // no files: cancelled
        cCommonDialog cd;
        cd.setFilename(QStringLiteral("/tmp/old.cd"));
        cd.setFileTitle(QStringLiteral("old.cd"));
        cd.setFilter(QStringLiteral("Zozivo Data Files (*.cd)|*.cd"));
        cd.setFlags(0x20080E);
        save ? cd.ShowSave() : cd.ShowOpen();
        EXPECT_TRUE(cd.Filename().isEmpty());
        EXPECT_TRUE(cd.FileTitle().isEmpty());
        EXPECT_TRUE(cd.Filter().isEmpty());
        EXPECT_EQ(cd.flags(), 0);
        EXPECT_EQ(cd.FilterIndex(), save ? 0 : -1);

        // With CancelError set, the same cancel raises ZError 20001 instead of returning quietly.
        cd.setCancelError(true);
        try {
            save ? cd.ShowSave() : cd.ShowOpen();
            ADD_FAILURE() << "no error";
        } catch (const ZError &e) {
            EXPECT_EQ(e.number(), 20001);
            EXPECT_EQ(e.description(), QStringLiteral("User selected cancel."));
            EXPECT_TRUE(e.source().endsWith(QStringLiteral(".cCommonDialog")));
        }
    }
    // Logged by the error check, then by the Show method, on its way to the caller.
    QFile f(errorLogPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Log entries are separated by CRLF. The first two come from the first loop pass, which is the
    // open dialog, so the second names ShowOpen.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" | cCommonDialog.pCommonDialogError | ")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" | cCommonDialog.ShowOpen | ")));
}

TEST(CommonDialog, FlagsChooseTheDialogsOptions)
{
    FakeDialogs fake;
    fake.files = {"/tmp/icons/a.ico", "/tmp/icons/b.ico"};
    cCommonDialog open;
    // 0x281A04 asks for multi-select, file-must-exist and hide-read-only, and the request is built
    // from these bits.
    open.setFlags(0x281A04);
    open.ShowOpen();
    EXPECT_TRUE(fake.asked.multiSelect);
    EXPECT_TRUE(fake.asked.fileMustExist);
    EXPECT_TRUE(fake.asked.hideReadOnly);
    EXPECT_FALSE(fake.asked.save);
    // Only the bits the open dialog takes are sent; explorer comes with multi-select.
    EXPECT_EQ(open.flags(), ofn::HideReadOnly | ofn::FileMustExist | ofn::AllowMultiSelect | ofn::Explorer);

    fake.files = {"/tmp/new"};
    cCommonDialog save;
    save.setFlags(0x1006);
    // A save request with an overwrite prompt keeps only HideReadOnly and OverwritePrompt in its
    // flags afterwards.
    save.ShowSave();
    EXPECT_TRUE(fake.asked.save);
    EXPECT_TRUE(fake.asked.overwritePrompt);
    EXPECT_FALSE(fake.asked.fileMustExist); // a new file need not exist
    EXPECT_EQ(save.flags(), ofn::HideReadOnly | ofn::OverwritePrompt);
}

// "*.cd", ".cd" and "cd" are all sent as "cd". The suffix is appended only when the typed name has
// none, so list.csv is kept, and an empty default leaves the name as typed.
TEST(CommonDialog, DefaultExtension)
{
    const struct
    {
        QString defaultExt;
        QString typed;
        QString sent;
        QString result;
    } cases[] = {
        {"*.cd", "/tmp/backup", "cd", "/tmp/backup.cd"},
        {".cd", "/tmp/catalog", "cd", "/tmp/catalog.cd"},
        {"cd", "/tmp/catalog.cd", "cd", "/tmp/catalog.cd"},
        {"*.cd", "/tmp/list.csv", "cd", "/tmp/list.csv"},
        {"", "/tmp/export", "", "/tmp/export"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        FakeDialogs fake;
        fake.files = {c.typed};
        cCommonDialog cd;
        cd.setDefaultExt(c.defaultExt);
        cd.setFlags(0x20080E);
        cd.ShowSave();
        EXPECT_EQ(fake.asked.defaultExt, c.sent);
        EXPECT_EQ(cd.Filename(), c.result);
        // FileTitle is always the file-name part of the final Filename.
        EXPECT_EQ(cd.FileTitle(), QFileInfo(c.result).fileName());
    }
}

// A name typed without the suffix, whose suffixed file exists: the question
// the dialog could not ask about that file is asked, and No shows it again.
TEST(CommonDialog, SuffixAddedAfterTheDialogStillAsksBeforeReplacing)
{
    test::SandboxDir box;
    QFile(box.file("name.cd")).open(QIODevice::WriteOnly);
    // Returns the file only the first time it is shown, so if the dialog is shown again, that
    // showing counts as a cancel.
    class AnswersOnce : public FakeDialogs
    {
    public:
        bool getFileName(const FileDialogRequest &r, FileDialogAnswer &a) override
        {
            ++shown;
            return shown == 1 && FakeDialogs::getFileName(r, a);
        }
        int shown = 0;
    };
    const struct {
        int32_t flags;
        int32_t answer; // 0: no question expected
        int shown;
        const char *result;
    } cases[] = {
        {0x20080E, ResultNo, 2, ""},
        {0x20080E, ResultYes, 1, "name.cd"},
        {0x200808, 0, 1, "name.cd"}, // no overwrite question wanted
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        test::ScriptedMsgBox msg;
        if (c.answer)
            msg.answer(c.answer);
        AnswersOnce fake;
        fake.files = {box.file("name")};
        cCommonDialog cd;
        cd.setDefaultExt("*.cd");
        cd.setFlags(c.flags);
        cd.ShowSave();
        // A scripted answer means exactly one question. With No, the dialog is shown again, the
        // second showing cancels, and Filename ends empty.
        EXPECT_EQ(msg.asked.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_TRUE(msg.asked[0].prompt.startsWith("name.cd already exists."));
        }
        EXPECT_EQ(fake.shown, c.shown);
        EXPECT_EQ(cd.Filename(), *c.result ? box.file(c.result) : QString());
    }
}

// When several files are chosen, Filename is the folder, NUL, each name followed by NUL, then a
// second NUL. A single choice is its full path plus two NULs, and parsing it gives an empty folder
// and the full path as the one file.
TEST(CommonDialog, MultiSelectAnswerAndItsParsing)
{
    struct Case
    {
        QStringList chosen;
        QString filename;
        QString folder;
        QStringList files;
    };
    const Case cases[] = {
        {{"/tmp/icons/a.ico", "/tmp/icons/b.ico"},
         QString("/tmp/icons") + nul + "a.ico" + nul + "b.ico" + nul + nul,
         "/tmp/icons",
         {"a.ico", "b.ico"}},
        {{"/tmp/icons/a.ico"}, QString("/tmp/icons/a.ico") + nul + nul, "", {"/tmp/icons/a.ico"}},
    };
    for (const Case &c : cases) {
        FakeDialogs fake;
        fake.files = c.chosen;
        cCommonDialog cd;
        cd.setFlags(0x281A04);
        cd.ShowOpen();
        EXPECT_EQ(cd.Filename(), c.filename);
        QString folder;
        QStringList files;
        int32_t count = 0;
        cd.ParseMultiFileName(folder, files, count);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(count, c.files.size());
    }
    // Without a double NUL: the folder is what stands before the last "/".
    const struct
    {
        // In "/a.ico" the last "/" is the first character, so the folder is empty and the file
        // keeps the slash.
        QString name, folder, file;
    } singles[] = {{"/home/ann/a.ico", "/home/ann", "a.ico"}, {"a.ico", "", "a.ico"}, {"/a.ico", "", "/a.ico"}};
    for (const auto &s : singles) {
        cCommonDialog cd;
        cd.setFilename(s.name);
        QString folder;
        QStringList files;
        int32_t count = 0;
        cd.ParseMultiFileName(folder, files, count);
        EXPECT_EQ(folder, s.folder);
        EXPECT_EQ(files, QStringList{s.file});
        EXPECT_EQ(count, 1);
    }
}

TEST(CommonDialog, TooLongInitialNameFailsBeforeTheDialog)
{
    test::SandboxDir sandbox; // errors are logged there
    FakeDialogs fake;
    fake.files = {"/tmp/x"};
    cCommonDialog cd;
    // 261 characters is over the accepted length, so ShowOpen throws before the answerer is
    // called. The untouched request shows that it never ran.
    cd.setFilename(QString(261, QLatin1Char('a')));
    EXPECT_THROW(cd.ShowOpen(), ZError);
    EXPECT_TRUE(fake.asked.title.isNull() && fake.asked.fileName.isEmpty()); // never asked
}

TEST(CommonDialog, HookRefusesOk)
{
    test::SandboxDir sandbox; // errors are logged there
    FakeDialogs fake;
    fake.files = {"/tmp/a.cd"};
    cCommonDialog cd;
    // The hook makes the request carry a hook object. The DialogOK handler sets cancel, so
    // ConfirmOK refuses and the fake returns a cancel. No CancelError is set, so nothing is
    // thrown, and Filename ends empty.
    cd.setHookDialog(true);
    int refused = 0;
    QObject::connect(&cd, &cCommonDialog::DialogOK, [&](bool *cancel) {
        *cancel = true;
        ++refused;
    });
    cd.ShowOpen();
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(cd.Filename().isEmpty());
}

TEST(CommonDialog, Colours)
{
    test::SandboxDir sandbox; // errors are logged there
    FakeDialogs fake;
    cCommonDialog cd;
    // Index 16 is out of range and reads -1. Writing to index -1 is ignored, so slot 0 keeps its
    // value.
    EXPECT_EQ(cd.CustomColor(16), -1);
    const int32_t before = cd.CustomColor(0);
    cd.setCustomColor(-1, 0x111111);
    EXPECT_EQ(cd.CustomColor(0), before);
    cd.setColor(static_cast<int32_t>(rgbOle(10, 20, 30)));
    fake.colour = rgbOle(200, 100, 50);
    cd.ShowColor();
    // The colour sent to the dialog is the one set beforehand, and the one chosen is stored.
    EXPECT_EQ(fake.colourAsked, rgbOle(10, 20, 30));
    EXPECT_EQ(cd.Color(), static_cast<int32_t>(rgbOle(200, 100, 50)));
    EXPECT_EQ(cd.CustomColor(3), 0x123456); // the user's custom colours stay
    fake.colour.reset();
    cd.setCancelError(true);
    // A cancel with CancelError set throws and leaves the last chosen colour in place.
    EXPECT_THROW(cd.ShowColor(), ZError);
    EXPECT_EQ(cd.Color(), static_cast<int32_t>(rgbOle(200, 100, 50)));
}

TEST(CommonDialog, FontSizeInTenthsOfAPoint)
{
    FakeDialogs fake;
    cCommonDialog cd;
    cd.Font().Size = 8.25;
    cd.ShowFont();
    // 8.25 points is 82.5 tenths, which rounds to 82; it reads back as 8.2, and FontSize truncates
    // that to 8.
    EXPECT_EQ(fake.fontAsked.pointSize10, 82); // 82.5 to the even neighbour
    EXPECT_DOUBLE_EQ(cd.Font().Size, 8.2);
    EXPECT_EQ(cd.FontSize(), 8);
    EXPECT_EQ(cd.flags() & 0x41, 0x41); // screen fonts, initialised from the font
}

TEST(CommonDialog, PrinterAndHelpErrors)
{
    test::SandboxDir sandbox; // errors are logged there
    FakeDialogs fake;
    cCommonDialog cd;
    cd.setCancelError(true);
    EXPECT_NO_THROW(cd.ShowPrinter()); // a cancelled print dialog raises nothing
    // 0x203 is rejected as a help command with error 13705.
    cd.setHelpCommand(0x203);
    try {
        cd.ShowHelp();
        ADD_FAILURE() << "no error";
    } catch (const ZError &e) {
        EXPECT_EQ(e.number(), 13705);
        EXPECT_EQ(e.description(), QStringLiteral("Invalid WinHelp Command Passed to ShowHelp function."));
    }
}

TEST(CommonDialog, PageSetupMarginsInUnits)
{
    FakeDialogs fake;
    GCommonDialog g;
    std::array<double, 8> margins{25.4, 5, 20, 5, 10, 5, 10, 5};
    int32_t paper = 0, orientation = 0, quality = 0;
    ASSERT_TRUE(g.VBPageSetupDlg2(nullptr, false, false, false, false, margins, paper, orientation, quality, true,
                                  false, nullptr));
    // Margins are multiplied by 100 when sent, so 25.4 becomes 2540, and the caller's array is not
    // changed.
    EXPECT_EQ(fake.pageAsked.margins[0], 2540);
    EXPECT_DOUBLE_EQ(margins[0], 25.4);
}
