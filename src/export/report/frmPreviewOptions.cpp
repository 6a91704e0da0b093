/*
 * Collects what a catalogue report should cover and how it looks, then builds that report into the
 * shared preview window's document. The constructor builds the Selection, Options and Page tabs,
 * then its Form_Load block adds them to the tab strip and restores the saved choices.
 * AskPreviewOptions marks the catalogue's read state, takes the ids from the caller and runs the
 * dialog modally. On OK, btnOk_Click saves the choices into m_setup, checks that the catalogue has
 * not changed since that mark, and walks the chosen media with a ReportBuilder, yielding often so
 * another window's change stops the build. Clicks on caption labels go through one file-wide table
 * and eventFilter, which also checks the margin fields when they lose focus.
 */
#include "export/report/frmPreviewOptions.h"

#include "controls/ctrlAngleLabel.h"
#include "controls/uTabStrip.h"
#include "export/GuiProgress.h"
#include "export/report/frmPreview2.h"
#include "platform/MsgBox.h"
#include "platform/OleTypes.h"
#include "platform/Settings.h"
#include "platform/basError.h"
#include "services/FormSize.h"
#include "services/ModalRunner.h"
#include "services/ServiceHooks.h"
#include "services/basApiProgress.h"
#include "shellbase/CommandState.h"
#include "shellbase/WindowFunctions.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/ViewPause.h"
#include "store/basDatabase.h"
#include "store/classCd.h"
#include "store/classData.h"
#include "store/classDir.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinterInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <functional>
#include <optional>
#include <utility>

namespace zz::report {

namespace {

// Settings section holding only the dialog's saved size, written by SaveSettings and read back by
// RestoreSettings.
const QString kDefaults = QStringLiteral("Defaults");
// Size used when none is saved. RestoreSettings divides it by kTwipsPerPixel; at 15 twips per
// pixel, 9000 x 6900 opens at 600 x 460 pixels.
constexpr int32_t kDesignWidth = 9000, kDesignHeight = 6900; // twips
// Floors for the saved size and for setMinimumSize. A saved width of 7000 twips is raised to 8000.
constexpr int32_t kMinWidth = 8000, kMinHeight = 6000;
// Index i of the output-type radio buttons stands for kTypeValue[i] and shows kTypeCaption[i].
// GetOutputType, RestoreSettings and buildPage all depend on this one order.
constexpr int kTypeValue[3] = {FullPage, CdCover, DvdInlay};
const char *const kTypeCaption[3] = {"Full Page", "CD Cover", "DVD Inlay"};

// One table for every dialog instance, mapping each clickable caption label to its action;
// eventFilter looks the watched object up here. Being a function-local static, it is built on
// first use.
QHash<QObject *, std::function<void()>> &labelClicks()
{
    static QHash<QObject *, std::function<void()>> clicks;
    return clicks;
}

} // namespace

// The paper to scale with the layout of the output type, the background
// tiled into its picture areas and the page title turned on its side.
class ReportThumbnail : public QWidget
{
public:
    // Keeps a reference to the dialog and reads its setup and output type on every paint, so the
    // dialog must outlive the thumbnail. As its parent owns it, it does.
    ReportThumbnail(frmPreviewOptions &dialog, QWidget *parent) : QWidget(parent), m_dialog(dialog)
    {
        setObjectName(QStringLiteral("picThumbnail"));
    }
    // Tiled into each picture area by paintEvent; a null image leaves the areas white.
    QImage background;
    QString title;
    // Owned by the dialog and hidden there; used here only to paint the title turned on its side.
    zz::ctrlAngleLabel *angle = nullptr;

    // The paper's outline: its proportions, at most the widget's size.
    QRectF paperRect() const
    {
        const ReportSetup &s = m_dialog.setup();
        // The smaller of the two ratios keeps the whole sheet visible, and the 2 pixels leave room
        // for the outline. Example: a 122x152 widget and 8.5x11-inch paper give 120/8.5 ≈ 14.1 and
        // 150/11 ≈ 13.6, so the scale is 13.6 and the rect is about 115.9x150.
        const double scale = std::min((width() - 2.0) / s.paperWidth, (height() - 2.0) / s.paperHeight);
        return QRectF(1, 1, s.paperWidth * scale, s.paperHeight * scale);
    }
    // Inches become pixels as a fraction of the paper times its drawn size. With the paper above,
    // 1 inch is 1/8.5 of 115.9 ≈ 13.6 pixels.
    double InchesToPicDimX(double inches) const { return inches / m_dialog.setup().paperWidth * paperRect().width(); }
    double InchesToPicDimY(double inches) const { return inches / m_dialog.setup().paperHeight * paperRect().height(); }

    // The picture areas for the current output type, in widget pixels, placed from the setup's
    // left and top margins for that type. The last area returned is where paintEvent puts the
    // title.
    std::vector<QRectF> areas() const
    {
        const ReportSetup &s = m_dialog.setup();
        const QRectF paper = paperRect();
        const int32_t type = m_dialog.GetOutputType();
        const double x = s.left(type), y = s.top(type);
        auto box = [&](double left, double top, double w, double h) {
            return QRectF(paper.left() + InchesToPicDimX(left), paper.top() + InchesToPicDimY(top), InchesToPicDimX(w),
                          InchesToPicDimY(h));
        };
        switch (type) {
        case CdCover:
            // Three panels side by side, each 4 inches tall: 1 inch, then 0.25 inch, then the
            // cover's width. With x = 1 they start at 1, 2 and 2.25 inches.
            return {box(x, y, 1.0, 4.0), box(x + 1.0, y, 0.25, 4.0), box(x + 1.25, y, kCdCover.width, 4.0)};
        case DvdInlay:
            return {box(x, y, kDvdInlay.width, kDvdInlay.height)};
        default:
            // Full page: the margins are kept on both sides. On 8.5-inch paper with x = 0.75, the
            // area is 7 inches wide.
            return {box(x, y, s.paperWidth - 2 * x, s.paperHeight - 2 * y)};
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRectF paper = paperRect();
        p.fillRect(paper, Qt::white);
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(paper);
        // The background and title sit 40 twips inside each outline, so the grey border stays
        // visible.
        const double inset = 40.0 / zz::kTwipsPerPixel; // 40 twips
        const std::vector<QRectF> rects = areas();
        for (const QRectF &r : rects) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::darkGray, 1));
            p.drawRect(r);
            const QRectF inner = r.adjusted(inset, inset, -inset, -inset);
            // When an area is narrower than twice the inset, the adjusted rect is invalid and that
            // area gets no background.
            if (!background.isNull() && inner.isValid())
                p.fillRect(inner, QBrush(background));
        }
        // The title goes into the last area, which is the third CD panel or the only area of the
        // other types.
        if (angle && !title.isEmpty() && !rects.empty()) {
            const QRectF main = rects.back().adjusted(inset, inset, -inset, -inset);
            p.setPen(Qt::black);
            // PlaceTextOnControl works in twips, so the pixel rect is converted back before the
            // rotated text is placed.
            angle->PlaceTextOnControl(p, zz::pixelsToTwips(main.left()), zz::pixelsToTwips(main.top()),
                                      zz::pixelsToTwips(main.width()), zz::pixelsToTwips(main.height()));
        }
    }

private:
    frmPreviewOptions &m_dialog;
};

// The pages are built before the Form_Load block, because that block adds them as tabs and
// RestoreSettings fills their controls.
frmPreviewOptions::frmPreviewOptions(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPreviewOptions"));
    setWindowTitle(QStringLiteral("Preview Options"));
    setSizeGripEnabled(true);

    m_tabs = new zz::uTabStrip(this);
    m_tabs->setObjectName(QStringLiteral("uTabStrip1"));
    m_picSelection = new QWidget(m_tabs);
    m_picSelection->setObjectName(QStringLiteral("picSelection"));
    m_picOptions = new QWidget(m_tabs);
    m_picOptions->setObjectName(QStringLiteral("picOptions"));
    m_picPage = new QWidget(m_tabs);
    m_picPage->setObjectName(QStringLiteral("picPage"));
    buildSelection();
    buildOptions();
    buildPage();

    m_btnOk = new QPushButton(QStringLiteral("&OK"), this);
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    m_btnOk->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Cancel goes through the reject override, so QueryUnload can refuse while a build runs.
    connect(m_btnOk, &QPushButton::clicked, this, [this] { btnOk_Click(); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusBar1"));
    m_status->setFrameShape(QFrame::StyledPanel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_status);

    // Form_Load
    basError::trap("frmPreviewOptions.Form_Load", zz::LogOnly, {}, [&] {
        // The font first: each tab is as wide as its caption needs in it.
        const QString ui = zz::services::uiFontName();
        if (!ui.isEmpty()) {
            QFont f = font();
            f.setFamily(ui);
            setFont(f);
        }
        // Cleared first, so the strip holds only the three tabs added below.
        m_tabs->Clear();
        const std::pair<QWidget *, QString> tabs[] = {{m_picSelection, QStringLiteral("Selection")},
                                                      {m_picOptions, QStringLiteral("Options")},
                                                      {m_picPage, QStringLiteral("Page")}};
        // Tabs are keyed "tab1" to "tab3". Each width comes from FittedTabWidth for its caption in
        // the font just set.
        for (int i = 0; i < 3; ++i)
            m_tabs->AddTab(m_tabs->FittedTabWidth(60, tabs[i].second), QStringLiteral("tab%1").arg(i + 1),
                           tabs[i].second, {}, tabs[i].first, false);
        m_tabs->setSelectedTab(1); // tabs count from 1
        m_tabs->DrawTab();
        m_picker->setCaption(QStringLiteral("What  To  Print ?"));
        RestoreSettings();
        // The printer name is shown for information only; btnOk_Click does not need a printer.
        const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
        m_lblPrinter->setText(QStringLiteral("Printer : ")
                              + (printer.isNull() ? QStringLiteral("Not Available") : printer.printerName()));
        setMinimumSize(int(kMinWidth / zz::kTwipsPerPixel), int(kMinHeight / zz::kTwipsPerPixel));
        if (QWidget *main = zz::services::mainWindow())
            setWindowIcon(main->windowIcon());
        // Set after RestoreSettings, so the dialog always opens on Full Page whatever type was
        // saved. outputTypeChosen is also called directly, because setChecked emits toggled only
        // when the state actually changes.
        m_optType[0]->setChecked(true);
        outputTypeChosen(0);
    });
}

frmPreviewOptions::~frmPreviewOptions()
{
    for (QCheckBox *b : m_box)
        labelClicks().remove(b);
}

// Makes a label act like a button. The filter lets eventFilter see its mouse release, and the
// entry is removed when the label is destroyed, so the table never keeps a dead pointer.
QLabel *frmPreviewOptions::clickLabel(const QString &caption, QWidget *parent, std::function<void()> onClick)
{
    auto *label = new QLabel(caption, parent);
    label->installEventFilter(this);
    labelClicks().insert(label, std::move(onClick));
    connect(label, &QObject::destroyed, [](QObject *o) { labelClicks().remove(o); });
    return label;
}

void frmPreviewOptions::buildSelection()
{
    m_picker = makeReportPicker(m_picSelection);
    // Picking a category drops the directory start. Picking a medium keeps it only when that
    // medium is the directory's own and a directory (id 1 or more) was given.
    m_picker->catSelected = [this](int32_t) { scopeToDirectory(false); };
    m_picker->cdSelected = [this](int32_t cdId) { scopeToDirectory(cdId == m_cdId && m_dirId >= 1); };
    auto *grid = new QGridLayout(m_picSelection);
    grid->addWidget(m_picker->widget(), 0, 0, 1, 2);
    const QString captions[2] = {QStringLiteral("Full CD or CDs in Category"), QStringLiteral("Start From Directory")};
    for (int i = 0; i < 2; ++i) {
        m_optStart[size_t(i)] = new QRadioButton(m_picSelection);
        m_optStart[size_t(i)]->setObjectName(QStringLiteral("optStartFrom(%1)").arg(i));
        // Clicking the caption checks its radio only while that radio is enabled, so a disabled
        // "Start From Directory" cannot be chosen through its label.
        m_lblStart[size_t(i)] = clickLabel(captions[i], m_picSelection, [this, i] {
            if (m_optStart[size_t(i)]->isEnabled())
                m_optStart[size_t(i)]->setChecked(true);
        });
        m_lblStart[size_t(i)]->setObjectName(QStringLiteral("lblStartFrom(%1)").arg(i));
        grid->addWidget(m_optStart[size_t(i)], i + 1, 0);
        grid->addWidget(m_lblStart[size_t(i)], i + 1, 1);
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
}

void frmPreviewOptions::buildOptions()
{
    auto *grid = new QGridLayout(m_picOptions);
    for (int b = 0; b < BoxCount; ++b) {
        auto *box = new QCheckBox(m_picOptions);
        box->setObjectName(QString::fromLatin1(boxKey(ReportBox(b))));
        m_box[size_t(b)] = box;
        m_boxLabel[size_t(b)] = clickLabel(QString::fromLatin1(boxCaption(ReportBox(b))), m_picOptions, [box] {
            if (box->isEnabled())
                box->setChecked(!box->isChecked());
        });
        // Directory boxes on the left, file boxes on the right.
        const int col = b <= BoxDirNotes ? 0 : 2;
        const int row = b <= BoxDirNotes ? b : b - BoxDirFiles;
        grid->addWidget(box, row, col);
        grid->addWidget(m_boxLabel[size_t(b)], row, col + 1);
    }
    // The four file boxes follow the directory-files box: they are enabled only while it is
    // checked.
    connect(m_box[BoxDirFiles], &QCheckBox::toggled, this, [this] { chkDirFiles_Click(); });
    m_fldTitle = new QLineEdit(m_picOptions);
    m_fldTitle->setObjectName(QStringLiteral("fldPageTitle"));
    m_fldWatermark = new QLineEdit(m_picOptions);
    m_fldWatermark->setObjectName(QStringLiteral("fldWatermark"));
    grid->addWidget(new QLabel(QStringLiteral("Page Title"), m_picOptions), 6, 0, 1, 2);
    grid->addWidget(m_fldTitle, 6, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Watermark"), m_picOptions), 7, 0, 1, 2);
    grid->addWidget(m_fldWatermark, 7, 2, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(8, 1);
    // Through eventFilter, focus in selects the whole text and focus out trims it.
    for (QLineEdit *f : {m_fldTitle, m_fldWatermark})
        f->installEventFilter(this);
    // The thumbnail's rotated title follows the field as it is typed.
    connect(m_fldTitle, &QLineEdit::textChanged, this, [this] { RedrawShapes(); });
}

void frmPreviewOptions::buildPage()
{
    auto *grid = new QGridLayout(m_picPage);
    int row = 0;
    for (int i = 0; i < 3; ++i) {
        auto *opt = new QRadioButton(m_picPage);
        opt->setObjectName(QStringLiteral("optOutputType(%1)").arg(i));
        m_optType[size_t(i)] = opt;
        m_lblType[size_t(i)] = clickLabel(QString::fromLatin1(kTypeCaption[i]), m_picPage, [opt] {
            if (opt->isEnabled())
                opt->setChecked(true);
        });
        // Only the radio that turns on acts, so changing the type runs outputTypeChosen once, not
        // also for the one turning off.
        connect(opt, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                outputTypeChosen(i);
        });
        grid->addWidget(opt, row, 0);
        grid->addWidget(m_lblType[size_t(i)], row++, 1);
    }
    m_fldLeft = new QLineEdit(m_picPage);
    m_fldLeft->setObjectName(QStringLiteral("fldMarginLeft"));
    m_fldTop = new QLineEdit(m_picPage);
    m_fldTop->setObjectName(QStringLiteral("fldMarginTop"));
    grid->addWidget(new QLabel(QStringLiteral("Left Margin"), m_picPage), row, 0, 1, 2);
    grid->addWidget(m_fldLeft, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Top Margin"), m_picPage), row, 0, 1, 2);
    grid->addWidget(m_fldTop, row++, 2);
    m_fldBackground = new QComboBox(m_picPage);
    m_fldBackground->setObjectName(QStringLiteral("fldBackground"));
    // Editable, so a name can be typed. backgroundChosen keeps the typed text and uses number 0
    // when it matches no item.
    m_fldBackground->setEditable(true);
    // Each item's data is its background number; "No Background" carries 0.
    m_fldBackground->addItem(QStringLiteral("No Background"), 0);
    for (int n = 1; n <= 9; ++n)
        m_fldBackground->addItem(QStringLiteral("Background %1").arg(n), n);
    grid->addWidget(new QLabel(QStringLiteral("Background Image"), m_picPage), row, 0, 1, 2);
    grid->addWidget(m_fldBackground, row++, 2);
    m_chkGuides = new QCheckBox(m_picPage);
    m_chkGuides->setObjectName(QStringLiteral("chkPrintGuides"));
    m_lblGuides = clickLabel(QStringLiteral("Print Guides"), m_picPage, [this] {
        if (m_chkGuides->isEnabled())
            m_chkGuides->setChecked(!m_chkGuides->isChecked());
    });
    grid->addWidget(m_chkGuides, row, 0);
    grid->addWidget(m_lblGuides, row++, 1);
    m_lblPrinter = new QLabel(m_picPage);
    m_lblPrinter->setObjectName(QStringLiteral("lblPrinterName"));
    grid->addWidget(m_lblPrinter, row++, 0, 1, 3);
    grid->setRowStretch(row, 1);
    m_thumb = new ReportThumbnail(*this, m_picPage);
    m_thumb->setMinimumSize(120, 150);
    // The thumbnail spans every row used, plus the stretch row, in column 3.
    grid->addWidget(m_thumb, 0, 3, row + 1, 1);
    grid->setColumnStretch(3, 2); // the thumbnail takes up to 40 % of the page
    grid->setColumnStretch(2, 2);
    grid->setColumnStretch(1, 1);
    // Parented to the dialog but never shown; it only paints the thumbnail's title at 270 degrees.
    m_angle = new zz::ctrlAngleLabel(this);
    m_angle->setObjectName(QStringLiteral("ctrlAngleLabel1"));
    m_angle->setTextAngle(270);
    m_angle->hide();
    m_thumb->angle = m_angle;

    for (QLineEdit *f : {m_fldLeft, m_fldTop})
        f->installEventFilter(this);
    // Picking from the list and finishing a typed name both update the setup and the thumbnail.
    connect(m_fldBackground, &QComboBox::activated, this, [this] { backgroundChosen(); });
    connect(m_fldBackground->lineEdit(), &QLineEdit::editingFinished, this, [this] { backgroundChosen(); });
}

void frmPreviewOptions::AskPreviewOptions(int32_t categoryId, int32_t cdId, int32_t dirId, const QString &path)
{
    basError::trap("frmPreviewOptions.AskPreviewOptions", zz::LogAndPrompt, QStringLiteral("Preview Options"), [&] {
        // Cleared because the previous run ends with m_cancelled set to true.
        m_cancelled = false;
        // The state the ids are read in (the ones given came from the
        // window, which shows the file as it is): marked first, so that a
        // change made while they are read is one the report meets.
        m_read = zz::store::LongRead(zz::CatalogPath);
        m_categoryId = categoryId;
        m_cdId = cdId;
        m_dirId = dirId;
        // A directory chosen in a list comes without its medium.
        if (dirId >= 1 && cdId <= 0)
            m_cdId = basDatabase::cmdGetDirInfo(dirId).CdId;
        m_path = path;
        // A dirId of 0 or more offers the directory start here, while the picker's medium callback
        // asks for 1 or more.
        scopeToDirectory(dirId >= 0);
        // Filled before the caller's category and medium are selected, so those ids have entries
        // to select.
        m_picker->FillControl();
        if (categoryId >= 1)
            m_picker->setCategoryId(categoryId);
        if (cdId > 0)
            m_picker->setCdId(cdId);
        basCommon::CenterForm(this);
        zz::runModal(*this);
    });
}

// With possible set, the label shows m_path and the directory start is selected; otherwise the
// option is disabled and the whole-medium choice is selected.
void frmPreviewOptions::scopeToDirectory(bool possible)
{
    m_optStart[1]->setEnabled(possible);
    m_lblStart[1]->setEnabled(possible);
    if (possible) {
        m_lblStart[1]->setText(QStringLiteral("Start From This Directory  [") + m_path + QStringLiteral("]"));
        m_optStart[1]->setChecked(true);
    } else {
        m_lblStart[1]->setText(QStringLiteral("Start From Directory"));
        m_optStart[0]->setChecked(true);
    }
}

// Returns the type of the first checked radio, or FullPage when none is checked.
int32_t frmPreviewOptions::GetOutputType() const
{
    for (int i = 0; i < 3; ++i)
        if (m_optType[size_t(i)]->isChecked())
            return kTypeValue[i];
    return FullPage;
}

// The index is not used; the type is read back from the radios, which the toggled handler has
// already updated.
void frmPreviewOptions::outputTypeChosen(int)
{
    m_setup.outputType = GetOutputType();
    RedrawShapes();
}

void frmPreviewOptions::backgroundChosen()
{
    // findText needs the exact item text: typing "Background 3" gives number 3, while any other
    // name gives 0 but is still kept as the background text.
    const int i = m_fldBackground->findText(m_fldBackground->currentText());
    m_setup.backgroundNumber = i >= 0 ? m_fldBackground->itemData(i).toInt() : 0;
    m_setup.background = m_fldBackground->currentText();
    RedrawShapes();
}

QImage frmPreviewOptions::GetBackgroundImage() const { return m_setup.backgroundImage(); }

// Refills the margin fields from the setup for the current type, so switching type shows that
// type's own pair. Guides apply only to covers: on Full Page they are unchecked and disabled. The
// background image is loaded only when the background text is not blank.
void frmPreviewOptions::RedrawShapes()
{
    const int32_t type = GetOutputType();
    m_fldLeft->setText(QString::number(m_setup.left(type)));
    m_fldTop->setText(QString::number(m_setup.top(type)));
    const bool covers = type != FullPage;
    if (!covers)
        m_chkGuides->setChecked(false);
    m_chkGuides->setEnabled(covers);
    m_lblGuides->setEnabled(covers);
    m_thumb->background = m_setup.background.trimmed().isEmpty() ? QImage() : GetBackgroundImage();
    m_thumb->title = m_fldTitle->text().trimmed();
    m_angle->setText(m_thumb->title);
    m_thumb->update();
}

void frmPreviewOptions::chkDirFiles_Click()
{
    // Runs on every toggle and after RestoreSettings, because toggled is not emitted when a
    // restored value equals the current one.
    const bool on = m_box[BoxDirFiles]->isChecked();
    for (ReportBox b : {BoxFileSizes, BoxFileDates, BoxFileAttrib, BoxFileNotes}) {
        m_box[b]->setEnabled(on);
        m_boxLabel[b]->setEnabled(on);
    }
}

bool frmPreviewOptions::fldMarginLeft_LostFocus()
{
    // setLeft both checks the text and stores it for the current type. On success the thumbnail
    // and fields are redrawn from the stored value.
    if (m_setup.setLeft(GetOutputType(), m_fldLeft->text().trimmed())) {
        RedrawShapes();
        return true;
    }
    // Set while the message box and setFocus move the focus, so eventFilter does not check the
    // field again and show a second message.
    m_checking = true;
    basMsgBox::uMsgBox(QStringLiteral("Invalid Left Margin!!") + QStringLiteral("\r\n")
                           + QStringLiteral("or Outside Page Limits!!") + QStringLiteral("\r\n")
                           + QStringLiteral("Please Re-Enter Left Margin"),
                       zz::OkOnly, 14);
    m_fldLeft->setFocus();
    m_checking = false;
    return false;
}

bool frmPreviewOptions::fldMarginTop_LostFocus()
{
    // Same check as the left margin, applied to the top margin of the current type.
    if (m_setup.setTop(GetOutputType(), m_fldTop->text().trimmed())) {
        RedrawShapes();
        return true;
    }
    m_checking = true;
    basMsgBox::uMsgBox(QStringLiteral("Invalid Top Margin!!") + QStringLiteral("\r\n")
                           + QStringLiteral("or Outside Page Limits!!") + QStringLiteral("\r\n")
                           + QStringLiteral("Please Re-Enter Top Margin"),
                       zz::OkOnly, 14);
    m_fldTop->setFocus();
    m_checking = false;
    return false;
}

bool frmPreviewOptions::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto it = labelClicks().constFind(watched);
        // Only labels are in the table, so the cast is to a widget. A disabled label passes the
        // click on instead of running its action.
        if (it != labelClicks().constEnd() && static_cast<QWidget *>(watched)->isEnabled()) {
            it.value()();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        if (auto *field = qobject_cast<QLineEdit *>(watched))
            QMetaObject::invokeMethod(field, &QLineEdit::selectAll, Qt::QueuedConnection);
    } else if (event->type() == QEvent::FocusOut && !m_checking) {
        if (watched == m_fldLeft)
            fldMarginLeft_LostFocus();
        else if (watched == m_fldTop)
            fldMarginTop_LostFocus();
        else if (auto *field = qobject_cast<QLineEdit *>(watched))
            field->setText(field->text().trimmed());
    }
    // Every event except a handled label click goes on to the default handling.
    return QDialog::eventFilter(watched, event);
}

// Copies every control into m_setup before it is saved and built from. backgroundChosen also
// redraws the thumbnail.
void frmPreviewOptions::readControls()
{
    for (int b = 0; b < BoxCount; ++b)
        m_setup.boxes[size_t(b)] = m_box[size_t(b)]->isChecked();
    m_setup.title = m_fldTitle->text();
    m_setup.watermark = m_fldWatermark->text();
    backgroundChosen();
    m_setup.printGuides = m_chkGuides->isChecked();
    m_setup.outputType = GetOutputType();
}

// The size is always saved. With sizeOnly set, as QueryUnload uses it, cancelling keeps the size
// but leaves the previous choices saved.
void frmPreviewOptions::SaveSettings(bool sizeOnly)
{
    basError::trap("frmPreviewOptions.SaveSettings", zz::LogOnly, {}, [&] {
        auto &s = zz::settings();
        s.save(kDefaults, QStringLiteral("report_width"), QString::number(zz::pixelsToTwips(width())));
        s.save(kDefaults, QStringLiteral("report_height"), QString::number(zz::pixelsToTwips(height())));
        if (sizeOnly)
            return;
        readControls();
        m_setup.save();
        // The fields' texts, as they show the current output type's pair.
        s.save(QStringLiteral("Preview"), QStringLiteral("MarginLeft"), m_fldLeft->text());
        s.save(QStringLiteral("Preview"), QStringLiteral("MarginTop"), m_fldTop->text());
    });
}

void frmPreviewOptions::RestoreSettings()
{
    basError::trap("frmPreviewOptions.RestoreSettings", zz::LogOnly, {}, [&] {
        auto &s = zz::settings();
        const int w = s.getInt(kDefaults, QStringLiteral("report_width"), kDesignWidth);
        const int h = s.getInt(kDefaults, QStringLiteral("report_height"), kDesignHeight);
        // Sizes below the floors are raised before they are converted to pixels.
        resize(int(std::max(w, kMinWidth) / zz::kTwipsPerPixel), int(std::max(h, kMinHeight) / zz::kTwipsPerPixel));
        m_setup.load();
        for (int b = 0; b < BoxCount; ++b)
            m_box[size_t(b)]->setChecked(m_setup.boxes[size_t(b)]);
        chkDirFiles_Click();
        m_fldTitle->setText(m_setup.title);
        m_fldWatermark->setText(m_setup.watermark);
        m_fldBackground->setCurrentText(m_setup.background);
        m_chkGuides->setChecked(m_setup.printGuides);
        // Each setChecked(true) runs outputTypeChosen. A saved type that matches none of the three
        // leaves all radios unchecked until Form_Load checks Full Page.
        for (int i = 0; i < 3; ++i)
            m_optType[size_t(i)]->setChecked(m_setup.outputType == kTypeValue[i]);
    });
}

// The Cancel button is left enabled, so a running build can still be stopped through reject and
// QueryUnload.
void frmPreviewOptions::lockControls(bool locked)
{
    const bool on = !locked;
    m_btnOk->setEnabled(on);
    m_tabs->setEnabled(on);
    for (QWidget *w : {m_picSelection, m_picOptions, m_picPage})
        w->setEnabled(on);
}

void frmPreviewOptions::btnOk_Click()
{
    try {
        // A printer is needed only to print, which the preview offers; the
        // preview and its PDF copy work without one.
        // Starting from one directory is never the whole catalogue.
        if (!m_optStart[1]->isChecked() && m_picker->CategoryId() == 0 && m_picker->CdId() == 0) {
            const QString answer = basMsgBox::uMsgBox(
                QStringLiteral("You have selected to preview all contents of the catalog!! This may be very time "
                               "consuming and resource intensive!!")
                    + QStringLiteral("\r\n\r\n") + QStringLiteral("Are you sure you want to proceed?"),
                zz::YesNoCancel, 11);
            if (answer.toInt() != zz::ResultYes)
                return;
        }
        // Controls are locked and the build is marked running; QueryUnload reads m_inProgress to
        // ask before stopping.
        lockControls(true);
        m_inProgress = true;
        // Reads the controls into m_setup and saves them, so the build below uses exactly what was
        // saved.
        SaveSettings(false);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Lets the wait cursor and the disabled controls show before the long work starts.
        QCoreApplication::processEvents();

        // The ids were read when the dialog filled: another window may have
        // deleted a medium or compacted the file since. A view held from
        // here keeps the file as this check finds it until the report
        // yields, where a change is told. A change stops the report, which
        // would show two states of the file; another program's change of a
        // catalogue this window holds for changes is thrown by the yield as
        // its refusal, and told below as every command tells it.
        std::optional<zz::store::ViewHold> held;
        // Released by reset() after the build, before any message appears. On an exception it is
        // released when the optional leaves scope.
        held.emplace(zz::CatalogReadOnly ? zz::CatalogPath : QString(), [] { QCoreApplication::processEvents(); });
        // The file as the report's reading began: what changed it is told
        // in its own words.
        const zz::store::CatalogProbe began = m_read.state();
        // With a no-op callback, this only compares the catalogue with the state marked in
        // AskPreviewOptions. If it has changed, nothing is built and the change is reported below.
        bool changed = m_read.yield([] {}) != zz::store::LongRead::Slice::Same;
        frmPreview2 &window = frmPreview2::instance();
        PreviewDocument &preview = window.document();
        if (!changed) {
            window.PrintStart(0);
            m_setup.SetupPreview(preview);

            std::vector<int32_t> media;
            int32_t startDir = 0;
            if (m_optStart[1]->isChecked()) {
                media.push_back(m_cdId);
                startDir = m_dirId;
            } else {
                // The progress maximum counts 2 per subdirectory and 1 per file in each medium's
                // root. A root with 3 subdirectories and 10 files adds 16.
                media = m_picker->GetCdIds();
                int32_t max = 0;
                classData data;
                for (int32_t id : media) {
                    classCd &cd = data.GetCdGoto(id);
                    classDir &root = cd.GetDirFirst();
                    // A medium whose directory walk is already at its end adds nothing to the
                    // maximum.
                    if (!cd.GetDirEof())
                        max += 2 * root.GetDirCountOfDirs() + root.GetDirCountOfFiles();
                }
                basApiProgress::ProgressShow(max);
            }

            ReportBuilder builder(preview, m_setup.listingOptions(zz::services::uiFontName()));
            // The builder stops at its next node once QueryUnload sets m_cancelled or a yield
            // finds the catalogue changed.
            builder.stopRequested = [this, &changed] { return m_cancelled || changed; };
            QElapsedTimer sinceYield; // invalid until the first step, which yields at once
            builder.step = [&sinceYield, &changed, &read = m_read] {
                basApiProgress::ProgressLoop();
                // The first step finds the timer invalid and yields at once; later steps yield
                // only after 50 ms or more.
                if (!sinceYield.isValid() || sinceYield.elapsed() >= 50) { // responsive without slowing the walk
                    // No view holds its lock while the window runs its events:
                    // another window may write meanwhile.
                    if (read.yield([] { QCoreApplication::processEvents(); }) != zz::store::LongRead::Slice::Same)
                        changed = true;
                    sinceYield.start();
                }
            };
            builder.mediumStarted = [](const QString &name) {
                basCommon::cPanel(1, QStringLiteral("Creating report for : ") + name, 0);
            };
            // The status text in place before the build is put back once it ends.
            const QString statusText = m_status->text();
            builder.loadingStarted = [this](bool loading) {
                m_status->setText(loading ? QStringLiteral("Loading CD") : QString());
            };
            builder.build(media, startDir);
            m_status->setText(statusText);
        }
        held.reset();

        basApiProgress::ProgressHide();
        basCommon::cPanel(1, QString(), 0);
        hide();
        // A change that stopped the build is explained by comparing the state at the start with
        // the state now. A stop the user asked for shows nothing.
        if (changed && !m_cancelled) {
            QGuiApplication::restoreOverrideCursor();
            basMsgBox::uMsgBox(zz::exp::stoppedFor(began, m_read.state(), QStringLiteral("the report"),
                                                   QStringLiteral("the report stopped. Make it again")),
                               zz::OkOnly, 14);
        } else if (!m_cancelled) {
            // Only a build that finished unchanged and not cancelled reaches PrintEnd, which
            // numbers the pages and shows the preview window.
            basCommon::MenuState(zz::StateBusy);
            window.PrintEnd();
            QGuiApplication::restoreOverrideCursor();
        }
        m_inProgress = false;
        m_cancelled = true; // the build's own unload
        accept();
    } catch (...) {
        // Taken before anything else runs: a failure after the user asked to stop is not reported.
        const bool stopping = m_cancelled;
        basApiProgress::ProgressHide();
        m_inProgress = false;
        if (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        const zz::ZError error = zz::currentError();
        // A busy catalogue gets a plain message, a refusal is shown in its own words, and any
        // other failure is logged and prompted.
        if (!stopping && error.number() == zz::err::CatalogBusy) {
            // Another window's change kept the catalogue from being read:
            // said as it is, with no log to send.
            basMsgBox::uMsgBox(zz::userText(error), zz::OkOnly, 14);
        } else if (!stopping && zz::isRefusal(error)) {
            // Refused by the store, a disk or another program: told once
            // in its own words, and nothing failed that a log would show.
            basError::ShowRefusal(error);
        } else if (!stopping) {
            basError::HandleError(QStringLiteral("frmPreviewOptions.btnOk_Click"), zz::LogOnly, {});
            basError::LogPrompt(QStringLiteral("Report Failed!!"));
        }
        // The dialog closes after any failure as well.
        accept();
    }
}

// Returns false to keep the dialog open. Confirming a stop mid-build clears the running flag, pops
// every override cursor, returns the menus to browsing and sets m_cancelled, which the builder
// sees at its next node.
bool frmPreviewOptions::QueryUnload()
{
    if (m_inProgress) {
        const QString answer = basMsgBox::uMsgBox(QStringLiteral("Report Print is in Progress!!") + QStringLiteral("\r\n")
                                                      + QStringLiteral("Are You Sure You Want To Stop??"),
                                                  zz::YesNoCancel, 14);
        if (answer.toInt() != zz::ResultYes)
            return false;
        m_inProgress = false;
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        basCommon::MenuState(zz::StateBrowsing);
    }
    // Only the size is saved, so a cancelled dialog leaves the saved choices as they were.
    SaveSettings(true);
    m_cancelled = true;
    return true;
}

void frmPreviewOptions::closeEvent(QCloseEvent *event)
{
    // The close box goes the way of Cancel.
    event->ignore();
    reject();
}

void frmPreviewOptions::reject()
{
    // A running build stops at its next node or file once the stop flag is
    // set, and then ends without a preview.
    if (QueryUnload())
        QDialog::reject();
}

} // namespace zz::report
