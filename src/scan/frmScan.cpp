/*
 * Sets up the scan of a folder or disc, or adds a medium without any scan. prepare fills the
 * fields from a catalogued medium or from the default drive, and the first activation runs detect.
 * detect reads the chosen path's label, media type and, for discs, the table of contents, then
 * shows the General and Advanced tabs for data or the General and Audio tabs for an audio CD.
 * Audio names come from a cache keyed by the table of contents, from a local database, or from a
 * server lookup whose answer arrives later in serverLookupFinished. Any new choice of medium drops
 * a running lookup. btnOk_Click detects again if the path changed, checks the folder, the
 * catalogue and earlier scans, then hands ScanOptions on through m_handOver, and AddMediumWithScan
 * chains this dialog to the animation window's scan.
 */
#include "scan/frmScan.h"

#include "controls/uTabStrip.h"
#include "platform/MsgBox.h"
#include "platform/OleTypes.h"
#include "platform/ZError.h"
#include "platform/basApiFile.h"
#include "platform/basError.h"
#include "scan/ScanDialogLogic.h"
#include "scan/ScanVolume.h"
#include "scan/cd/CdDevice.h"
#include "scan/cd/uFreeDb.h"
#include "scan/frmAnimation.h"
#include "services/FolderBrowser.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/WindowFunctions.h"
#include "shellbase/basLanguage.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QShowEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace zz::scan;

namespace
{

const QString kCrLf = QStringLiteral("\r\n");
const QString kTabGeneral = QStringLiteral("General Information");
const QString kTabAdvanced = QStringLiteral("Advanced");
const QString kTabAudio = QStringLiteral("Audio CD Information");
// Detection waits for a pause in typing before it reads the drive.
constexpr int kDetectDelayMs = 400;

// Layout sizes below are written in twips and turned into pixels here, e.g. px(100) for the grid
// margins.
int px(int twips)
{
    return zz::twipsToPixels(twips);
}

// The reverse of px: SaveSettings stores the window size in twips, and RestoreSettings turns it
// back through px.
int tw(int pixels)
{
    return pixels * zz::kTwipsPerPixel;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

// Editable with NoInsert, so a typed pattern stays as the current text without being added to the
// list.
QComboBox *patternList(QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    // Lists the user often wants; any other can be typed.
    c->addItems({ QStringLiteral("*.*"), QStringLiteral("*.mp3;*.ogg;*.flac"),
        QStringLiteral("*.jpg;*.png;*.gif"), QStringLiteral("*.doc;*.pdf;*.txt") });
    return c;
}

// The names a finished lookup found; the times from the table of contents stay.
void takeLookupNames(const uFreeDb &db, AudioCdInfoValues &info)
{
    // Only the names are replaced. Track n (counted from 0) takes the lookup's name for track
    // number n + 1, and the length of the list is kept.
    info.Album = db.GetAlbumName();
    info.Artist = db.GetArtistName();
    info.Category = db.GetAlbumCategory();
    info.Year = db.GetAlbumYear();
    for (size_t n = 0; n < info.Tracks.size(); ++n)
        info.Tracks[n].Name = db.GetTrackName(static_cast<int16_t>(n + 1));
}

// The table of contents as numbers.
int tocNumbers(const QString &toc)
{
    // Counts the space-separated items of the table of contents, ignoring runs of spaces, e.g. "
    // 150 2000 4000 " gives 3.
    return int(toc.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
}

} // namespace

frmScan::frmScan(QWidget *parent)
    : QDialog(parent)
{
    // The whole dialog is built here. prepare must run after construction and before exec.
    Form_Load();
}

frmScan::~frmScan()
{
    // A lookup still running is disconnected and cancelled before the uFreeDb1 member it uses is
    // destroyed.
    dropServerLookup();
}

void frmScan::Form_Load()
{
    try {
        const auto &text = zz::LanguageStrings;
        setWindowTitle(text.ScanCaptionScan.isEmpty() ? QStringLiteral("Scan") : text.ScanCaptionScan);
        setSizeGripEnabled(true);
        // Created before the connects below that take uFreeDb1.get().
        uFreeDb1 = std::make_unique<uFreeDb>();

        lblDrive = caption(
            text.ScanCaptionDrive.isEmpty() ? QStringLiteral("Drive") : text.ScanCaptionDrive, this);
        uFolderBrowser1 = new uFolderBrowser(this);
        lblLabelInternal = caption(
            text.ScanCaptionCdLabel.isEmpty() ? QStringLiteral("CD Label") : text.ScanCaptionCdLabel, this);
        txtLabelInternal = new QLineEdit(this);
        txtLabelInternal->setReadOnly(true);
        btnOK = new QPushButton(
            text.ScanCaptionStart.isEmpty() ? QStringLiteral("Start") : text.ScanCaptionStart, this);
        btnOK->setDefault(true);
        btnCancel = new QPushButton(
            text.ScanCaptionCancel.isEmpty() ? QStringLiteral("Cancel") : text.ScanCaptionCancel, this);
        uTabStrip1 = new zz::uTabStrip(this);
        uTabStrip1->setBorderGap(5);

        // General Information.
        picGeneral = new QWidget(this);
        lblMyLabel = caption(QStringLiteral("My Label "), picGeneral);
        fldDataLabel = new QLineEdit(picGeneral);
        lblNotes = caption(
            text.ScanCaptionNotes.isEmpty() ? QStringLiteral("Notes") : text.ScanCaptionNotes, picGeneral);
        fldDataNotes = new QPlainTextEdit(picGeneral);
        fldDataNotes->setTabChangesFocus(true);
        lblCategory = caption(
            text.ScanCaptionCategory.isEmpty() ? QStringLiteral("Category") : text.ScanCaptionCategory,
            picGeneral);
        uComboCategory1 = makeCategoryField(picGeneral);
        auto *g = new QGridLayout(picGeneral);
        g->addWidget(lblMyLabel, 0, 0);
        g->addWidget(fldDataLabel, 0, 1);
        g->addWidget(lblNotes, 1, 0, Qt::AlignTop);
        g->addWidget(fldDataNotes, 1, 1);
        g->addWidget(lblCategory, 2, 0);
        g->addWidget(uComboCategory1->widget(), 2, 1);
        g->setRowStretch(1, 1);

        // Advanced.
        picAdvanced = new QWidget(this);
        fldFilesInclude = patternList(picAdvanced);
        fldFilesExclude = patternList(picAdvanced);
        // The exclude list starts with an empty entry instead of "*.*", so excluding nothing can
        // be picked from the list.
        fldFilesExclude->setItemText(0, QString());
        chkScanZip = new QCheckBox(QStringLiteral("Scan Zip Contents"), picAdvanced);
        chkScanMp3 = new QCheckBox(QStringLiteral("Extract MP3 Tags"), picAdvanced);
        chkScanDirectoriesOnly
            = new QCheckBox(QStringLiteral("Scan Directories Only (No Files)"), picAdvanced);
        chkEnhancedCd = new QCheckBox(QStringLiteral("Treat as Enhanced Audio CD"), picAdvanced);
        // Stays disabled until detect finds a multi-session disc.
        chkEnhancedCd->setEnabled(false);
        auto *a = new QGridLayout(picAdvanced);
        a->addWidget(caption(QStringLiteral("Include Files With Extentions"), picAdvanced), 0, 0);
        a->addWidget(fldFilesInclude, 0, 1);
        a->addWidget(caption(QStringLiteral("Exclude Files With Extentions"), picAdvanced), 1, 0);
        a->addWidget(fldFilesExclude, 1, 1);
        a->addWidget(chkScanZip, 2, 0, 1, 2);
        a->addWidget(chkScanMp3, 3, 0, 1, 2);
        a->addWidget(chkScanDirectoriesOnly, 4, 0, 1, 2);
        a->addWidget(chkEnhancedCd, 5, 0, 1, 2);
        a->setColumnStretch(1, 1);
        a->setRowStretch(6, 1);

        // Audio CD Information.
        picAudio = new QWidget(this);
        auto *au = new QGridLayout(picAudio);
        const auto audioField = [&](const QString &label, int row) {
            auto *f = new QLineEdit(picAudio);
            au->addWidget(caption(label, picAudio), row, 0);
            au->addWidget(f, row, 1);
            return f;
        };
        fldAudioAlbum = audioField(QStringLiteral("Album"), 0);
        fldAudioArtist = audioField(QStringLiteral("Artist"), 1);
        fldAudioCategory = audioField(QStringLiteral("Category"), 2);
        fldAudioYear = audioField(QStringLiteral("Year"), 3);
        fldAudioTime = audioField(QStringLiteral("Time"), 4);
        fldAudioTracks = audioField(QStringLiteral("Tracks"), 5);
        // The count comes from the disc, so it is shown but not edited.
        fldAudioTracks->setReadOnly(true);
        au->setRowStretch(6, 1);

        // The waiting page stands over the tab strip while the disc is read.
        picLoading = new QWidget(this);
        lblContactingFreeDb = new QLabel(picLoading);
        lblContactingFreeDb->setAlignment(Qt::AlignCenter);
        lblContactingFreeDb->setWordWrap(true);
        auto *lo = new QVBoxLayout(picLoading);
        lo->addWidget(lblContactingFreeDb);

        // None of the pages shows until SetTabs puts them in the tab strip, or WaitingShow shows
        // the waiting page.
        for (QWidget *page : { picGeneral, picAdvanced, picAudio, picLoading })
            page->hide();
        lblStatus = new QLabel(this);
        lblStatus->setTextFormat(Qt::PlainText); // it may quote a server's reply
        lblStatus->setWordWrap(true);

        auto *grid = new QGridLayout(this);
        grid->setContentsMargins(px(100), px(100), px(100), px(100));
        grid->addWidget(lblDrive, 0, 0);
        grid->addWidget(uFolderBrowser1, 0, 1);
        grid->addWidget(lblLabelInternal, 1, 0);
        grid->addWidget(txtLabelInternal, 1, 1);
        grid->addWidget(btnOK, 0, 2);
        grid->addWidget(btnCancel, 1, 2);
        grid->addWidget(uTabStrip1, 2, 0, 1, 2);
        grid->addWidget(lblStatus, 3, 0, 1, 3);
        grid->setRowStretch(2, 1);
        grid->setColumnStretch(1, 1);
        uFolderBrowser1->setMinimumHeight(txtLabelInternal->sizeHint().height());

        connect(btnOK, &QPushButton::clicked, this, &frmScan::btnOk_Click);
        connect(btnCancel, &QPushButton::clicked, this, &frmScan::btnCancel_Click);
        // A new choice of medium starts without the last lookup's status.
        connect(uFolderBrowser1, &uFolderBrowser::Change, lblStatus, &QLabel::clear);
        connect(chkEnhancedCd, &QCheckBox::clicked, lblStatus, &QLabel::clear);
        // ... and a server's late answer for the last one is not wanted.
        connect(uFolderBrowser1, &uFolderBrowser::Change, this, &frmScan::dropServerLookup);
        connect(chkEnhancedCd, &QCheckBox::clicked, this, &frmScan::dropServerLookup);
        connect(uFreeDb1.get(), &uFreeDb::LookupFinished, this, &frmScan::serverLookupFinished);
        connect(uFolderBrowser1, &uFolderBrowser::Change, this, &frmScan::uFolderBrowser1_Change);
        connect(chkEnhancedCd, &QCheckBox::clicked, this, &frmScan::chkEnhancedCd_Click);
        connect(fldAudioAlbum, &QLineEdit::textChanged, this, &frmScan::fldAudioAlbum_Change);
        // What the user types is theirs: detection does not replace it.
        connect(fldDataLabel, &QLineEdit::textEdited, this, [this] { m_nameTyped = true; });
        connect(fldAudioAlbum, &QLineEdit::textEdited, this, [this] { m_nameTyped = true; });
        connect(fldDataNotes, &QPlainTextEdit::textChanged, this, [this] {
            // placeNotes sets the notes from code, and textChanged fires for that too; the guard
            // keeps such text from counting as typed. The line edits use textEdited, which code
            // changes do not emit, so they need no guard.
            if (!m_placingNotes)
                m_notesTyped = true;
        });
        // Entering a field selects its text, so typing replaces it.
        for (QWidget *field : std::initializer_list<QWidget *> { fldDataLabel, fldDataNotes, fldAudioAlbum,
                 fldAudioArtist, fldAudioCategory, fldAudioTime, fldAudioYear, uFolderBrowser1->txtFolder() })
            field->installEventFilter(this);
        // Single-shot and restarted by each change, so detect runs once, 400 ms after the last
        // keystroke.
        m_detectTimer.setSingleShot(true);
        m_detectTimer.setInterval(kDetectDelayMs);
        connect(&m_detectTimer, &QTimer::timeout, this, &frmScan::detect);

        // Defaults before the remembered values.
        fldFilesInclude->setCurrentText(QStringLiteral("*.*"));
        fldFilesExclude->setCurrentText(QString());
        chkScanMp3->setChecked(true);
        chkScanZip->setChecked(true);
        chkScanDirectoriesOnly->setChecked(false);
        // By default the options go to the shared animation window. btnOk_Click calls this only
        // when it is set.
        m_handOver = [](const ScanOptions &o) { frmAnimation::instance().SetVars(o); };

        // The designed minimum, or what the fields need in the user's font.
        const QSize needed = minimumSizeHint();
        // The height also allows for the taller of the General and Advanced pages, plus px(600).
        const int pages
            = std::max(picGeneral->minimumSizeHint().height(), picAdvanced->minimumSizeHint().height());
        setMinimumSize(
            std::max(px(8000), needed.width()), std::max(px(4500), needed.height() + pages + px(600)));
        // Runs after setMinimumSize, so a remembered size smaller than the minimum is raised to
        // it.
        RestoreSettings();
        basCommon::CenterForm(this);
    } catch (const std::exception &e) {
        logError(QStringLiteral("frmScan.Form_Load"), e, 0);
    }
}

void frmScan::RestoreSettings()
{
    const ScanDialogSettings s = RestoreScanSettings();
    // Remembered sizes are in twips. For example, a stored width whose pixel value is below the
    // minimum width comes back as the minimum width.
    resize(std::max(px(s.width), minimumWidth()), std::max(px(s.height), minimumHeight()));
    // Stored as numbers; any value other than 0 means ticked.
    chkScanMp3->setChecked(s.chkScanMp3 != 0);
    chkScanZip->setChecked(s.chkScanZip != 0);
    chkScanDirectoriesOnly->setChecked(s.chkScanDirectoriesOnly != 0);
    fldFilesInclude->setCurrentText(s.fldFilesInclude);
    fldFilesExclude->setCurrentText(s.fldFilesExclude);
}

void frmScan::SaveSettings()
{
    ScanDialogSettings s;
    s.width = tw(width());
    s.height = tw(height());
    s.chkScanMp3 = chkScanMp3->isChecked() ? 1 : 0;
    s.chkScanZip = chkScanZip->isChecked() ? 1 : 0;
    s.chkScanDirectoriesOnly = chkScanDirectoriesOnly->isChecked() ? 1 : 0;
    s.fldFilesInclude = fldFilesInclude->currentText();
    s.fldFilesExclude = fldFilesExclude->currentText();
    SaveScanSettings(s);
}

bool frmScan::ScanCd(int32_t nCdId, int32_t nCategoryOverride, const QString &initialFolder)
{
    // Returns true when the dialog ended without a completed OK, so AddMediumWithScan starts no
    // scan.
    return basError::trap("frmScan.ScanCd", zz::LogAndPassOn, QString(), [&] {
        frmScan form;
        form.prepare(false, nCdId, nCategoryOverride, initialFolder);
        form.exec();
        return form.lCancelled;
    });
}

int32_t frmScan::ScanCdNoScan(int32_t nCdId, int32_t nCategoryOverride)
{
    return basError::trap("frmScan.ScanCd", zz::LogAndPassOn, QString(), [&] {
        frmScan form;
        form.prepare(true, nCdId, nCategoryOverride);
        form.exec();
        // The id AddCdDirect gave on OK; after a cancel, still the id passed in.
        return form.nCurrentCdId;
    });
}

void frmScan::prepare(bool noScan, int32_t nCdId, int32_t nCategoryOverride, const QString &initialFolder)
{
    // While this is set, the Change signals raised by setText below neither start the timer nor
    // run detect.
    lInitialising = true;
    lNoScan = noScan;
    // Without a scan there is no drive to pick, so the drive and label rows are hidden.
    for (QWidget *w : { static_cast<QWidget *>(uFolderBrowser1), static_cast<QWidget *>(lblDrive),
             static_cast<QWidget *>(lblLabelInternal), static_cast<QWidget *>(txtLabelInternal) })
        w->setVisible(!noScan);
    // Any close that is not a completed OK counts as cancelled.
    lCancelled = true;
    nCurrentCdId = nCdId;
    m_given = {};
    QString label, notes;
    int32_t category = 0;
    // Below 1 means a new medium: the path comes from initialFolder, or the default drive when
    // none is given, and the name proposed is the volume label.
    if (nCdId < 1) {
        if (initialFolder.isEmpty())
            SelectDefaultCD();
        else
            uFolderBrowser1->setText(basApiFile::RemoveTrailingSlash(initialFolder));
        if (!noScan) {
            txtLabelInternal->setText(scanVolumeName(uFolderBrowser1->Text()).VolumeLabel);
            label = txtLabelInternal->text();
        }
    } else {
        // An existing medium: m_given keeps its path, name and notes, so detection on that same
        // folder can keep them.
        classData data;
        const CdTransfer cd = basClasses::recCdGet(data, nCdId);
        uFolderBrowser1->setText(basApiFile::RemoveTrailingSlash(cd.BasePath));
        label = cd.Name;
        notes = cd.Notes;
        category = cd.Category;
        m_given = { uFolderBrowser1->Text().trimmed(), label, notes };
    }
    // An override above 0 replaces the stored category.
    if (nCategoryOverride > 0)
        category = nCategoryOverride;
    fldDataLabel->setText(label);
    placeNotes(notes);
    // What prepare placed counts as not typed, so detection may still replace it.
    m_nameTyped = false;
    m_notesTyped = false;
    uComboCategory1->setCategoryId(category);
    lInitialising = false;
}

void frmScan::SelectDefaultCD()
{
    basError::trap("frmScan.SelectDefaultCD", zz::LogAndPassOn, QString(),
        [&] { uFolderBrowser1->setText(zz::scan::SelectDefaultCD(driveList().drives(), QDir::homePath())); });
}

void frmScan::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows from the program queue Form_Activate, run once the show has finished. lActivated
    // makes it act once.
    if (!event->spontaneous())
        QTimer::singleShot(0, this, &frmScan::Form_Activate);
}

void frmScan::Form_Activate()
{
    try {
        if (lActivated)
            return;
        lActivated = true;
        // The no-scan mode has only the General tab and never reads a drive.
        if (lNoScan) {
            SetTabs(kTabGeneral, QString(), QString());
            uTabStrip1->setSelectedTab(1);
        } else {
            // Called directly instead of through the timer, since the first detection need not
            // wait.
            detect();
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("frmScan.Form_Activate"), e, 0);
    }
}

// An empty caption leaves its tab out, e.g. SetTabs(kTabGeneral, QString(), kTabAudio) for an
// audio CD. The strip is rebuilt from nothing each time, and its first tab is selected.
void frmScan::SetTabs(const QString &tab1, const QString &tab2, const QString &tab3)
{
    basError::trap("frmScan.SetTabs", zz::LogAndPassOn, QString(), [&] {
        uTabStrip1->setVisible(true);
        uTabStrip1->Clear();
        for (QWidget *page : { picGeneral, picAdvanced, picAudio })
            page->hide();
        const auto tabWidth = [&](int designed, const QString &caption) {
            return uTabStrip1->FittedTabWidth(designed, caption);
        };
        if (!tab1.isEmpty())
            uTabStrip1->AddTab(
                tabWidth(120, tab1), QStringLiteral("tab1"), tab1, QPixmap(), picGeneral, false);
        if (!tab2.isEmpty())
            uTabStrip1->AddTab(
                tabWidth(100, tab2), QStringLiteral("tab2"), tab2, QPixmap(), picAdvanced, false);
        if (!tab3.isEmpty())
            uTabStrip1->AddTab(tabWidth(120, tab3), QStringLiteral("tab3"), tab3, QPixmap(), picAudio, false);
        uTabStrip1->setSelectedTab(1);
        uTabStrip1->DrawTab();
    });
}

void frmScan::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeLoadingPage();
}

// The waiting page takes the tab strip's place; raise keeps it above the strip. Called on each
// resize and before the page is shown.
void frmScan::placeLoadingPage()
{
    picLoading->setGeometry(uTabStrip1->geometry());
    picLoading->raise();
}

void frmScan::uFolderBrowser1_Change()
{
    // Changes during prepare or before the first activation are ignored; the first activation runs
    // detect itself.
    if (lInitialising || !lActivated)
        return;
    // Typing a path changes it per keystroke; the drive is read once the
    // user pauses.
    m_detectTimer.start();
}

void frmScan::detectNow()
{
    m_detectTimer.stop();
    detect();
}

void frmScan::detect()
{
    try {
        // Guards the timer and the Enhanced box, which can call in while prepare fills the fields.
        if (lInitialising)
            return;
        m_detectTimer.stop();
        // Buttons are disabled while the drive is read. processEvents paints that state but
        // excludes user input, so no click arrives half way through.
        uTabStrip1->hide();
        for (QWidget *page : { picGeneral, picAdvanced, picAudio })
            page->hide();
        btnOK->setEnabled(false);
        btnCancel->setEnabled(false);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

        const QString text = uFolderBrowser1->Text().trimmed();
        // btnOk_Click compares m_detectedText with the box's text to tell whether this detection
        // still applies.
        m_detected = true;
        m_detectedText = text;
        IScanVolume &volume = systemVolume();
        // Empty text reads no drive: the label shows the not-ready text and the media type is 0.
        const QString root = text.isEmpty() ? QString() : volume.driveRoot(text);
        txtLabelInternal->setText(
            text.isEmpty() ? basApiFile::diskNotReadyText() : scanVolumeName(root).VolumeLabel);
        chkEnhancedCd->setEnabled(false);
        nMediaType = text.isEmpty() ? 0 : volume.GetMediaType(text);

        // Only media type 5 gets the disc checks: the device is resolved, and its table of
        // contents and disc kind are read.
        if (nMediaType == 5) {
            const QString device = zz::cd::resolveCdDevice(text);
            const QString toc = device.isEmpty() ? QString() : uFreeDb1->GetMediaTOC(device);
            MediumFacts facts;
            facts.driveType = 5;
            facts.tocNumbers = tocNumbers(toc);
            facts.disc
                = device.isEmpty() ? zz::cd::DiscKind::Unknown : zz::cd::cdromDevice().discKind(device);
            // A path that is not a device node is taken as mounted.
            facts.mounted = !isOpticalDeviceNode(text);
            if (isMultiSession(facts)) {
                chkEnhancedCd->setEnabled(true);
                // Asked once per disc while the dialog is open.
                if (!chkEnhancedCd->isChecked() && !m_enhancedAsked.contains(toc)) {
                    m_enhancedAsked << toc;
                    if (askEnhancedCd(zz::ProgramSettings))
                        tickEnhancedFromCode();
                }
            }
            // For an audio CD, nMediaType becomes kAudioCdType, which btnOk_Click and
            // serverLookupFinished test, and return skips the data-medium setup below.
            if (isAudioCd(facts, chkEnhancedCd->isChecked())) {
                AudioCdDetected(device, isGivenFolder(m_given, text));
                SetTabs(kTabGeneral, QString(), kTabAudio);
                uTabStrip1->setSelectedKey(QStringLiteral("tab3"));
                nMediaType = kAudioCdType;
                btnOK->setEnabled(true);
                btnCancel->setEnabled(true);
                return;
            }
        }

        // The path is the whole volume when it is a device node, or equal to the drive root once
        // both are cleaned, e.g. "/media/disc/" and "/media/disc".
        const bool isRoot = !text.isEmpty()
            && (isOpticalDeviceNode(text) || QDir::cleanPath(text) == QDir::cleanPath(root));
        // The name typed (empty when none was typed), whether the path is the catalogued folder,
        // that medium's stored name and a proposal from the path and label are given to
        // valueAfterDetection, which picks the text shown.
        fldDataLabel->setText(valueAfterDetection(m_nameTyped ? fldDataLabel->text() : QString(),
            isGivenFolder(m_given, text), m_given.name, proposedName(text, txtLabelInternal->text(), isRoot)));
        // AudioCdDetected disables the name field; a data medium enables it again.
        fldDataLabel->setEnabled(true);
        SetTabs(kTabGeneral, kTabAdvanced, QString());
        btnOK->setEnabled(true);
        btnCancel->setEnabled(true);
    } catch (const std::exception &e) {
        // The user can still close the window; the next change tries again.
        btnCancel->setEnabled(true);
        logError(QStringLiteral("frmScan.uFolderBrowser1_Change"), e, 0);
    }
}

void frmScan::tickEnhancedFromCode()
{
    // Disabled while ticked from code, so its click handler starts no second detection.
    chkEnhancedCd->setEnabled(false);
    chkEnhancedCd->setChecked(true);
    chkEnhancedCd->setEnabled(true);
}

void frmScan::chkEnhancedCd_Click()
{
    try {
        // Only an enabled box detects again; tickEnhancedFromCode turns it off while it ticks the
        // box.
        if (chkEnhancedCd->isEnabled())
            detect();
    } catch (const std::exception &e) {
        logError(QStringLiteral("frmScan.chkEnhancedCd_Click"), e, 0);
    }
}

void frmScan::fldAudioAlbum_Change()
{
    // The name field is disabled for audio CDs and mirrors the album, so the album becomes
    // strLabel in the ScanOptions.
    fldDataLabel->setText(fldAudioAlbum->text());
}

void frmScan::AudioCdDetected(const QString &device, bool onGivenFolder)
{
    // Taken before the fields are cleared and refilled below, since setting the album also
    // rewrites the name field through fldAudioAlbum_Change.
    const QString typedName = m_nameTyped ? fldDataLabel->text() : QString();
    const QString typedNotes = m_notesTyped ? fldDataNotes->toPlainText() : QString();
    // Shown while GetAudioCdInfo reads the disc; a local database lookup changes its text.
    WaitingShow(1);
    GetAudioCdInfo(device);
    WaitingHide();
    fldDataLabel->clear();
    fldDataLabel->setEnabled(false);
    placeNotes(valueAfterDetection(typedNotes, onGivenFolder, m_given.notes, QString()));
    // GetAudioCdInfo leaves its result in the shared zz::AudioCdInfo.
    const auto &info = zz::AudioCdInfo;
    // The album is also the medium's name.
    fldAudioAlbum->setText(valueAfterDetection(typedName, onGivenFolder, m_given.name, info.Album));
    fldAudioArtist->setText(info.Artist);
    fldAudioCategory->setText(info.Category);
    fldAudioTime->setText(info.Time);
    fldAudioYear->setText(info.Year);
    fldAudioTracks->setText(QString::number(info.Tracks.size()));
}

void frmScan::placeNotes(const QString &notes)
{
    m_placingNotes = true;
    fldDataNotes->setPlainText(notes);
    m_placingNotes = false;
}

void frmScan::GetAudioCdInfo(const QString &device)
{
    basError::trap("frmScan.GetAudioCdInfo", zz::LogAndPassOn, QString(), [&] {
        const QString toc = device.isEmpty() ? QString() : uFreeDb1->GetMediaTOC(device);
        // The same disc is detected again while its server lookup runs: its defaults show again
        // and the answer still arrives.
        if (m_serverLookup && !toc.isEmpty() && m_serverLookup->toc == toc) {
            // The same disc detected again: its lookup goes on.
            zz::AudioCdInfo = m_serverLookup->defaults;
            lblStatus->setText(serverLookupRunningNote(m_serverLookup->server));
            return;
        }
        // A different disc, or no disc: the running lookup is not wanted.
        dropServerLookup();
        // Each table of contents is looked up once per dialog. A repeat shows the cached names and
        // status, including a lookup that failed.
        if (!toc.isEmpty() && m_audioByToc.contains(toc)) {
            zz::AudioCdInfo = m_audioByToc.value(toc);
            lblStatus->setText(m_lookupNotes.value(toc));
            return;
        }
        // The defaults from the table of contents alone, used when no lookup runs or none finds
        // the disc.
        AudioCdInfoValues info = audioInfoFromToc(toc);
        QString note;
        const auto &s = zz::ProgramSettings;
        // A lookup only when the user enabled one, and only for a disc that was read.
        if (s.FreeDbEnabled && !toc.isEmpty() && (s.FreeDbUseDatabase || s.FreeDbUseUrl)) {
            if (s.FreeDbUseDatabase) {
                uFreeDb1->setCDDBFilePath(s.FreedbDatabasePath);
                uFreeDb1->setQueryLocalDatabase(true);
                WaitingShow(2);
                // The local database answers before this returns, and a result other than 0 means
                // it found the disc.
                if (uFreeDb1->LookupMediaByToc(toc) != 0)
                    takeLookupNames(*uFreeDb1, info);
            } else if (startServerLookup(toc, info, note)) {
                // The defaults until the server answers; the disc's values
                // are kept once it has.
                zz::AudioCdInfo = info;
                lblStatus->setText(note);
                return;
            }
        }
        // Reached after the local database, without a lookup, or when the server was not allowed;
        // the result and its note are cached for this disc.
        zz::AudioCdInfo = info;
        if (!toc.isEmpty()) {
            m_audioByToc.insert(toc, info);
            m_lookupNotes.insert(toc, note);
        }
        lblStatus->setText(note);
    });
}

bool frmScan::startServerLookup(const QString &toc, const AudioCdInfoValues &defaults, QString &note)
{
    auto &s = zz::ProgramSettings;
    // The user is only asked again when they have not declined before in this dialog.
    const ServerConsent consent = serverLookupConsent(s, !m_serverDeclined);
    if (consent != ServerConsent::Granted) {
        if (consent == ServerConsent::Declined)
            m_serverDeclined = true; // not asked again while the dialog is open
        note = serverConsentNote(consent, s.FreeDbUrl);
        return false;
    }
    uFreeDb1->setCDDBServer(s.FreeDbUrl);
    uFreeDb1->setEmailAddress(s.FreeDbEmail);
    uFreeDb1->setQueryLocalDatabase(false);
    // An engaged m_serverLookup marks a lookup as running; serverLookupFinished and
    // dropServerLookup test it.
    ServerLookup &lookup = m_serverLookup.emplace();
    lookup.toc = toc;
    lookup.drive = uFolderBrowser1->Text().trimmed();
    lookup.server = s.FreeDbUrl;
    lookup.defaults = defaults;
    // A failure is told in the status line; the control shows nothing itself.
    lookup.failures
        = connect(uFreeDb1.get(), &uFreeDb::ProtocolError, this, [this](int32_t number, const QString &) {
              if (m_serverLookup)
                  m_serverLookup->errorNumber = number;
          });
    // The request runs under the client's time limit and size cap while the
    // window takes input: the user may edit, choose another drive, cancel
    // or press OK; serverLookupFinished takes the answer.
    uFreeDb1->StartLookupMediaByToc(toc);
    note = serverLookupRunningNote(lookup.server);
    return true;
}

void frmScan::serverLookupFinished(int32_t result)
{
    if (!m_serverLookup)
        return;
    basError::trap("frmScan.serverLookupFinished", zz::LogAndPassOn, QString(), [&] {
        // Moved out and reset first, so the checks below and any later drop see no running lookup.
        const ServerLookup lookup = std::move(*m_serverLookup);
        m_serverLookup.reset();
        disconnect(lookup.failures);
        const ServerLookupOutcome outcome { result, lookup.errorNumber, uFreeDb1->LastReplyLine() };
        const QString note = serverLookupNote(lookup.server, outcome);
        AudioCdInfoValues info = lookup.defaults;
        // With result 0 the defaults stay, and the note tells what happened.
        if (result != 0)
            takeLookupNames(*uFreeDb1, info);
        // Cached even when the user has moved on, so detecting this disc again shows it without a
        // new lookup.
        m_audioByToc.insert(lookup.toc, info);
        m_lookupNotes.insert(lookup.toc, note);
        // Another choice drops the lookup before this; the check stays cheap.
        if (nMediaType != kAudioCdType || uFolderBrowser1->Text().trimmed() != lookup.drive)
            return;
        lblStatus->setText(note);
        zz::AudioCdInfo = info;
        // What the user typed meanwhile stays; the album also names the medium.
        const auto fill = [](QLineEdit *field, const QString &shown, const QString &found) {
            if (field->text() == shown)
                field->setText(found);
        };
        fill(fldAudioAlbum, lookup.defaults.Album, info.Album);
        fill(fldAudioArtist, lookup.defaults.Artist, info.Artist);
        fill(fldAudioCategory, lookup.defaults.Category, info.Category);
        fill(fldAudioYear, lookup.defaults.Year, info.Year);
    });
}

void frmScan::dropServerLookup()
{
    if (!m_serverLookup)
        return;
    disconnect(m_serverLookup->failures);
    m_serverLookup.reset();
    // Reset comes before CancelLookup, so if cancelling reports a finish, serverLookupFinished
    // finds no lookup and returns.
    uFreeDb1->CancelLookup();
    lblStatus->clear(); // it said the lookup was running
}

void frmScan::WaitingShow(int16_t kind)
{
    const auto &s = zz::ProgramSettings;
    // Kind 1 is shown while the disc is read, and kind 2 while a lookup runs. With both lookup
    // settings on, the database text is set last and shows.
    if (kind == 1) {
        lblContactingFreeDb->setText(QStringLiteral("Getting Audio CD Track Information"));
    } else if (kind == 2) {
        if (s.FreeDbUseUrl)
            lblContactingFreeDb->setText(
                QStringLiteral("Contacting ") + s.FreeDbUrl + QStringLiteral(" Server"));
        if (s.FreeDbUseDatabase)
            lblContactingFreeDb->setText(QStringLiteral("Querying Local FreeDb Database"));
    }
    placeLoadingPage();
    picLoading->show();
    // Paints the waiting page before the blocking read, without taking user input.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmScan::WaitingHide()
{
    picLoading->hide();
}

bool frmScan::refuse(const QString &message)
{
    basMsgBox::uMsgBox(message, zz::OkOnly, 14);
    return false;
}

void frmScan::btnOk_Click()
{
    try {
        dropServerLookup(); // OK takes the names shown now
        // Without a scan, OK only appends the medium from the General fields and closes.
        if (lNoScan) {
            // A failed append gives 0, like a cancel: nothing half made stays.
            nCurrentCdId = AddCdDirect(
                fldDataLabel->text(), fldDataNotes->toPlainText(), uComboCategory1->CategoryId());
            lCancelled = false;
            accept();
            return;
        }
        // What is handed over belongs to the text now in the box: a change
        // still waiting for its detection (Start pressed while typing) is
        // detected first, so no kind or name of the folder before remains.
        if (m_detectTimer.isActive() || !m_detected || m_detectedText != uFolderBrowser1->Text().trimmed()) {
            // When detection fails, OK stays disabled, so nothing is handed over for a path that
            // was not read.
            detectNow();
            if (!btnOK->isEnabled())
                return;
        }
        const QString folder = uFolderBrowser1->Text().trimmed();
        const bool audioDrive = isOpticalDeviceNode(folder);
        // A device node is an audio drive and has no directory to check.
        if (!audioDrive && !basApiFile::isDirExist(folder)) {
            refuse(QStringLiteral("Folder or Directory Does Not Exist!!") + kCrLf
                + QStringLiteral("Please Try Again"));
            return;
        }
        if (!audioDrive) {
            // The folder may have gone or lost its permissions since it was chosen.
            const QFileInfo fi(folder);
            // Listing a directory needs both read and execute permission.
            if (!fi.isReadable() || !fi.isExecutable()) {
                refuse(QStringLiteral("Folder or Directory Cannot Be Read!!") + kCrLf + folder);
                return;
            }
        }
        const basApiFile::VolumeInfo volume = scanVolumeName(folder);
        std::vector<CatalogedMedium> media;
        try {
            // Reads go on after a refusal, so the list of media alone would
            // not say that the scan's commit is refused: ask before the walk.
            zz::store::CatalogFile::refuseIfNameLeft(zz::CatalogPath, QStringLiteral("frmScan.btnOk_Click"));
            zz::store::CatalogFile::refuseIfRefused(zz::CatalogPath);
            media = catalogedMedia();
        } catch (const zz::ZError &e) {
            // The catalogue refused (it left the name the window holds it
            // by, another program cut it...): told as the scan's other
            // refusals of the store are, and nothing is scanned into it.
            try {
                // handleWriteError may throw after reporting; that is swallowed so the dialog
                // closes as cancelled.
                zz::store::host().handleWriteError(QStringLiteral("frmScan.btnOk_Click"), e);
            } catch (...) {
                // A rule that passes it on has said what it says.
            }
            lCancelled = true;
            reject();
            return;
        }
        // A result other than 0 is the id of a medium matching this one by label, serial number or
        // folder key, other than nCurrentCdId.
        const int32_t existing = IsCdScannedBefore(media, nCurrentCdId, volume.VolumeLabel,
            volume.SerialNumber, mediumKey(basApiFile::AddTrailingSlash(folder)));
        if (existing != 0) {
            const int32_t answer = basMsgBox::uMsgBox(
                QStringLiteral("CD or Folder Scanned Before!!") + kCrLf + QStringLiteral("Proceed ??"),
                zz::ProceedViewExisting, 14)
                                       .toInt();
            // Viewing the existing medium closes this dialog as cancelled, so no scan starts.
            if (answer == zz::ResultViewExisting) {
                showExistingMedium(existing);
                lCancelled = true;
                reject();
                return;
            }
            // Only Proceed goes on: a box closed without it (Cancel, or the
            // program ending) adds nothing.
            if (answer != zz::ResultProceed)
                return;
        }
        txtLabelInternal->setText(volume.VolumeLabel);
        // A volume label equal to the not-ready text means no readable medium is in the drive.
        if (volume.VolumeLabel.compare(basApiFile::diskNotReadyText(), Qt::CaseInsensitive) == 0) {
            refuse(zz::LanguageStrings.NoCdToScanMsg.isEmpty()
                    ? QStringLiteral("No CD Found to Scan or CD Not Ready")
                    : zz::LanguageStrings.NoCdToScanMsg);
            return;
        }
        // Hidden before the hand-over, since the animation window takes over the screen for the
        // scan.
        hide();
        if (nMediaType == kAudioCdType) {
            // The fields as the user left them replace the detected names; the track list stays as
            // detection left it.
            zz::AudioCdInfo.Album = fldAudioAlbum->text();
            zz::AudioCdInfo.Artist = fldAudioArtist->text();
            zz::AudioCdInfo.Category = fldAudioCategory->text();
            zz::AudioCdInfo.Time = fldAudioTime->text();
            zz::AudioCdInfo.Year = fldAudioYear->text();
        }
        ScanOptions o;
        o.nCdId = nCurrentCdId;
        o.strPath = basApiFile::AddTrailingSlash(folder);
        o.strLabel = fldDataLabel->text();
        o.strNotes = fldDataNotes->toPlainText();
        o.strLabelInternal = txtLabelInternal->text();
        o.nCategoryId = uComboCategory1->CategoryId();
        o.strFileInclude = fldFilesInclude->currentText();
        o.strFileExclude = fldFilesExclude->currentText();
        o.lScanZip = chkScanZip->isChecked();
        o.lScanMp3 = chkScanMp3->isChecked();
        o.lScanDirOnlyIn = chkScanDirectoriesOnly->isChecked();
        o.cdType = nMediaType;
        if (m_handOver)
            m_handOver(o);
        // Not cancelled, so ScanCd returns false and AddMediumWithScan runs the scan.
        lCancelled = false;
        accept();
    } catch (const std::exception &e) {
        // An error leaves lCancelled unchanged, and the dialog is not closed here.
        logError(QStringLiteral("frmScan.btnOk_Click"), e, 0);
    }
}

void frmScan::btnCancel_Click()
{
    lCancelled = true;
    reject();
}

bool frmScan::eventFilter(QObject *watched, QEvent *event)
{
    // Deferred with a zero timer so the selection is made after the focusing click has placed the
    // cursor.
    if (event->type() == QEvent::FocusIn) {
        // After the click that gave the focus has placed the cursor.
        if (auto *line = qobject_cast<QLineEdit *>(watched))
            QTimer::singleShot(0, line, &QLineEdit::selectAll);
        else if (auto *notes = qobject_cast<QPlainTextEdit *>(watched))
            QTimer::singleShot(0, notes, &QPlainTextEdit::selectAll);
    }
    return QDialog::eventFilter(watched, event);
}

// accept, reject and closing the window all pass through here. m_closed makes the settings save
// and the timer stop happen once, while a running lookup is dropped on each call.
void frmScan::done(int result)
{
    try {
        dropServerLookup();
        if (!m_closed) {
            m_closed = true;
            lActivated = false;
            m_detectTimer.stop();
            SaveSettings(); // remembered after Cancel too
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("frmScan.Form_QueryUnload"), e, 0);
    }
    QDialog::done(result);
}

namespace zz::scan
{

// Returns 0 when the dialog was cancelled; otherwise the animation window's ScanCd returns the new
// medium's id, or 0 if that scan was cancelled.
int32_t AddMediumWithScan(int32_t cdId, int32_t categoryId, const QString &initialFolder)
{
    if (frmScan::ScanCd(cdId, categoryId, initialFolder))
        return 0;
    return frmAnimation::instance().ScanCd();
}

} // namespace zz::scan
