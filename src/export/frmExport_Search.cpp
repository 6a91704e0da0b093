/*
 * Builds a modal dialog that exports the search data it is handed: one radio button per search
 * kind, a file name with a browse button, and Export and Cancel. The constructor lays out the
 * widgets, then restores the last file name, kind and size from settings. Choosing a kind, or
 * finishing an edit of the name, rewrites the name's extension to match. Export saves the choices,
 * runs the writer for the chosen type and reports how it went. Each way out goes through
 * SaveSettings, which runs once, and through toSearchWindow.
 */
#include "export/frmExport_Search.h"

#include "export/ExportKinds.h"
#include "export/GuiProgress.h"
#include "export/HtmlExport.h"
#include "platform/OleTypes.h"
#include "platform/Settings.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "services/CommonDialogs.h"
#include "shellbase/CommandState.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/WindowFunctions.h"
#include "store/StoreHost.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QCloseEvent>
#include <QtGui/QShowEvent>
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
// Design size in twips: converted to pixels for the least size, and passed as the defaults when
// the saved form size is read and written.
constexpr int16_t kDesignWidth = 6600;
constexpr int16_t kDesignHeight = 4000;
// Settings section that holds the last export file name and type.
const QString kDefaults = QStringLiteral("Defaults");
} // namespace

frmExport_Search::frmExport_Search(SearchExportData data, QWidget *parent)
    : QDialog(parent)
    , m_data(std::move(data))
{
    setObjectName(QStringLiteral("frmExport_Search"));
    setWindowTitle(QStringLiteral("Export"));
    m_tabs = new QTabWidget(this);
    auto *page = new QWidget;
    auto *kinds = new QGroupBox(page);
    m_lblFrame = new QLabel(QStringLiteral("Export  Type"), kinds);
    auto *kindLayout = new QVBoxLayout(kinds);
    kindLayout->addWidget(m_lblFrame);
    // Each kind's button re-applies that kind's extension when clicked, so the file name always
    // ends in the chosen kind's extension.
    for (int i = 0; i < kSearchKinds; ++i) {
        m_option[size_t(i)] = new QRadioButton(QString::fromLatin1(searchKind(i).label), kinds);
        m_option[size_t(i)]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        kindLayout->addWidget(m_option[size_t(i)]);
        connect(m_option[size_t(i)], &QRadioButton::clicked, this, [this] { SetFileExtension(); });
    }
    m_label1 = new QLabel(QStringLiteral("Select Export File"), page);
    m_txtFilename = new QLineEdit(page);
    m_txtFilename->setObjectName(QStringLiteral("txtFilename"));
    m_btnSelect = new QPushButton(QStringLiteral("..."), page);
    auto *row = new QHBoxLayout;
    row->addWidget(m_label1);
    row->addWidget(m_txtFilename, 1);
    row->addWidget(m_btnSelect);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(kinds);
    pageLayout->addLayout(row);
    pageLayout->addStretch(1);
    m_tabs->addTab(page, QStringLiteral("Export"));

    m_btnExport = new QPushButton(QStringLiteral("Export"), this);
    m_btnExport->setObjectName(QStringLiteral("btnExport"));
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnExport);
    buttons->addWidget(m_btnCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(m_tabs, 1);
    main->addLayout(buttons);

    connect(m_btnExport, &QPushButton::clicked, this, &frmExport_Search::btnExport_Click);
    connect(m_btnCancel, &QPushButton::clicked, this, [this] {
        toSearchWindow();
        reject();
    });
    connect(m_btnSelect, &QPushButton::clicked, this, &frmExport_Search::btnSelect_Click);
    // Export is enabled only while exportEnabled accepts the current text, rechecked on every
    // edit.
    connect(m_txtFilename, &QLineEdit::textChanged, this,
        [this](const QString &t) { m_btnExport->setEnabled(exportEnabled(t)); });
    connect(m_txtFilename, &QLineEdit::editingFinished, this, [this] { SetFileExtension(); });

    // Runs after all widgets exist, because it fills the file name, the Export state and the
    // checked option.
    RestoreSettings();
    ResetFonts();
    setMinimumSize(twipsToPixels(kDesignWidth), twipsToPixels(kDesignHeight));
    basCommon::CenterForm(this);
}

frmExport_Search::~frmExport_Search() = default;

void frmExport_Search::showEvent(QShowEvent *event)
{
    // The designed size is the least; a larger font needs what the
    // polished layout needs, or the rows squeeze into one another.
    const QSize least = QSize(twipsToPixels(kDesignWidth), twipsToPixels(kDesignHeight))
                            .expandedTo(layout()->minimumSize());
    setMinimumSize(least);
    QDialog::showEvent(event);
}

// The dialog lives on the stack and exec blocks until it closes, so it is destroyed on return.
void frmExport_Search::ShowExport(SearchExportData data, QWidget *searchWindow)
{
    frmExport_Search dlg(std::move(data), searchWindow);
    dlg.exec();
}

// Uses the UiFontName family when one is set, otherwise keeps the dialog's own font; the browse
// button is not in the list and keeps its font.
void frmExport_Search::ResetFonts()
{
    QFont f = font();
    if (!UiFontName.isEmpty())
        f.setFamily(UiFontName);
    for (QWidget *w :
        std::initializer_list<QWidget *> { m_lblFrame, m_txtFilename, m_btnExport, m_btnCancel, m_label1 })
        w->setFont(f);
    for (QRadioButton *o : m_option)
        o->setFont(f);
}

// Returns the type of the first checked option, or 0 when no option is checked.
int32_t frmExport_Search::GetExportType() const
{
    for (int i = 0; i < kSearchKinds; ++i)
        if (m_option[size_t(i)]->isChecked())
            return searchKind(i).type;
    return 0;
}

// Compares before setting so an unchanged name does not emit textChanged again.
void frmExport_Search::SetFileExtension()
{
    for (int i = 0; i < kSearchKinds; ++i)
        if (m_option[size_t(i)]->isChecked()) {
            const QString t = m_txtFilename->text();
            const QString changed = fieldWithExtension(t, QString::fromLatin1(searchKind(i).extension));
            if (changed != t)
                m_txtFilename->setText(changed);
        }
}

void frmExport_Search::RestoreSettings()
{
    // Errors are only logged, so the dialog still opens with whatever was restored before the
    // failure.
    basError::trap("frmExport_Search.RestoreSettings", LogOnly, QString(), [&] {
        const basCommon::FormSize size
            = basCommon::GetFormSizeSettings(QStringLiteral("export_search"), kDesignWidth, kDesignHeight);
        resize(twipsToPixels(size.width), twipsToPixels(size.height));
        m_txtFilename->setText(
            settings().get(kDefaults, QStringLiteral("export_search_last"), QStringLiteral("Zozivo")));
        m_btnExport->setEnabled(exportEnabled(m_txtFilename->text()));
        // A saved type that maps to no option gives a negative index and leaves every option
        // unchecked.
        const int index
            = searchIndexOfType(settings().getInt(kDefaults, QStringLiteral("export_search_type"), 0));
        if (index >= 0)
            m_option[size_t(index)]->setChecked(true);
        SetFileExtension();
    });
}

// done, closeEvent and btnExport_Click all call this; the flag makes the size be written only on
// the first call.
void frmExport_Search::SaveSettings()
{
    if (m_saved)
        return;
    m_saved = true;
    basCommon::SaveFormSizeSettings(QStringLiteral("export_search"), float(pixelsToTwips(width())),
        float(pixelsToTwips(height())), kDesignWidth, kDesignHeight);
}

// Gives focus back to the parent search window; with no parent nothing happens.
void frmExport_Search::toSearchWindow()
{
    if (QWidget *w = parentWidget()) {
        w->raise();
        w->activateWindow();
    }
}

void frmExport_Search::done(int result)
{
    SaveSettings();
    toSearchWindow();
    QDialog::done(result);
}

void frmExport_Search::closeEvent(QCloseEvent *event)
{
    SaveSettings();
    toSearchWindow();
    QDialog::closeEvent(event);
}

void frmExport_Search::btnSelect_Click()
{
    basError::trap("frmExport_Search.btnSelect_Click", LogOnly, QString(), [&] {
        chooseExportFile(this, m_txtFilename);
    });
}

void frmExport_Search::btnExport_Click()
{
    const QString fileName = m_txtFilename->text().trimmed();
    // A name that is not accepted, or a declined overwrite, returns at once and leaves the dialog
    // open.
    if (!exportEnabled(fileName) || !confirmOverwrite(fileName))
        return;
    const QFileInfo info(fileName);
    // Folders made for the target go again when the export fails.
    const MadeForExport made = makeFolders(info.absolutePath());
    const QString fullName = info.absoluteFilePath();
    std::optional<ZError> failure;
    bool done = false;
    try {
        // Settings are written before the writer runs, so the choices are kept even when the
        // export fails.
        settings().save(kDefaults, QStringLiteral("export_search_last"), m_txtFilename->text());
        settings().save(kDefaults, QStringLiteral("export_search_type"), QString::number(GetExportType()));
        GuiExportProgress progress;
        // Every type other than CSV, XML or hierarchical Excel, including 0, goes to the HTML
        // writer.
        switch (GetExportType()) {
        case ExportCsv:
            done = ExportSearchToCsv(fullName, m_data, progress);
            break;
        case ExportXml:
            done = ExportSearchToXml(fullName, m_data, progress);
            break;
        case ExportExcelHierarchical:
            done = ExportSearchToXlsx(fullName, m_data, progress);
            break;
        default:
            done = ExportSearchResultsToHtml(fullName, m_data, progress);
            break;
        }
    } catch (...) {
        // Only an error whose outcome is Failed is logged here; the other outcomes are shown by
        // reportOutcome below.
        failure = currentError();
        if (outcomeOf(&*failure) == ExportOutcome::Failed)
            basError::HandleError(
                *failure, QStringLiteral("frmExport_search.btnExport_Click"), LogOnly, QString());
    }
    // No exception with the writer returning false gives NotDone. Otherwise outcomeOf decides: for
    // example, a writer returning true with no exception gives outcomeOf(nullptr).
    const ExportOutcome outcome
        = !failure && !done ? ExportOutcome::NotDone : outcomeOf(failure ? &*failure : nullptr);
    // Any outcome but Done removes the folders this export created.
    if (outcome != ExportOutcome::Done)
        made.undo();
    reportOutcome(outcome, failure ? &*failure : nullptr);
    basCommon::MenuState(StateSearch);
    // The user may choose another file or disk and try again.
    if (outcome == ExportOutcome::WriteError || outcome == ExportOutcome::Refused)
        return;
    if (outcome == ExportOutcome::Done)
        askViewOutput(QStringLiteral("Search Export Finished Successfully.\r\n\r\nView Output File?"),
            fullName, ProgramSettings.lNotifyExport_Search, QStringLiteral("lNotifyExport_Search"));
    // accept then calls done, which calls SaveSettings again; the m_saved flag makes that second
    // call return at once, while toSearchWindow runs twice.
    SaveSettings();
    toSearchWindow();
    accept();
}
