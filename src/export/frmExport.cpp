/*
 * A modal dialog where the user picks the media to export (through a picker), an export kind, an
 * output file and, for kinds that have them, display options, then runs the matching writer. The
 * constructor builds an Export page and an Options page, then restores the last file name, kind,
 * option checks and size from settings. SetFileExtension keeps the file name's extension and the
 * Options tab in step with the checked kind. btnExport_Click confirms the target, makes its
 * folders, holds a read of the catalogue, collects the ids, shows progress and hands off to
 * runWriter. It then turns the result or any exception into an outcome that decides whether the
 * made folders go and whether the dialog stays open. Settings are written at most once, guarded by
 * m_saved, whichever of done, closeEvent or the export path comes first.
 */
#include "export/frmExport.h"

#include "controls/uStatusBar.h"
#include "export/ExcelExport.h"
#include "export/ExportKinds.h"
#include "export/GuiProgress.h"
#include "export/HtmlExport.h"
#include "export/TextExport.h"
#include "platform/MsgBox.h"
#include "platform/OleTypes.h"
#include "platform/Settings.h"
#include "platform/ZError.h"
#include "platform/basApiFile.h"
#include "platform/basError.h"
#include "services/CommonDialogs.h"
#include "services/basApiProgress.h"
#include "services/frmAnimation2.h"
#include "shellbase/CommandState.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "shellbase/WindowFunctions.h"
#include "shellbase/basLaunch.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QCloseEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <optional>

using namespace zz;
using namespace zz::exp;

namespace
{

// The designed size, in twips, turned into pixels by twipsToPixels. The width is a least; the
// height is both the least and the most, until showEvent widens either to what the layout needs.
constexpr int16_t kDesignWidth = 6400;
constexpr int16_t kDesignHeight = 7100;

// name is both the check box's object name and its key in the "Export" settings section; def is
// the value used when no setting exists.
struct OptionBox {
    const char *name;
    const char *label;
    bool def;
};
// The order here is the order options() reads the boxes in: index 0 feeds chkDirSize, index 6
// chkFileNotes.
const OptionBox kOptionBoxes[7] = {
    { "chkDirSize", "Show Directory Size", true },
    { "chkDirDate", "Show Directory Update Date", false },
    { "chkDirNotes", "Show Directory Notes", true },
    { "chkDirFiles", "Show Files", true },
    { "chkFileSizes", "Show File Sizes", true },
    { "chkFileDates", "Show File Update Dates", false },
    { "chkFileNotes", "Show File Notes", true },
};

} // namespace

frmExport::frmExport(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(QStringLiteral("Export"));
    m_tabs = new QTabWidget(this);
    m_picExport = new QWidget;
    // Created with no parent. The tab widget takes it only when SetTabs(true) runs, so until then
    // the destructor must delete it.
    m_picOptions = new QWidget;
    m_picker = makeCdPicker(m_picExport);

    auto *kinds = new QGroupBox(m_picExport);
    m_lblFrame = new QLabel(QStringLiteral("Export  Type"), kinds);
    auto *kindLayout = new QVBoxLayout(kinds);
    kindLayout->addWidget(m_lblFrame);
    // Index i is what settings and catalogueKind use. A click on any kind reruns SetFileExtension,
    // so the extension and the Options tab follow the choice.
    for (int i = 0; i < kCatalogueKinds; ++i) {
        m_option[size_t(i)] = new QRadioButton(QString::fromLatin1(catalogueKind(i).label), kinds);
        m_option[size_t(i)]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        connect(m_option[size_t(i)], &QRadioButton::clicked, this, [this] { SetFileExtension(); });
    }
    // Buttons are laid out in kCatalogueKindOrder, so the shown order may differ from the index
    // order used everywhere else.
    for (int i : kCatalogueKindOrder)
        kindLayout->addWidget(m_option[size_t(i)]);

    m_lblFile = new QLabel(QStringLiteral("Select Export File"), m_picExport);
    m_txtFilename = new QLineEdit(m_picExport);
    m_txtFilename->setObjectName(QStringLiteral("txtFilename"));
    m_btnSelect = new QPushButton(QStringLiteral("..."), m_picExport);
    m_btnSelect->setObjectName(QStringLiteral("btnSelect"));
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_txtFilename, 1);
    fileRow->addWidget(m_btnSelect);

    auto *exportLayout = new QVBoxLayout(m_picExport);
    exportLayout->addWidget(m_picker->widget());
    exportLayout->addWidget(kinds);
    exportLayout->addWidget(m_lblFile);
    exportLayout->addLayout(fileRow);
    exportLayout->addStretch(1);

    auto *optionsLayout = new QVBoxLayout(m_picOptions);
    // 7 is the size of kOptionBoxes; m_checks is indexed the same way.
    for (int i = 0; i < 7; ++i) {
        m_checks[size_t(i)] = new QCheckBox(QString::fromLatin1(kOptionBoxes[i].label), m_picOptions);
        m_checks[size_t(i)]->setObjectName(QString::fromLatin1(kOptionBoxes[i].name));
        optionsLayout->addWidget(m_checks[size_t(i)]);
    }
    optionsLayout->addStretch(1);

    m_btnExport = new QPushButton(QStringLiteral("Export"), this);
    m_btnExport->setObjectName(QStringLiteral("btnExport"));
    m_btnExport->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_status = new uStatusBar(this);
    m_status->setMinimumHeight(20);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnExport);
    buttons->addWidget(m_btnCancel);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(7, 7, 7, 0);
    main->addWidget(m_tabs, 1);
    main->addLayout(buttons);
    main->addWidget(m_status);

    connect(m_btnExport, &QPushButton::clicked, this, &frmExport::btnExport_Click);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnSelect, &QPushButton::clicked, this, &frmExport::btnSelect_Click);
    // The Export button follows exportEnabled on every edit, so an unusable name cannot be
    // exported.
    connect(m_txtFilename, &QLineEdit::textChanged, this,
        [this](const QString &t) { m_btnExport->setEnabled(exportEnabled(t)); });
    // Typing can drop or change the extension; leaving the field puts back the one the checked
    // kind needs.
    connect(m_txtFilename, &QLineEdit::editingFinished, this, [this] { SetFileExtension(); });

    // SetTabs(false) first places the Export page in the tabs. RestoreSettings then checks the
    // saved kind and calls SetFileExtension, which may add the Options tab.
    SetTabs(false);
    RestoreSettings();
    ResetFonts();
    setMinimumSize(twipsToPixels(kDesignWidth), twipsToPixels(kDesignHeight));
    setMaximumHeight(twipsToPixels(kDesignHeight));
    basCommon::CenterForm(this);
}

frmExport::~frmExport()
{
    // The Options page belongs to the tabs only once a kind with options
    // was chosen; until then nothing else deletes it.
    if (!m_picOptions->parent())
        delete m_picOptions;
}

void frmExport::showEvent(QShowEvent *event)
{
    // The designed size is the least (and the height the most); a larger
    // font needs what the polished layout needs, or the rows squeeze into
    // one another.
    const QSize least = QSize(twipsToPixels(kDesignWidth), twipsToPixels(kDesignHeight))
                            .expandedTo(layout()->minimumSize());
    setMinimumSize(least);
    setMaximumHeight(least.height());
    QDialog::showEvent(event);
}

// The dialog lives on the stack: exec runs it modally and it is destroyed on return, saving
// settings through done or closeEvent first.
void frmExport::ShowExport(int32_t categoryId, int32_t cdId, QWidget *parent)
{
    frmExport dlg(parent);
    dlg.prepare(categoryId, cdId);
    dlg.exec();
}

void frmExport::prepare(int32_t categoryId, int32_t cdId)
{
    m_picker->setCaption(QStringLiteral("What To Export"));
    // The state the ids are read in: marked first, so that a change made
    // while they are read is one the export meets.
    m_read = zz::store::LongRead(CatalogPath);
    m_picker->FillControl();
    m_picker->setCategoryId(categoryId);
    m_picker->setCdId(cdId);
}

QString frmExport::statusText() const
{
    return m_status->Caption1();
}

// Only the listed widgets and the kind buttons get the UI font; the check boxes keep the dialog's
// own. The status bar keeps its size and takes only the family.
void frmExport::ResetFonts()
{
    QFont f = font();
    if (!UiFontName.isEmpty())
        f.setFamily(UiFontName);
    for (QWidget *w :
        std::initializer_list<QWidget *> { m_lblFrame, m_txtFilename, m_btnExport, m_btnCancel, m_lblFile })
        w->setFont(f);
    for (QRadioButton *o : m_option)
        o->setFont(f);
    QFont sf = m_status->Font();
    sf.setFamily(f.family());
    m_status->setFont(sf);
}

// QTabWidget::clear removes pages without deleting them, so both pages survive being taken out and
// put back. The view always returns to the Export page.
void frmExport::SetTabs(bool options)
{
    m_tabs->clear();
    m_tabs->addTab(m_picExport, QStringLiteral("Export"));
    if (options)
        m_tabs->addTab(m_picOptions, QStringLiteral("Options"));
    m_tabs->setCurrentIndex(0);
}

// Returns the type of the first checked kind, or 0 when none is checked.
int32_t frmExport::GetExportType() const
{
    for (int i = 0; i < kCatalogueKinds; ++i)
        if (m_option[size_t(i)]->isChecked())
            return catalogueKind(i).type;
    return 0;
}

ExportOptions frmExport::options() const
{
    ExportOptions o;
    o.chkDirSize = m_checks[0]->isChecked();
    o.chkDirDate = m_checks[1]->isChecked();
    o.chkDirNotes = m_checks[2]->isChecked();
    o.chkDirFiles = m_checks[3]->isChecked();
    o.chkFileSizes = m_checks[4]->isChecked();
    o.chkFileDates = m_checks[5]->isChecked();
    o.chkFileNotes = m_checks[6]->isChecked();
    return o;
}

// The Options tab is shown exactly when the kind has options. For example, one tab and a kind with
// options gives count 1 == 2, false, which differs from true, so SetTabs(true) adds it.
void frmExport::SetFileExtension()
{
    int selected = -1;
    for (int i = 0; i < kCatalogueKinds; ++i)
        if (m_option[size_t(i)]->isChecked())
            selected = i;
    if (selected < 0)
        return;
    const bool options = catalogueKind(selected).options;
    if ((m_tabs->count() == 2) != options)
        SetTabs(options);
    const QString t = m_txtFilename->text();
    const QString changed = fieldWithExtension(t, QString::fromLatin1(catalogueKind(selected).extension));
    // The field is written only when the extension really changed the name.
    if (changed != t)
        m_txtFilename->setText(changed);
}

// A saved type that no kind has gives index -1. No button is then checked, SetFileExtension
// returns early and the Options tab stays hidden.
void frmExport::RestoreSettings()
{
    SettingsStore &s = settings();
    const basCommon::FormSize size
        = basCommon::GetFormSizeSettings(QStringLiteral("export"), kDesignWidth, kDesignHeight);
    resize(twipsToPixels(size.width), twipsToPixels(size.height));
    m_txtFilename->setText(
        s.get(QStringLiteral("Defaults"), QStringLiteral("export_last"), QStringLiteral("Zozivo")));
    m_btnExport->setEnabled(exportEnabled(m_txtFilename->text()));
    const int index
        = catalogueIndexOfType(s.getInt(QStringLiteral("Defaults"), QStringLiteral("export_type"), 0));
    if (index >= 0)
        m_option[size_t(index)]->setChecked(true);
    // Each check is restored from its own key, stored as 1 or 0 and falling back to the box's
    // default.
    for (int i = 0; i < 7; ++i)
        m_checks[size_t(i)]->setChecked(
            s.getInt(QStringLiteral("Export"), QString::fromLatin1(kOptionBoxes[i].name),
                kOptionBoxes[i].def ? 1 : 0)
            != 0);
    SetFileExtension();
}

// Only the size and the option checks are saved here. The file name and kind are saved when an
// export begins, even if it then fails.
void frmExport::SaveSettings()
{
    if (m_saved)
        return;
    m_saved = true;
    basCommon::SaveFormSizeSettings(QStringLiteral("export"), float(pixelsToTwips(width())),
        float(pixelsToTwips(height())), kDesignWidth, kDesignHeight);
    for (int i = 0; i < 7; ++i)
        settings().saveInt(QStringLiteral("Export"), QString::fromLatin1(kOptionBoxes[i].name),
            m_checks[size_t(i)]->isChecked() ? 1 : 0);
}

// accept and reject both end here, so every way out of exec saves once.
void frmExport::done(int result)
{
    SaveSettings();
    QDialog::done(result);
}

void frmExport::closeEvent(QCloseEvent *event)
{
    SaveSettings();
    QDialog::closeEvent(event);
}

// An error from the file chooser is logged only; the dialog goes on.
void frmExport::btnSelect_Click()
{
    basError::trap("frmExport.btnSelect_Click", LogOnly, QString(), [&] {
        chooseExportFile(this, m_txtFilename);
    });
}

void frmExport::AnimationStart(const QString &cancelPrompt, const QString &caption, int32_t total)
{
    // The dialog stays shown but disabled: hiding a dialog ends its modal
    // loop, and a write error must bring it back. Being modal, it keeps the
    // main window from the user meanwhile.
    setEnabled(false);
    frmAnimation2::instance().StartAnimation(0, cancelPrompt, caption, true);
    basApiProgress::ProgressShow(total);
}

// This does not enable the dialog again: btnExport_Click does that once the outcome is known.
void frmExport::AnimationStop()
{
    basApiProgress::ProgressHide();
    basCommon::cPanel(1, QString(), 0);
    frmAnimation2::Unload();
    QApplication::restoreOverrideCursor();
    basCommon::MenuState(StateBrowsing);
}

// Text kinds return true once ExportToText returns, so their failures reach the caller only as
// exceptions. The Excel writers take 1 for hierarchical and 2 for normal. Every other type, 0
// included, goes to the HTML writer, with a single page only for ExportHtmlPage.
bool frmExport::runWriter(
    const QString &fileName, const QString &folder, const std::vector<int32_t> &ids, GuiExportProgress &progress)
{
    const int32_t type = GetExportType();
    switch (type) {
    case ExportCsv:
    case ExportXml: {
        TextExportJob job;
        job.folder = folder;
        job.fileName = fileName;
        job.type = type;
        job.cdIds = ids;
        ExportToText(job, progress);
        return true;
    }
    case ExportExcelHierarchical:
    case ExportExcelNormal:
        return ExportToExcel(fileName, ids, type == ExportExcelHierarchical ? 1 : 2, progress);
    case ExportExcelOneSheet:
        return ExportToExcelOneSheet(fileName, ids, progress);
    default: {
        HtmlExportJob job;
        job.fileName = fileName;
        job.cdIds = ids;
        job.singlePage = type == ExportHtmlPage;
        job.options = options();
        job.colours = { ProgramSettings.htmlColor1, ProgramSettings.htmlColor2, ProgramSettings.htmlColor3,
            ProgramSettings.htmlColor4 };
        job.fontName = UiFontName.isEmpty() ? QStringLiteral("Arial") : UiFontName;
        return ExportToHtml(job, progress);
    }
    }
}

void frmExport::btnExport_Click()
{
    const QString fileName = m_txtFilename->text().trimmed();
    if (!exportEnabled(fileName))
        return;
    if (!confirmOverwrite(fileName))
        return;
    const QFileInfo info(fileName);
    const QString folder = info.absolutePath();
    // Folders made for the target go again when the export fails.
    const MadeForExport made = makeFolders(folder);
    const QString fullName = info.absoluteFilePath();
    // started says AnimationStop is still owed if an exception comes. done holds the writer's
    // result.
    bool started = false;
    std::optional<ZError> failure;
    bool done = false;
    try {
        settings().save(QStringLiteral("Defaults"), QStringLiteral("export_last"), m_txtFilename->text());
        settings().save(
            QStringLiteral("Defaults"), QStringLiteral("export_type"), QString::number(GetExportType()));
        // The media's ids were read when the dialog filled: another window
        // may have deleted a medium or compacted the file since. A view held
        // from here keeps the file as the first check finds it until the
        // run yields, where a change is told.
        GuiExportProgress progress(m_read, [this](const QString &t) { m_status->setCaption1(t); });
        const zz::store::ViewHold held(
            CatalogReadOnly ? CatalogPath : QString(), [] { QCoreApplication::processEvents(); });
        // A cancel already asked for is thrown, so the catch below reports it like any other stop.
        if (progress.cancelRequested())
            throw ZError(err::ExportCancelled, progress.stopReason());
        const std::vector<int32_t> ids = m_picker->GetCdIds();
        // No media gives no export: the made folders go and the dialog closes as rejected.
        if (ids.empty()) {
            basMsgBox::uMsgBox(
                QStringLiteral("No CD Selected\r\nor Category Does Not Contain Any CD\r\n\r\nExiting!!"),
                OkOnly, 11);
            made.undo();
            basCommon::MenuState(StateBrowsing);
            SaveSettings();
            reject();
            return;
        }
        const int32_t total = basClasses::GetItemsCount(ids, true, true, true)
            + basClasses::GetItemsCount(ids, false, true, false);
        QString caption, prompt = QStringLiteral("Cancel Export!");
        // Every kind not named here is an Excel kind and shares the Excel caption.
        switch (GetExportType()) {
        case ExportCsv:
            caption = QStringLiteral("CSV Export");
            break;
        case ExportXml:
            caption = QStringLiteral("XML Export");
            prompt = QStringLiteral("Cancel Export to a XML file");
            break;
        case ExportHtmlPage:
            caption = QStringLiteral("html Export");
            break;
        case ExportHtmlSite:
            caption = QStringLiteral("Website html Export");
            break;
        default:
            caption = QStringLiteral("Excel XLS Export");
            break;
        }
        AnimationStart(prompt, caption, total);
        started = true;
        done = runWriter(fullName, folder, ids, progress);
        AnimationStop();
        started = false;
    } catch (...) {
        // Any exception, of whatever type, is turned into a ZError by currentError.
        const ZError e = currentError();
        // Another window's change kept the catalogue from being read: said
        // as it is, with no log to send.
        failure = e.number() == err::CatalogBusy ? ZError(err::ExportCancelled, userText(e)) : e;
        // Only a real failure is logged; cancels and busy-catalogue stops are just reported.
        if (outcomeOf(&*failure) == ExportOutcome::Failed)
            basError::HandleError(e, QStringLiteral("frmExport.btnExport_Click"), LogOnly, QString());
        if (started) {
            try {
                // An error while stopping the animation is swallowed so that the outcome is still
                // reported.
                AnimationStop();
            } catch (...) {
            }
        }
    }
    const ExportOutcome outcome
        = !failure && !done ? ExportOutcome::NotDone : outcomeOf(failure ? &*failure : nullptr);
    if (outcome != ExportOutcome::Done)
        made.undo();
    reportOutcome(outcome, failure ? &*failure : nullptr);
    // The user may choose another file or disk and try again; the status
    // line no longer names a medium as being exported.
    if (outcome == ExportOutcome::WriteError || outcome == ExportOutcome::Refused) {
        m_status->setCaption1(QString());
        setEnabled(true);
        return;
    }
    // Only a finished export offers to open the output, and only when the lNotifyExport setting
    // allows it.
    if (outcome == ExportOutcome::Done)
        askViewOutput(QStringLiteral("Export Finished Successfully.\r\n\r\nView Output File?"), fullName,
            ProgramSettings.lNotifyExport, QStringLiteral("lNotifyExport"));
    // Done, NotDone and cancelled runs all close the dialog as accepted.
    basCommon::MenuState(StateBrowsing);
    SaveSettings();
    setEnabled(true);
    accept();
}
