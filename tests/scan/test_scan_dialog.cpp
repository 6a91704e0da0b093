// The scan dialog: the "scanned before" rule, the detection decisions, the
// enhanced-CD question, the remembered choices, the default drive, the OK
// checks with their messages, adding without a scan, and the drive chooser.

#include "MemoryCatalog.h"
#include "ScanFixtures.h"
#include "test_cd_fakes.h"
#include "support/TestSupport.h"
#include "support/WithoutLocks.h"

#include "platform/MsgBox.h"
#include "platform/Settings.h"
#include "controls/uTabStrip.h"
#include "scan/ScanDialogLogic.h"
#include "scan/ScanEngine.h"
#include "scan/ScanVolume.h"
#include "scan/ScanServices.h"
#include "scan/StoreScanCatalog.h"
#include "scan/frmChangeBaseCd.h"
#include "scan/frmScan.h"
#include "services/FolderBrowser.h"
#include "shellbase/ProgramSettings.h"
#include "store/CatalogFile.h"
#include "store/FileLocks.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classCd.h"
#include "store/classData.h"

#include <QtCore/QFile>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace zz::scan;

namespace
{

// Stands in for the system's drive list. The constructor registers the instance through
// setDriveList and the destructor registers nullptr, so the fake answers only while it lives.
// drives() returns a copy of list, which tests fill after construction; an empty list yields no
// drives. If two instances overlap, nullptr is registered once the inner one is destroyed.
class FakeDrives : public IDriveList
{
public:
    FakeDrives() { setDriveList(this); }
    ~FakeDrives() override { setDriveList(nullptr); }
    std::vector<DriveEntry> list;
    std::vector<DriveEntry> drives() override { return list; }
};

// Builds a drive entry for the tables below. device is filled only for paths starting with /dev/,
// so drive("/dev/sr0", 5, false) has device "/dev/sr0" while a mount folder has an empty device. A
// not-ready entry gets the label "..Disk Not Ready.." whatever label was passed. That is the text
// the chooser and the dialog show for an empty drive.
DriveEntry drive(const QString &path, int32_t type, bool ready, const QString &label = QStringLiteral("L"))
{
    DriveEntry d;
    d.path = path;
    d.device = path.startsWith("/dev/") ? path : QString();
    d.driveType = type;
    d.ready = ready;
    d.label = ready ? label : QStringLiteral("..Disk Not Ready..");
    return d;
}

// The medium a test catalogue holds.
int32_t appendMedium(const QString &basePath, const QString &label, int32_t diskId)
{
    // Opens a new classData over the current CatalogPath. The medium is appended with Name and
    // Label both set to label.
    classData data;
    CdTransfer cd;
    cd.Name = label;
    cd.Label = label;
    // BasePath and DiskId are what the scanned-before check compares. Tests pass a folder and its
    // volume serial here, so a later scan of that folder meets this entry.
    cd.BasePath = basePath;
    cd.DiskId = diskId;
    cd.MediaType = 3;
    const int32_t id = basClasses::recCdAppend(data, cd);
    // The record is committed by the id recCdAppend gave, before that id is returned to the test.
    data.GetCdCommit(id);
    return id;
}

// Counts media through a new classData on each call, so the result is what the catalogue at
// CatalogPath holds at that moment; for example 1 after one medium is added without a scan.
int32_t mediaCount()
{
    classData data;
    return data.GetCdCount();
}

} // namespace

// Each case asks IsCdScannedBefore for the entry that makes the medium a duplicate, 0 meaning
// none. Read from the cases: the path key must match, ignoring case. Then either the disk ids are
// equal, or the entry's disk id is 0 and the labels match ignoring case, though the label "Audio
// CD" is not matched by label. The entry with an empty path is no duplicate. When rescan names an
// entry, only entries listed before it count. Of several matches, the last is reported.
TEST(ScanDialogRules, ScannedBeforeTable)
{
    // Fields in order: the entry's id, its disk id, its path key and its label. Ids 10 and 20 are
    // the same disc catalogued twice.
    const std::vector<CatalogedMedium> media = {
        { 10, 77, "photos", "DISC" },
        { 15, 5, "other", "OTHER" },
        { 20, 77, "photos", "DISC" },
        { 30, 0, "\\", "Audio CD" },
        { 40, 0, "music", "Mix" },
        { 50, 0, "", "Added without scan" },
    };
    struct Case {
        const char *what;
        int32_t rescan;
        QString label;
        int32_t diskId;
        QString key;
        int32_t expected;
    };
    // Worked trace: a new scan of DISC/77/photos matches 10 and 20 and reports 20. Rescanning 20
    // leaves only 10 before it. Rescanning 10 leaves nothing before it, so the result is 0
    // although 20 matches. Entry 15 has disk id 5 against 6, and its non-zero disk id rules out a
    // label match.
    const Case cases[] = {
        { "rescanning 20 reports the entry before it", 20, "DISC", 77, "photos", 10 },
        { "a new scan reports the last entry", 0, "DISC", 77, "photos", 20 },
        { "rescanning the first entry reports nothing", 10, "DISC", 77, "photos", 0 },
        { "case is ignored in path and label", 0, "mix", 9, "MUSIC", 40 },
        { "an Audio CD label never matches by label", 0, "audio cd", 99, "\\", 0 },
        { "an Audio CD matches by disk id and path", 0, "Audio CD", 0, "\\", 30 },
        { "another path never matches", 0, "DISC", 77, "elsewhere", 0 },
        { "a label match needs disk id 0 in the entry", 0, "OTHER", 6, "other", 0 },
        { "a medium without a path is no duplicate", 0, "Added without scan", 0, "", 0 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsCdScannedBefore(media, c.rescan, c.label, c.diskId, c.key), c.expected) << c.what;
}

// isMultiSession and isAudioCd decide from MediumFacts alone. In these cases multi-session holds
// whenever tocNumbers is above 2, one track plus the lead-out being 2, whatever the disc kind. An
// Audio disc is audio. A Mixed or multi-session Data disc is audio only when the enhanced-CD box
// is ticked. An Unknown disc is audio when nothing is mounted and it has tracks, and data when
// mounted. NoDisc is neither.
TEST(ScanDialogRules, DetectionTable)
{
    using zz::cd::DiscKind;
    struct Case {
        const char *what;
        int tocNumbers;
        DiscKind disc;
        bool mounted;
        bool enhanced;
        bool multi;
        bool audio;
    };
    const Case cases[] = {
        { "data CD: one track and the lead-out", 2, DiscKind::Data, true, false, false, false },
        { "audio CD", 4, DiscKind::Audio, false, false, true, true },
        { "mixed-mode CD stays data unless ticked", 3, DiscKind::Mixed, true, false, true, false },
        { "mixed-mode CD ticked is audio", 3, DiscKind::Mixed, true, true, true, true },
        { "multi-session data disc ticked is audio", 5, DiscKind::Data, true, true, true, true },
        { "drive cannot tell, nothing mounted, tracks", 2, DiscKind::Unknown, false, false, false, true },
        { "drive cannot tell, mounted", 4, DiscKind::Unknown, true, false, true, false },
        { "no disc", 0, DiscKind::NoDisc, false, false, false, false },
    };
    for (const Case &c : cases) {
        MediumFacts f;
        // Type 5 is the drive type the chooser lists as optical. The check after the loop switches
        // to type 3 to show that the drive type gates the audio decision.
        f.driveType = 5;
        f.tocNumbers = c.tocNumbers;
        f.disc = c.disc;
        f.mounted = c.mounted;
        EXPECT_EQ(isMultiSession(f), c.multi) << c.what;
        EXPECT_EQ(isAudioCd(f, c.enhanced), c.audio) << c.what;
    }
    MediumFacts fixed;
    fixed.driveType = 3;
    fixed.disc = DiscKind::Audio;
    EXPECT_FALSE(isAudioCd(fixed, true)) << "only an optical drive holds audio CDs";

    // proposedName takes the last path component, with either separator. A trailing separator or a
    // bare drive root leaves no component, so the label is proposed. A true third argument also
    // gives the label, even for /media/cdrom.
    EXPECT_EQ(proposedName("/media/ann/Photos/2004", "DISC", false), "2004");
    EXPECT_EQ(proposedName("/media/ann/Photos/", "DISC", false), "DISC");
    EXPECT_EQ(proposedName("/media/cdrom", "DISC", true), "DISC");
    EXPECT_EQ(proposedName("D:\\Photos\\2004", "DISC", false), "2004");
    EXPECT_EQ(proposedName("D:\\", "DISC", false), "DISC");
}

// A rescan opens on what the user gave the medium; detection keeps it on the
// medium's own folder and proposes only for another one; what the user types
// in the dialog outlasts both.
TEST(ScanDialogRules, ValueAfterDetection)
{
    // GivenValues holds the folder, name and notes the medium was given. isGivenFolder ignores
    // surrounding blanks, a trailing separator and "." components, but compares case-sensitively,
    // so "Data" differs. A parent folder, an empty path and an empty GivenValues give false.
    const GivenValues given { "/media/ann/data", "data4", "spare copies" };
    EXPECT_TRUE(isGivenFolder(given, "/media/ann/data"));
    EXPECT_TRUE(isGivenFolder(given, " /media/ann/data/ "));
    EXPECT_TRUE(isGivenFolder(given, "/media/ann/./data"));
    EXPECT_FALSE(isGivenFolder(given, "/media/ann/data2"));
    EXPECT_FALSE(isGivenFolder(given, "/media/ann"));
    EXPECT_FALSE(isGivenFolder(given, "/media/ann/Data"));
    EXPECT_FALSE(isGivenFolder(given, ""));
    EXPECT_FALSE(isGivenFolder(GivenValues {}, "/media/ann/data")) << "a new scan has no folder of its own";

    struct Case {
        QString typed;
        bool onGivenFolder;
        QString shown;
    };
    // valueAfterDetection picks the shown name. Text typed in the dialog wins when it is not
    // blank. Otherwise the given name "data4" is shown on the medium's own folder, and the
    // detected "data" on any other folder.
    const Case cases[] = {
        { "", true, "data4" },
        { "", false, "data" },
        { "mine", true, "mine" },
        { "mine", false, "mine" },
        { "  ", false, "data" }, // blanks typed over the name are no name
    };
    for (const Case &c : cases)
        EXPECT_EQ(valueAfterDetection(c.typed, c.onGivenFolder, given.name, "data"), c.shown)
            << c.typed.toStdString() << " " << c.onGivenFolder;
}

// askEnhancedCd returns whether to tick the enhanced-CD box, and may change and store the two
// switches. Read from the cases: with assume off nothing is asked; with notify off the box is
// ticked without a question; otherwise the user is asked. Yes with "don't ask" turns notify off.
// No with "don't ask" brings a second question, where Yes turns both off and No leaves both on. A
// box closed without a button counts as No and changes nothing, even with the check set.
TEST(ScanDialogRules, EnhancedCdQuestion)
{
    using zz::ResultNo;
    using zz::ResultYes;
    // One scripted reply: the button code and whether the don't-ask check is set.
    struct Answer {
        int32_t code;
        bool check;
    };
    // Each case gives the switches before, the replies queued in order, the expected tick, how
    // many questions are asked, and the switches after.
    struct Case {
        const char *what;
        bool assume, notify;
        std::vector<Answer> answers;
        bool tick;
        size_t asked;
        bool assumeAfter, notifyAfter;
    };
    const Case cases[] = {
        { "assume off: nothing asked", false, true, {}, false, 0, false, true },
        { "notify off: ticked silently", true, false, {}, true, 0, true, false },
        { "Yes ticks", true, true, { { ResultYes, false } }, true, 1, true, true },
        { "No leaves it", true, true, { { ResultNo, false } }, false, 1, true, true },
        { "Yes with don't ask: notify off", true, true, { { ResultYes, true } }, true, 1, true, false },
        { "No with don't ask, then Yes: both off", true, true, { { ResultNo, true }, { ResultYes, false } },
            false, 2, false, false },
        { "No with don't ask, then No: both on", true, true, { { ResultNo, true }, { ResultNo, false } },
            false, 2, true, true },
        // 0: the box closed without a button (the program ending under it).
        { "closed with don't ask: as No, nothing stored", true, true, { { zz::ResultNone, true } }, false, 1,
            true, true },
        { "closed: as No", true, true, { { zz::ResultNone, false } }, false, 1, true, true },
    };
    for (const Case &c : cases) {
        // A new sandbox and message-box script are made inside the loop for each case, so no
        // stored switch or unused reply reaches the next case.
        zz::test::SandboxDir box;
        zz::test::ScriptedMsgBox msg;
        for (const Answer &a : c.answers)
            msg.answerChecked(a.code, a.check);
        zz::ProgramSettingsRecord s;
        s.lAssumeEnhancedCd = c.assume;
        s.lNotifyEnhancedCd = c.notify;
        EXPECT_EQ(askEnhancedCd(s), c.tick) << c.what;
        EXPECT_EQ(msg.asked.size(), c.asked) << c.what;
        EXPECT_EQ(s.lAssumeEnhancedCd, c.assumeAfter) << c.what;
        // The stored-switch check below reads with a default of true. When nothing was asked,
        // nothing is expected to be written, and the default comes back even in the notify-off
        // case.
        EXPECT_EQ(s.lNotifyEnhancedCd, c.notifyAfter) << c.what;
        // What changed is stored, so the next start sees it too.
        EXPECT_EQ(basCommon::GetSwitchFromReg("lNotifyEnhancedCd", true), c.notifyAfter || c.asked == 0)
            << c.what;
    }
}

// audioInfoFromToc reads start offsets in frames, the last being the lead-out, at 75 frames a
// second, cut to whole seconds. Track 1: (18477-150)/75 = 244.36 s = 4:04. Track 2: 13623/75 =
// 181.64 s = 3:01. Track 3: 16665/75 = 222.2 s = 3:42. Whole disc: (48765-150)/75 = 648.2 s =
// 10:48. Four numbers give three tracks; an empty string gives none.
TEST(ScanDialogRules, AudioValuesFromToc)
{
    const AudioCdInfoValues info = audioInfoFromToc("150 18477 32100 48765");
    EXPECT_EQ(info.Album, "Audio CD");
    EXPECT_EQ(info.Time, "10:48");
    ASSERT_EQ(info.Tracks.size(), 3u);
    EXPECT_EQ(info.Tracks[0].Name, "Track 1");
    EXPECT_EQ(info.Tracks[0].Time, "4:04");
    EXPECT_EQ(info.Tracks[1].Time, "3:01");
    EXPECT_EQ(info.Tracks[2].Time, "3:42");
    EXPECT_TRUE(audioInfoFromToc("").Tracks.empty());
}

// RestoreScanSettings on an empty sandbox gives the defaults checked first, and a save followed by
// a restore returns the saved values. Each value is parsed on its own. The two non-numeric entries
// written under "Defaults" fall back to their defaults, 8000 and 1, while height, chkScanMp3 and
// fldFilesExclude keep what was saved.
TEST(ScanDialogSettingsTest, DefaultsRoundTripAndBadValues)
{
    zz::test::SandboxDir box;
    const ScanDialogSettings first = RestoreScanSettings();
    EXPECT_EQ(first.width, 8000);
    EXPECT_EQ(first.height, 4500);
    EXPECT_EQ(first.chkScanMp3, 1);
    EXPECT_EQ(first.chkScanZip, 1);
    EXPECT_EQ(first.chkScanDirectoriesOnly, 0);
    EXPECT_EQ(first.fldFilesInclude, "*.*");
    EXPECT_EQ(first.fldFilesExclude, "");

    // Fields not set here, such as chkScanZip, keep whatever ScanDialogSettings starts with; only
    // the set ones are checked after the round trip.
    ScanDialogSettings s;
    s.width = 9000;
    s.height = 5000;
    s.chkScanMp3 = 0;
    s.chkScanDirectoriesOnly = 1;
    s.fldFilesInclude = "*.jpg;*.png";
    s.fldFilesExclude = "*.tmp";
    SaveScanSettings(s);
    const ScanDialogSettings back = RestoreScanSettings();
    EXPECT_EQ(back.width, 9000);
    EXPECT_EQ(back.chkScanMp3, 0);
    EXPECT_EQ(back.chkScanDirectoriesOnly, 1);
    EXPECT_EQ(back.fldFilesInclude, "*.jpg;*.png");
    EXPECT_EQ(back.fldFilesExclude, "*.tmp");

    // A value that is not a number falls back to its own default only.
    basCommon::SetStringInReg("scan_width", "wide", "Defaults");
    basCommon::SetStringInReg("scan_chkScanZip", "yes", "Defaults");
    const ScanDialogSettings bad = RestoreScanSettings();
    EXPECT_EQ(bad.width, 8000);
    EXPECT_EQ(bad.chkScanZip, 1);
    EXPECT_EQ(bad.height, 5000);
    EXPECT_EQ(bad.chkScanMp3, 0);
    EXPECT_EQ(bad.fldFilesExclude, "*.tmp");
}

// In these cases SelectDefaultCD returns the ready type 5 entry when there is one, and otherwise
// the ready type 2 entry, passing over entries that are not ready. The type 3 root is not chosen.
// With nothing left, or an empty list, the home folder is returned.
TEST(ScanDialogRules, DefaultDrive)
{
    const QString home = "/home/ann";
    const DriveEntry cdEmpty = drive("/dev/sr0", 5, false);
    const DriveEntry cdFull = drive("/media/ann/DISC", 5, true);
    const DriveEntry usb = drive("/media/ann/STICK", 2, true);
    const DriveEntry usbGone = drive("/media/ann/OLD", 2, false);
    const DriveEntry root = drive("/", 3, true);
    EXPECT_EQ(SelectDefaultCD({ cdEmpty, cdFull, usb, root }, home), "/media/ann/DISC");
    EXPECT_EQ(SelectDefaultCD({ cdEmpty, usbGone, usb, root }, home), "/media/ann/STICK");
    EXPECT_EQ(SelectDefaultCD({ cdEmpty, root }, home), home);
    EXPECT_EQ(SelectDefaultCD({}, home), home);
}

namespace
{

// A catalogue, a folder to scan and the dialog over them.
struct DialogFixture {
    // The sandbox holds the catalogue and the scanned folder. Declared first, it is destroyed
    // last, after the members that use it.
    zz::test::SandboxDir box;
    zz::test::ScriptedMsgBox msg;
    // Registered as the drive list for as long as the fixture lives; its list stays empty unless a
    // test fills it.
    FakeDrives drives;
    // Every ScanOptions the dialog hands over when OK goes ahead. An empty vector means nothing
    // was sent to scan.
    std::vector<ScanOptions> handed;
    QString folder;

    DialogFixture()
    {
        // CatalogPath is global. It is pointed into the sandbox, and a classData is built and
        // destroyed at once at that path. The left-its-name test asserts that a rename of this
        // file succeeds.
        zz::CatalogPath = box.file("Zozivo.cd");
        {
            classData create;
        }
        // The folder to scan, with a 2004 subfolder inside it. Its own name, "photos", is what the
        // dialog proposes as the label.
        folder = box.file("photos");
        scanfix::makeDir(folder + "/2004");
    }
    // Members are destroyed after this body runs, so the sandbox still exists when the global path
    // is cleared.
    ~DialogFixture() { zz::CatalogPath.clear(); }

    // Builds a dialog in a fixed order: the hand-over callback first, then prepare with the folder
    // (empty for a no-scan medium), then a detection pass for scans only, so the fields are filled
    // before the test looks. The callback captures this fixture, and each test here declares its
    // form after its fixture.
    std::unique_ptr<frmScan> open(bool noScan = false, int32_t cdId = 0)
    {
        auto form = std::make_unique<frmScan>();
        form->setHandOver([this](const ScanOptions &o) { handed.push_back(o); });
        form->prepare(noScan, cdId, 0, noScan ? QString() : folder);
        if (!noScan)
            form->detectNow();
        return form;
    }
};

} // namespace

// The label comes from the folder's own name. The path handed over ends with a separator although
// the browser was given it without one, and nCdId 0 marks a new medium.
TEST(ScanDialogFlow, OkHandsOverTheChosenFolder)
{
    DialogFixture fx;
    auto form = fx.open();
    EXPECT_EQ(form->fldDataLabel->text(), "photos");
    EXPECT_TRUE(form->btnOK->isEnabled());
    form->fldDataNotes->setPlainText("holiday");
    form->chkScanZip->setChecked(false);
    form->btnOk_Click();
    EXPECT_TRUE(fx.msg.asked.empty());
    ASSERT_EQ(fx.handed.size(), 1u);
    const ScanOptions &o = fx.handed[0];
    EXPECT_EQ(o.strPath, fx.folder + "/");
    EXPECT_EQ(o.strLabel, "photos");
    EXPECT_EQ(o.strNotes, "holiday");
    EXPECT_FALSE(o.lScanZip);
    EXPECT_EQ(o.nCdId, 0);
    EXPECT_FALSE(form->lCancelled);
}

// Each case opens a working dialog first and then puts the bad path into the browser, so the
// refusal comes from the OK checks and not from detection. One message is shown, nothing is handed
// over, lCancelled is set, and the dialog is not accepted.
TEST(ScanDialogFlow, FolderMissingUnreadableOrAFile)
{
    struct Case {
        const char *what;
        std::function<QString(DialogFixture &)> make;
        QString message;
    };
    const Case cases[] = {
        { "vanished folder", [](DialogFixture &fx) { return fx.box.file("gone"); },
            "Folder or Directory Does Not Exist!!\r\nPlease Try Again" },
        { "a file, not a folder",
            [](DialogFixture &fx) {
                scanfix::writeFile(fx.box.file("note.txt"), "x");
                return fx.box.file("note.txt");
            },
            "Folder or Directory Does Not Exist!!\r\nPlease Try Again" },
        { "unreadable folder",
            [](DialogFixture &fx) {
                const QString p = fx.box.file("locked");
                scanfix::makeDir(p);
                // Leaving only the owner's write bit removes read permission. An account running
                // as root can still read the folder, which the check after OK catches.
                QFile::setPermissions(p, QFileDevice::WriteOwner);
                return p;
            },
            "Folder or Directory Cannot Be Read!!\r\n" },
    };
    for (const Case &c : cases) {
        DialogFixture fx;
        auto form = fx.open();
        const QString path = c.make(fx);
        form->uFolderBrowser1->setText(path);
        form->btnOk_Click();
        if (QString(c.what) == "unreadable folder" && QFileInfo(path).isReadable())
            continue; // running as root: nothing is unreadable
        ASSERT_EQ(fx.msg.asked.size(), 1u) << c.what;
        EXPECT_TRUE(fx.msg.asked[0].prompt.startsWith(c.message))
            << c.what << " " << fx.msg.asked[0].prompt.toStdString();
        EXPECT_TRUE(fx.handed.empty()) << c.what;
        EXPECT_TRUE(form->lCancelled) << c.what;
        // QDialog's accepted result is 1. Here the dialog either stays open or ends with result 0.
        EXPECT_TRUE(form->isVisible() || form->result() == 0) << c.what;
    }
}

// The medium is catalogued with the folder's own volume label, serial and path, so a new scan of
// that folder is a duplicate. Proceed hands the options over. View existing calls the show hook
// with the existing id. Cancel and a box closed without a button end the dialog cancelled, with
// nothing handed over.
TEST(ScanDialogFlow, ScannedBeforeProceedViewExistingCancel)
{
    // 0: the box closed without a button (the program ending under it).
    for (const int32_t answer : { int32_t(zz::ResultProceed), int32_t(zz::ResultViewExisting),
             int32_t(zz::ResultCancel), int32_t(zz::ResultNone) }) {
        DialogFixture fx;
        const basApiFile::VolumeInfo v = scanVolumeName(fx.folder);
        const int32_t existing = appendMedium(fx.folder, v.VolumeLabel, v.SerialNumber);
        int32_t shown = 0;
        // The hook captures shown by reference and is removed before shown leaves scope. The
        // single queued reply answers the duplicate question, the one question asked.
        setShowExistingMedium([&](int32_t id) { shown = id; });
        fx.msg.answer(answer);
        auto form = fx.open();
        form->btnOk_Click();
        setShowExistingMedium({});
        ASSERT_EQ(fx.msg.asked.size(), 1u);
        EXPECT_EQ(fx.msg.asked[0].prompt, "CD or Folder Scanned Before!!\r\nProceed ??");
        EXPECT_EQ(fx.msg.asked[0].style, zz::ProceedViewExisting);
        EXPECT_EQ(fx.handed.size(), answer == zz::ResultProceed ? 1u : 0u);
        EXPECT_EQ(form->lCancelled, answer != zz::ResultProceed);
        EXPECT_EQ(shown, answer == zz::ResultViewExisting ? existing : 0);
    }
}

// The window's catalogue left its name before Start is pressed (renamed
// or moved while the window holds it): the refusal goes the way the scan's
// other refusals of the store go, naming where the catalogue went, and the
// dialog closes with nothing handed over to scan; whether lock calls work
// or fail.
TEST(ScanDialogFlow, ACatalogueThatLeftItsNameIsToldAndNothingIsScanned)
{
    // Collects each error the store hands to its host instead of showing it; the path argument is
    // ignored.
    struct WriteErrors : zz::store::IStoreHost {
        std::vector<zz::ZError> told;
        void handleWriteError(const QString &, const zz::ZError &error) override { told.push_back(error); }
    };
    // Runs once with working locks and once under WithoutLocks. The optional is declared before
    // the fixture, so in the failing run it outlasts the dialog.
    for (const bool locksFail : { false, true }) {
        SCOPED_TRACE(locksFail ? "lock calls fail" : "locks work");
        std::optional<zz::test::WithoutLocks> noLocks;
        if (locksFail)
            noLocks.emplace();
        DialogFixture fx;
        bool elsewhere = false;
        // As the window holds it.
        auto hold = zz::store::WriterLock::take(
            zz::store::CatalogFile::realPath(zz::CatalogPath), elsewhere);
        ASSERT_TRUE(hold);
        const QString moved = fx.box.file("Moved.cd");
        ASSERT_TRUE(QFile::rename(zz::CatalogPath, moved));
        auto form = fx.open();
        WriteErrors host;
        // The host is set only around OK and reset before host leaves scope; exactly one error
        // must reach it.
        zz::store::setHost(&host);
        form->btnOk_Click();
        zz::store::setHost(nullptr);
        ASSERT_EQ(host.told.size(), 1u);
        // The refusal is classed as Overwritten, and the error's second path is where the file was
        // moved to.
        EXPECT_EQ(zz::store::refusedReason(host.told[0]), zz::store::Refused::Overwritten)
            << host.told[0].description().toStdString();
        EXPECT_EQ(host.told[0].paths().value(1), moved);
        EXPECT_TRUE(fx.handed.empty());
        EXPECT_TRUE(form->lCancelled);
        // The dialog ends rejected, as with Cancel.
        EXPECT_EQ(form->result(), int(QDialog::Rejected));
        // No new catalogue is made under the name.
        EXPECT_FALSE(QFile::exists(zz::CatalogPath));
    }
}

// Opened for the medium it catalogues, the dialog shows that medium's folder, and OK asks nothing:
// the entry being rescanned does not count as an earlier scan of itself. The options carry the
// medium's id, so the rescan is tied to that entry.
TEST(ScanDialogFlow, RescanOfItsOwnEntryIsNoDuplicate)
{
    DialogFixture fx;
    const basApiFile::VolumeInfo v = scanVolumeName(fx.folder);
    const int32_t id = appendMedium(fx.folder, v.VolumeLabel, v.SerialNumber);
    auto form = fx.open(false, id);
    EXPECT_EQ(form->uFolderBrowser1->Text(), fx.folder);
    form->btnOk_Click();
    EXPECT_TRUE(fx.msg.asked.empty());
    ASSERT_EQ(fx.handed.size(), 1u);
    EXPECT_EQ(fx.handed[0].nCdId, id);
}

// With noScan the folder browser is hidden and OK stores a medium at once. nCurrentCdId is its id,
// the typed text becomes both name and label, and TotalSize is 0. MediaType is 5 here, where
// appendMedium writes 3.
TEST(ScanDialogFlow, NoScanAddsACommittedMedium)
{
    DialogFixture fx;
    auto form = fx.open(true);
    EXPECT_TRUE(form->uFolderBrowser1->isHidden());
    form->fldDataLabel->setText("Box of floppies");
    form->btnOk_Click();
    ASSERT_GT(form->nCurrentCdId, 0);
    EXPECT_EQ(mediaCount(), 1);
    classData data;
    const CdTransfer cd = basClasses::recCdGet(data, form->nCurrentCdId);
    EXPECT_EQ(cd.Name, "Box of floppies");
    EXPECT_EQ(cd.Label, "Box of floppies");
    EXPECT_EQ(cd.TotalSize, 0);
    EXPECT_EQ(cd.MediaType, 5);
}

// The catalogue is replaced after the dialog opened. OK then leaves nCurrentCdId at 0 and leaves
// the file byte for byte as it was.
TEST(ScanDialogFlow, NoScanFailureGivesZero)
{
    DialogFixture fx;
    auto form = fx.open(true);
    // The catalogue has been replaced by something that is no catalogue.
    scanfix::writeFile(zz::CatalogPath, QByteArray(600, 'x'));
    form->btnOk_Click();
    EXPECT_EQ(form->nCurrentCdId, 0);
    QFile f(zz::CatalogPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(600, 'x')) << "nothing was written into it";
}

// AddCdDirect, with an empty path and disk id 0, stores a medium named with the folder's volume
// label. Asked with that label, disk id 0 and the folder's drive key, the check reports 0: the
// empty path keeps the entry from being a duplicate, as in the table's last case.
TEST(ScanDialogFlow, MediumAddedWithoutScanIsNoDuplicate)
{
    DialogFixture fx;
    const QString label = scanVolumeName(fx.folder).VolumeLabel;
    EXPECT_GT(AddCdDirect(label, "", 0), 0);
    const auto media = catalogedMedia();
    ASSERT_EQ(media.size(), 1u);
    EXPECT_EQ(IsCdScannedBefore(media, 0, label, 0, mediumKey(basApiFile::GetDriveName(fx.folder))), 0);
}

// The first dialog is cancelled and destroyed inside the block. The second opens with the include
// filter and the directories-only box the first one left, so Cancel stores them too.
TEST(ScanDialogFlow, CancelStillRemembersFilters)
{
    DialogFixture fx;
    {
        auto form = fx.open();
        form->fldFilesInclude->setCurrentText("*.raw");
        form->chkScanDirectoriesOnly->setChecked(true);
        form->btnCancel_Click();
        EXPECT_TRUE(form->lCancelled);
    }
    auto again = fx.open();
    EXPECT_EQ(again->fldFilesInclude->currentText(), "*.raw");
    EXPECT_TRUE(again->chkScanDirectoriesOnly->isChecked());
}

// load lists only the type 5 drives, as "path: label", which is three of the four here, and ticks
// the entry for the current drive. The current drive, given with a trailing separator, ticks the
// entry listed without one. The not-ready drive keeps its device path and the not-ready label.
TEST(DriveChooser, EntriesTickAndAnswer)
{
    zz::test::SandboxDir box;
    FakeDrives drives;
    drives.list = { drive("/media/ann/ONE", 5, true, "ONE"), drive("/media/ann/TWO", 5, true, "TWO"),
        drive("/dev/sr2", 5, false), drive("/media/ann/STICK", 2, true) };

    frmChangeBaseCd form;
    form.load("Select the CD Drive Where\r\nDisc\r\ncan be found!!", "/media/ann/TWO/");
    ASSERT_EQ(form.List1->count(), 3) << "only optical drives are listed";
    EXPECT_EQ(form.List1->item(0)->text(), "/media/ann/ONE: ONE");
    EXPECT_EQ(form.List1->item(2)->text(), "/dev/sr2: ..Disk Not Ready..");
    EXPECT_EQ(form.List1->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(form.List1->item(0)->checkState(), Qt::Unchecked);

    // Ticking another entry unticks the first and makes it the answer.
    form.List1->item(2)->setCheckState(Qt::Checked);
    EXPECT_EQ(form.List1->item(1)->checkState(), Qt::Unchecked);
    // OK copies the answer into strNewDrive; a drive that is not ready can be chosen.
    form.btnChange_Click();
    EXPECT_EQ(form.strNewDrive, "/dev/sr2");

    // A second chooser over the same fake drives, with no current drive: nothing starts ticked,
    // and with no current row OK leaves strNewDrive empty.
    frmChangeBaseCd none;
    none.load("prompt", "");
    for (int i = 0; i < none.List1->count(); ++i)
        EXPECT_EQ(none.List1->item(i)->checkState(), Qt::Unchecked);
    none.List1->setCurrentRow(-1);
    none.btnChange_Click();
    EXPECT_EQ(none.strNewDrive, "") << "OK without a current entry is Cancel";
}

namespace
{

// An optical drive holding the three-track audio disc of the TOC examples.
struct AudioDrive {
    zz::test::FakeCdromDevice device;
    AudioDrive()
    {
        // status and responses are keyed by the one device path listed in drives.
        device.drives = { "/dev/sr0" };
        device.status["/dev/sr0"] = zz::cd::DriveStatus::DiscOk;
        device.responses["/dev/sr0"] = zz::test::mmcResponse(1, 3,
            { { 0x10, 1, 0, 2, 0 }, { 0x10, 2, 4, 6, 27 }, { 0x10, 3, 7, 8, 0 },
                { 0x10, 0xAA, 10, 50, 15 } });
    }
};

// Where the gallery pictures go. It is empty when ZZ_GALLERY_DIR is unset, which makes the gallery
// test skip.
QString galleryDir()
{
    return qEnvironmentVariable("ZZ_GALLERY_DIR");
}

} // namespace

// The device path is given as the folder, and detection finds the audio disc. The media type
// becomes kAudioCdType, album and time come from the TOC (10:48 as worked above), and the label
// field is disabled and follows the album. On OK the global AudioCdInfo carries the edited album,
// the artist and the three tracks.
TEST(ScanDialogFlow, AudioCdShowsItsPageAndHandsOverTracks)
{
    DialogFixture fx;
    AudioDrive cd;
    auto form = std::make_unique<frmScan>();
    form->setHandOver([&](const ScanOptions &o) { fx.handed.push_back(o); });
    form->prepare(false, 0, 0, "/dev/sr0");
    form->detectNow();
    EXPECT_EQ(form->nMediaType, kAudioCdType);
    EXPECT_EQ(form->txtLabelInternal->text(), "Audio CD");
    EXPECT_EQ(form->fldAudioAlbum->text(), "Audio CD");
    EXPECT_EQ(form->fldAudioTime->text(), "10:48");
    EXPECT_EQ(form->fldAudioTracks->text(), "3");
    EXPECT_FALSE(form->fldDataLabel->isEnabled());
    // The album title is the medium's name, also as the user edits it.
    form->fldAudioAlbum->setText("Live Album");
    EXPECT_EQ(form->fldDataLabel->text(), "Live Album");
    form->fldAudioArtist->setText("Band");
    form->btnOk_Click();
    ASSERT_EQ(fx.handed.size(), 1u);
    EXPECT_EQ(fx.handed[0].cdType, kAudioCdType);
    EXPECT_EQ(fx.handed[0].strLabelInternal, "Audio CD");
    EXPECT_EQ(zz::AudioCdInfo.Album, "Live Album");
    EXPECT_EQ(zz::AudioCdInfo.Artist, "Band");
    ASSERT_EQ(zz::AudioCdInfo.Tracks.size(), 3u);
    EXPECT_EQ(zz::AudioCdInfo.Tracks[2].Time, "3:42");
}

// Start pressed at once after typing, before detection has read the new
// text: what is handed over is the typed folder, named after itself, not the
// medium detected before (a folder's name, or an audio CD's kind).
TEST(ScanDialogFlow, StartRightAfterTypingHandsOverTheTypedFolder)
{
    // Run from an audio disc and from the photos folder. The typed folder goes straight to OK with
    // no detection in between. The options are built from that typed path, with its name as label
    // and a type other than audio.
    for (const bool audioBefore : { false, true }) {
        DialogFixture fx;
        AudioDrive cd;
        const QString music = fx.box.file("music");
        scanfix::makeDir(music);
        std::unique_ptr<frmScan> form;
        if (audioBefore) {
            form = std::make_unique<frmScan>();
            form->setHandOver([&](const ScanOptions &o) { fx.handed.push_back(o); });
            form->prepare(false, 0, 0, "/dev/sr0");
            form->detectNow();
            ASSERT_EQ(form->nMediaType, kAudioCdType);
        } else {
            form = fx.open();
            ASSERT_EQ(form->fldDataLabel->text(), "photos");
        }
        form->uFolderBrowser1->setText(music);
        form->btnOk_Click();
        ASSERT_EQ(fx.handed.size(), 1u) << audioBefore;
        EXPECT_EQ(fx.handed[0].strPath, music + "/") << audioBefore;
        EXPECT_EQ(fx.handed[0].strLabel, "music") << audioBefore;
        EXPECT_NE(fx.handed[0].cdType, kAudioCdType) << audioBefore;
    }
}

// Detection on the empty drive shows the not-ready label. OK then refuses with one message and
// hands nothing over.
TEST(ScanDialogFlow, EmptyDriveIsRefusedAsNotReady)
{
    DialogFixture fx;
    zz::test::FakeCdromDevice device;
    device.drives = { "/dev/sr0" };
    device.status["/dev/sr0"] = zz::cd::DriveStatus::NoDisc;
    auto form = fx.open();
    form->uFolderBrowser1->setText("/dev/sr0");
    form->detectNow();
    EXPECT_EQ(form->txtLabelInternal->text(), "..Disk Not Ready..");
    form->btnOk_Click();
    ASSERT_EQ(fx.msg.asked.size(), 1u);
    EXPECT_EQ(fx.msg.asked[0].prompt, "No CD Found to Scan or CD Not Ready");
    EXPECT_TRUE(fx.handed.empty());
}

// The catalogue already holds an Audio CD entry at /dev/sr0/ with disk id 0, and no detection runs
// after the path is typed. OK asks the duplicate question first. After Proceed, the missing disc
// still stops the scan with the not-ready message, so two questions are asked and nothing is
// handed over.
TEST(ScanDialogFlow, DuplicateQuestionComesBeforeNotReady)
{
    DialogFixture fx;
    zz::test::FakeCdromDevice device;
    device.drives = { "/dev/sr0" };
    device.status["/dev/sr0"] = zz::cd::DriveStatus::NoDisc;
    appendMedium("/dev/sr0/", "Audio CD", 0);
    fx.msg.answer(zz::ResultProceed);
    auto form = fx.open();
    form->uFolderBrowser1->setText("/dev/sr0");
    form->btnOk_Click();
    ASSERT_EQ(fx.msg.asked.size(), 2u);
    EXPECT_EQ(fx.msg.asked[0].prompt, "CD or Folder Scanned Before!!\r\nProceed ??");
    EXPECT_EQ(fx.msg.asked[1].prompt, "No CD Found to Scan or CD Not Ready");
    EXPECT_TRUE(fx.handed.empty());
}

// The dialog's three pages as pictures for a person to look at.
TEST(GalleryScanDialog, ThreeTabs)
{
    // Runs only when a folder for the pictures is given. The fixture is built after the check, so
    // a skipped run makes no sandbox.
    if (galleryDir().isEmpty())
        GTEST_SKIP() << "ZZ_GALLERY_DIR not set";
    DialogFixture fx;
    {
        auto form = fx.open();
        // Each form is shown before it is grabbed. This first picture is taken after detection has
        // filled in the folder's values.
        form->show();
        form->detectNow();
        form->grab().save(galleryDir() + "/scan-dialog-general.png");
        // Switching the tab strip to tab 2 gives the picture saved as the advanced page.
        form->uTabStrip1->setSelectedTab(2);
        form->grab().save(galleryDir() + "/scan-dialog-advanced.png");
    }
    // The folder dialog is gone before the audio drive is faked. The second form is prepared on
    // the device path with a callback that discards what it is handed.
    AudioDrive cd;
    auto form = std::make_unique<frmScan>();
    form->setHandOver([](const ScanOptions &) {});
    form->prepare(false, 0, 0, "/dev/sr0");
    form->show();
    form->detectNow();
    form->grab().save(galleryDir() + "/scan-dialog-audio.png");
}

namespace
{

// Renames a catalogued medium and gives it notes and a category, as the
// views do.
int32_t giveMedium(int32_t id, const QString &name, const QString &notes)
{
    classData data;
    CategoryTransfer cat;
    cat.Name = "Backups";
    // A new category named Backups is appended on each call. Its id is returned for comparison
    // with nCategoryId and the stored Category.
    const int32_t category = basClasses::recCatAppend(data, cat);
    // Name and notes go through the record's setters first. The transfer record is read after
    // them, and only its Category is changed before it is put back.
    data.GetCdGoto(id).SetCdName(name, true);
    data.GetCdGoto(id).SetCdNotes(notes, true);
    CdTransfer cd = basClasses::recCdGet(data, id);
    cd.Category = category;
    basClasses::recCdPut(data, cd);
    return category;
}

// Selects the field's text so the key clicks replace it, the way a user types over a proposed
// name. keyClicks sends key events to the widget instead of setting the text.
void typeInto(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
}

} // namespace

// Rename a medium, rescan it: the dialog shows the user's name, notes and
// category and hands them over, however often detection runs; another folder
// or a name typed in the dialog still takes effect.
TEST(ScanDialogFlow, RescanKeepsWhatTheUserGaveTheMedium)
{
    // Each case acts on a dialog opened to rescan a medium renamed "data4" with notes and a
    // category. The shown and handed name follows valueAfterDetection: the given name on the
    // medium's own folder, the detected name on another folder, and a typed name over both. Notes
    // and category are handed over in every case.
    struct Case {
        const char *what;
        std::function<void(DialogFixture &, frmScan &)> act;
        QString name;
    };
    // Sets the browser text and runs detection at once, as picking a folder would.
    const auto chooseFolder = [](frmScan &form, const QString &folder) {
        form.uFolderBrowser1->setText(folder);
        form.detectNow();
    };
    const Case cases[] = {
        { "untouched", [](DialogFixture &, frmScan &) {}, "data4" },
        { "detected again", [](DialogFixture &, frmScan &form) { form.detectNow(); }, "data4" },
        { "another folder", [&](DialogFixture &fx, frmScan &form) { chooseFolder(form, fx.box.file("music")); },
            "music" },
        { "another folder and back",
            [&](DialogFixture &fx, frmScan &form) {
                chooseFolder(form, fx.box.file("music"));
                // Returning with a trailing separator still counts as the medium's own folder, so
                // "data4" comes back.
                chooseFolder(form, fx.folder + "/");
            },
            "data4" },
        { "name typed",
            [](DialogFixture &, frmScan &form) {
                typeInto(form.fldDataLabel, "mine");
                form.detectNow();
            },
            "mine" },
        { "name typed, then another folder",
            [&](DialogFixture &fx, frmScan &form) {
                typeInto(form.fldDataLabel, "mine");
                chooseFolder(form, fx.box.file("music"));
            },
            "mine" },
    };
    for (const Case &c : cases) {
        DialogFixture fx;
        scanfix::makeDir(fx.box.file("music"));
        const basApiFile::VolumeInfo v = scanVolumeName(fx.folder);
        // Stored with a trailing separator, unlike fx.folder; the folder comparison ignores the
        // difference.
        const int32_t id = appendMedium(fx.folder + "/", v.VolumeLabel, v.SerialNumber);
        const int32_t category = giveMedium(id, "data4", "spare copies");
        auto form = fx.open(false, id);
        c.act(fx, *form);
        EXPECT_EQ(form->fldDataLabel->text(), c.name) << c.what;
        form->btnOk_Click();
        ASSERT_EQ(fx.handed.size(), 1u) << c.what;
        EXPECT_EQ(fx.handed[0].nCdId, id) << c.what;
        EXPECT_EQ(fx.handed[0].strLabel, c.name) << c.what;
        EXPECT_EQ(fx.handed[0].strNotes, "spare copies") << c.what;
        EXPECT_EQ(fx.handed[0].nCategoryId, category) << c.what;
    }
}

// The same through the scan into the catalogue: the rescanned medium keeps
// the name, notes and category it was given after its first scan.
TEST(ScanDialogFlow, RescanAfterRenameStoresTheUsersName)
{
    // A full round trip: the dialog's options go into ScanEngine over a fake volume rooted at the
    // sandbox, writing into the catalogue through StoreScanCatalog.
    DialogFixture fx;
    scanfix::FakeVolume volume;
    volume.root = fx.box.path();
    // Opens the dialog for id (0 for a new medium), presses OK and scans with what was handed
    // over. It returns 0 when the dialog handed nothing, and otherwise ScanCd's result, which the
    // test reads as the medium's id.
    const auto scan = [&](int32_t id) {
        fx.handed.clear();
        auto form = fx.open(false, id);
        form->btnOk_Click();
        if (fx.handed.size() != 1u)
            return 0;
        StoreScanCatalog catalog;
        ScanEngine engine(catalog, volume);
        engine.SetVars(fx.handed[0]);
        return engine.ScanCd();
    };
    const int32_t first = scan(0);
    ASSERT_GT(first, 0);
    {
        classData data;
        ASSERT_EQ(basClasses::recCdGet(data, first).Name, "photos");
    }
    const int32_t category = giveMedium(first, "data4", "spare copies");
    // The second scan rescans the first id. The catalogue still has one medium, and its name,
    // notes and category are the ones given after the first scan.
    const int32_t second = scan(first);
    ASSERT_GT(second, 0);
    EXPECT_EQ(mediaCount(), 1);
    classData data;
    const CdTransfer cd = basClasses::recCdGet(data, second);
    EXPECT_EQ(cd.Name, "data4");
    EXPECT_EQ(cd.Notes, "spare copies");
    EXPECT_EQ(cd.Category, category);
}

// An audio CD names itself after its album and used to start without notes:
// a rescan keeps its name and notes there too, and notes typed before the
// disc was chosen stay.
TEST(ScanDialogFlow, AudioRescanKeepsNameAndNotes)
{
    {
        // A catalogued Audio CD at /dev/sr0/ is given its own name and notes. prepare gets its id
        // but no folder, and detection still lands on the audio disc. The album shows the given
        // name, the notes show, and OK hands over both.
        DialogFixture fx;
        AudioDrive cd;
        const int32_t id = appendMedium("/dev/sr0/", "Audio CD", 0);
        giveMedium(id, "Beatles 1", "from Ann");
        auto form = std::make_unique<frmScan>();
        form->setHandOver([&](const ScanOptions &o) { fx.handed.push_back(o); });
        form->prepare(false, id, 0);
        form->detectNow();
        ASSERT_EQ(form->nMediaType, kAudioCdType);
        EXPECT_EQ(form->fldAudioAlbum->text(), "Beatles 1");
        EXPECT_EQ(form->fldDataNotes->toPlainText(), "from Ann");
        form->btnOk_Click();
        ASSERT_EQ(fx.handed.size(), 1u);
        EXPECT_EQ(fx.handed[0].strNotes, "from Ann");
        EXPECT_EQ(zz::AudioCdInfo.Album, "Beatles 1");
    }
    {
        // A new scan where notes are typed before the device path is chosen. Detection fills the
        // album from the disc and leaves the typed notes.
        DialogFixture fx;
        AudioDrive cd;
        auto form = fx.open();
        form->fldDataNotes->setFocus();
        QTest::keyClicks(form->fldDataNotes, "lent to Bob");
        form->uFolderBrowser1->setText("/dev/sr0");
        form->detectNow();
        ASSERT_EQ(form->nMediaType, kAudioCdType);
        EXPECT_EQ(form->fldAudioAlbum->text(), "Audio CD") << "a new disc takes the detected album";
        EXPECT_EQ(form->fldDataNotes->toPlainText(), "lent to Bob");
    }
}
