#pragma once
// The scan dialog: the user picks a drive or folder, a name, notes, a
// category, filters and options; detection classifies the chosen medium; OK
// checks the choice and hands one set of scan options to the scan window.
// The decisions live in ScanDialogLogic; this is the window over them.
//
// How a view adds or rescans a medium:
//     if (!frmScan::ScanCd(cdId, categoryId))          // false: OK pressed
//         newId = frmAnimation::instance().ScanCd();   // 0: cancelled
// or, in one call, zz::scan::AddMediumWithScan(cdId, categoryId).
// Adding without a scan: frmScan::ScanCdNoScan(0, categoryId) gives the new
// medium's id, 0 when cancelled or failed.

#include "scan/ScanDialogLogic.h"
#include "scan/ScanServices.h"
#include "scan/ScanTypes.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class uFolderBrowser;
class uFreeDb;
namespace zz
{
class uTabStrip;
}

class frmScan : public QDialog
{
    Q_OBJECT
public:
    explicit frmScan(QWidget *parent = nullptr);
    ~frmScan() override;

    // True when the user cancelled (Cancel, close box, View Existing); false
    // when OK handed the options to the scan window, which the caller then runs.
    // A new scan opens on initialFolder when one is given (the folder
    // command of the file manager), else on the default drive.
    static bool ScanCd(int32_t nCdId, int32_t nCategoryOverride, const QString &initialFolder = QString());
    // The appended medium's id after OK; otherwise nCdId.
    static int32_t ScanCdNoScan(int32_t nCdId, int32_t nCategoryOverride);

    // Fills the controls for one use (the entry points' first half); the
    // caller then shows the dialog modally. Tests drive the dialog from here.
    void prepare(
        bool noScan, int32_t nCdId, int32_t nCategoryOverride, const QString &initialFolder = QString());
    // Where OK hands the options (default: the scan window's SetVars).
    void setHandOver(std::function<void(const zz::scan::ScanOptions &)> handOver)
    {
        m_handOver = std::move(handOver);
    }
    // Runs detection now instead of after the pause that follows typing.
    void detectNow();

    // State fields, readable after the dialog has closed.
    int32_t nCurrentCdId = 0;
    bool lCancelled = true;
    int32_t nMediaType = 0;
    bool lInitialising = false;
    bool lActivated = false;
    bool lNoScan = false;

    // Controls.
    QLabel *lblDrive = nullptr;
    uFolderBrowser *uFolderBrowser1 = nullptr;
    QLabel *lblLabelInternal = nullptr;
    QLineEdit *txtLabelInternal = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    zz::uTabStrip *uTabStrip1 = nullptr;
    QWidget *picGeneral = nullptr;
    QWidget *picAdvanced = nullptr;
    QWidget *picAudio = nullptr;
    QWidget *picLoading = nullptr;
    QLabel *lblContactingFreeDb = nullptr;
    QLabel *lblMyLabel = nullptr;
    QLineEdit *fldDataLabel = nullptr;
    QLabel *lblNotes = nullptr;
    QPlainTextEdit *fldDataNotes = nullptr;
    QLabel *lblCategory = nullptr;
    std::unique_ptr<zz::scan::ICategoryField> uComboCategory1;
    QComboBox *fldFilesInclude = nullptr;
    QComboBox *fldFilesExclude = nullptr;
    QCheckBox *chkScanZip = nullptr;
    QCheckBox *chkScanMp3 = nullptr;
    QCheckBox *chkScanDirectoriesOnly = nullptr;
    QCheckBox *chkEnhancedCd = nullptr;
    QLineEdit *fldAudioAlbum = nullptr;
    QLineEdit *fldAudioArtist = nullptr;
    QLineEdit *fldAudioCategory = nullptr;
    QLineEdit *fldAudioTime = nullptr;
    QLineEdit *fldAudioYear = nullptr;
    QLineEdit *fldAudioTracks = nullptr;
    std::unique_ptr<uFreeDb> uFreeDb1;
    // What the CDDB server lookup came to, below the pages.
    QLabel *lblStatus = nullptr;

public slots:
    void btnOk_Click();
    void btnCancel_Click();
    void uFolderBrowser1_Change();
    void chkEnhancedCd_Click();
    void fldAudioAlbum_Change();

protected:
    void showEvent(QShowEvent *event) override; // Form_Activate
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override; // Form_QueryUnload
    bool eventFilter(QObject *watched, QEvent *event) override; // the fields' GotFocus

private:
    void Form_Load();
    void Form_Activate();
    void SetTabs(const QString &tab1, const QString &tab2, const QString &tab3);
    void SaveSettings();
    void RestoreSettings();
    void SelectDefaultCD();
    void AudioCdDetected(const QString &device, bool onGivenFolder);
    void placeNotes(const QString &notes);
    void GetAudioCdInfo(const QString &device);
    void WaitingShow(int16_t kind);
    void WaitingHide();
    void detect();
    void tickEnhancedFromCode();
    void placeLoadingPage();
    bool refuse(const QString &message);
    bool startServerLookup(const QString &toc, const zz::scan::AudioCdInfoValues &defaults, QString &note);
    void serverLookupFinished(int32_t result);
    void dropServerLookup();

    std::function<void(const zz::scan::ScanOptions &)> m_handOver;
    QTimer m_detectTimer;
    // Audio values per disc (table of contents), so the same disc is not
    // read or looked up again while the dialog stays open.
    QHash<QString, zz::scan::AudioCdInfoValues> m_audioByToc;
    QStringList m_enhancedAsked; // discs the enhanced-CD question was asked for
    QHash<QString, QString> m_lookupNotes; // the status line of each disc's lookup
    bool m_serverDeclined = false; // the owner said No to the server question
    // The server lookup running for the disc shown; the window stays usable
    // meanwhile, and its answer replaces only the defaults still shown.
    struct ServerLookup {
        // Declared so that the optional below can make one while this class
        // is still incomplete (clang asks before the member initialisers are
        // known).
        ServerLookup() {}
        QString toc;
        QString drive; // the drive text the disc was detected under
        QString server;
        zz::scan::AudioCdInfoValues defaults;
        int32_t errorNumber = 0; // the last ProtocolError
        QMetaObject::Connection failures;
    };
    std::optional<ServerLookup> m_serverLookup;
    bool m_closed = false;
    bool m_detected = false; // detection has run for m_detectedText
    QString m_detectedText;
    // A rescan's folder, name and notes from the catalogue: detection leaves
    // the name and notes on that folder, and what the user types anywhere.
    zz::scan::GivenValues m_given;
    bool m_nameTyped = false;
    bool m_notesTyped = false;
    bool m_placingNotes = false; // notes set from code, not typed
};

namespace zz::scan
{
// The add command of the views in one call: the scan dialog, then the scan
// window. The new medium's id, 0 when the user cancelled either.
int32_t AddMediumWithScan(int32_t cdId, int32_t categoryId, const QString &initialFolder = QString());
} // namespace zz::scan
