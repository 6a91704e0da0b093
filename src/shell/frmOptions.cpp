/*
 * Builds and runs the options dialog, three pages of check boxes, lists and online-database fields
 * hosted in a tab strip beside OK, Cancel and Defaults buttons. The widgets only mirror an
 * OptionsModel: each user action goes to a model method, and the model answers through onChanged,
 * which makes syncFromModel push every value and enabled state back into the widgets with
 * m_syncing set so that the echo is not fed back. The constructor builds the pages before it hooks
 * the model's callbacks and calls Form_Load. ShowOptions then calls formPrepare for the tabs,
 * clears the model's flags and runs the dialog modally. done saves the settings once and detaches
 * the skin and the form sizer, and Form_Resize, driven by resizes and the model's onLayout, lays
 * out the buttons and strip in the client area.
 */
#include "shell/frmOptions.h"

#include "controls/uTabStrip.h"
#include "platform/OleTypes.h"
#include "platform/basError.h"
#include "services/FolderBrowser.h"
#include "services/FormSize.h"
#include "services/ImageSupport.h"
#include "services/ModalRunner.h"
#include "services/ServiceHooks.h"
#include "shellbase/WindowFunctions.h"
#include "store/StoreHost.h"

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <functional>

using zz::OptionBox;
using zz::OptionsModel;

namespace
{

// A label that acts as the caption of its check box or option button.
class ClickLabel : public QLabel
{
public:
    // Plain text, so a caption that shown() has already turned into a single "&" is drawn as
    // written, not as markup or a mnemonic.
    ClickLabel(const QString &text, QWidget *parent)
        : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
    }
    // Empty until a page builder assigns it; mouseReleaseEvent tests it before calling, so an
    // unassigned label just ignores clicks.
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Fires only when the left button is released inside the label, so pressing and then
        // dragging off cancels the click, as with a button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clicked)
            clicked();
        QLabel::mouseReleaseEvent(event);
    }
};

// Design lengths of the window, twips.
constexpr int kButtonWidth = 975;
constexpr int kButtonHeight = 375;
// Offsets from the top of the client area; Form_Resize puts OK and Cancel at these, and
// contentMinimum reserves room below Cancel for the Defaults button.
constexpr int kOkTop = 120;
constexpr int kCancelTop = 600;
constexpr int kGap = 100;
constexpr int kTabHeight = 25; // pixels
constexpr int kBorderGap = 5; // pixels, once loaded

// Converts one design length through zz::twipsToPixels; every twip constant goes through here
// before it reaches a widget.
int px(int twips)
{
    return zz::twipsToPixels(twips);
}

// Used for the dialog and each page; bold is asked for only by the online-database captions.
QFont designFont(bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(9.75);
    f.setBold(bold);
    return f;
}

// "&&" in a caption shows as one "&".
QString shown(const char *caption)
{
    // For example "Save && Exit" becomes "Save & Exit".
    return QString::fromUtf8(caption).replace(QLatin1String("&&"), QLatin1String("&"));
}

} // namespace

// Build order matters: syncFromModel dereferences every stored widget, so all pages exist before
// onChanged is hooked, and the hook is set before Form_Load so anything the model reports during
// formLoad already reaches the widgets.
frmOptions::frmOptions(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options Setup"));
    // A sizable tool window: a caption with a close box, no minimize or maximize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(designFont());
    setSizeGripEnabled(true);

    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    // Enter activates OK; the other two buttons are not auto-default, so giving them focus does
    // not take Enter from OK.
    m_btnOK->setDefault(true);
    m_btnOK->setAutoDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnCancel->setAutoDefault(false);
    m_btnRestoreDefaults = new QPushButton(QStringLiteral("Defaults"), this);
    m_btnRestoreDefaults->setObjectName(QStringLiteral("btnRestoreDefaults"));
    m_btnRestoreDefaults->setToolTip(QStringLiteral("Restores the factory defaults"));
    m_btnRestoreDefaults->setAutoDefault(false);
    for (QPushButton *b : { m_btnOK, m_btnCancel, m_btnRestoreDefaults })
        b->resize(px(kButtonWidth), px(kButtonHeight));
    connect(m_btnOK, &QPushButton::clicked, this, [this] { btnOk_Click(); });
    // Cancel goes straight to reject, but done() still saves the settings on this path.
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_btnRestoreDefaults, &QPushButton::clicked, this, [this] { btnRestoreDefaults_Click(); });

    m_tabs = new zz::uTabStrip(this);
    m_tabs->setObjectName(QStringLiteral("uTabStrip1"));
    m_tabs->setTabHeight(kTabHeight);
    m_tabs->setBackColor(int32_t(0x00E0F0F0));
    // Black, not the desktop's button text: the strip paints a light colour.
    m_tabs->setForeColor(int32_t(0x00000000));
    m_tabs->setForeColorActive(int32_t(0x00985038));
    m_tabs->setForeColorHot(int32_t(0x00FF0000));
    m_tabs->setFrameColor(int32_t(0x00A0A098));
    m_tabs->setMaskColor(int32_t(0x00FF00FF));
    QFont tabFont(QStringLiteral("MS Sans Serif"));
    tabFont.setPointSizeF(8.25);
    m_tabs->setFont(tabFont);

    buildPages();
    // The tab strip was created after the buttons and so stacks above them; raising OK puts it
    // back on top.
    m_btnOK->raise();

    m_model.onChanged = [this] { syncFromModel(); };
    m_model.onLayout = [this] { Form_Resize(); };
    Form_Load();
}

// done() normally detaches both and clears m_skinAttached and m_formSize, so these guards only act
// for a dialog destroyed without done having run.
frmOptions::~frmOptions()
{
    if (m_skinAttached)
        zz::optionsSkin().detach(this);
    if (m_formSize)
        m_formSize->Detach();
}

// ---------------------------------------------------------------------------
// Pages

void frmOptions::addOptionRow(QGridLayout *grid, int row, OptionBox box, int indent)
{
    // Gives the object names, caption, tooltip and visibility of the box.
    const zz::OptionBoxInfo &info = zz::optionBoxInfo(box);
    QWidget *page = grid->parentWidget();
    auto *chk = new QCheckBox(page);
    chk->setObjectName(QLatin1String(info.control));
    chk->setToolTip(QString::fromUtf8(info.tooltip));
    auto *lbl = new ClickLabel(shown(info.caption), page);
    lbl->setObjectName(QLatin1String(info.label));
    // Two captions have room for a second line; the rest keep to one.
    lbl->setWordWrap(box == OptionBox::ConfirmInternetConnection || box == OptionBox::FreeDbUse);
    // A caption click goes to the model's labelClick instead of toggling the box here; the model
    // decides the new value and syncFromModel shows it.
    lbl->clicked = [this, box] {
        if (!m_syncing)
            m_model.labelClick(box);
    };
    // The handler turns the state into 1 or 0 for the model; it also checks m_syncing, so
    // programmatic changes never reach setValue.
    connect(chk, &QCheckBox::clicked, this, [this, box](bool on) {
        if (!m_syncing)
            m_model.setValue(box, on ? 1 : 0);
    });
    // Column 0 holds the indent, column 1 the box, and the caption spans columns 2 and 3.
    grid->addItem(new QSpacerItem(indent, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), row, 0);
    grid->addWidget(chk, row, 1, Qt::AlignTop);
    grid->addWidget(lbl, row, 2, 1, 2);
    // Hidden boxes are still built and stored, because syncFromModel and pageResize index m_check
    // and m_label for every entry of optionBoxes().
    if (!info.visible) {
        chk->hide();
        lbl->hide();
    }
    // Both arrays are indexed by the enum value of the box.
    m_check[size_t(box)] = chk;
    m_label[size_t(box)] = lbl;
}

namespace
{

QGridLayout *pageGrid(QWidget *page)
{
    // Only column 3 stretches, so extra width goes to the captions and fields, not to the indents.
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(px(240), px(120), px(kGap), px(120));
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(3, 1);
    return grid;
}

void addGap(QGridLayout *grid, int row, int height)
{
    grid->addItem(new QSpacerItem(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed), row, 0);
}

} // namespace

// Three boxes, a six-pixel gap, then nine more in a column; the stretch on the row after the last
// keeps them packed at the top as the page grows.
QWidget *frmOptions::buildGeneral()
{
    auto *page = new QWidget(m_tabs);
    page->setObjectName(QStringLiteral("picGeneral"));
    page->setFont(designFont());
    auto *grid = pageGrid(page);
    int row = 0;
    addOptionRow(grid, row++, OptionBox::AutoNewVersion, 0);
    addOptionRow(grid, row++, OptionBox::ConfirmInternetConnection, 0);
    addOptionRow(grid, row++, OptionBox::AutoSendError, 0);
    addGap(grid, row++, 6);
    for (OptionBox box : { OptionBox::ConfirmCompact, OptionBox::ConfirmBackup, OptionBox::ConfirmSaveAs,
             OptionBox::ConfirmUpgrade, OptionBox::ConfirmExport, OptionBox::ConfirmExport_Search,
             OptionBox::InteractiveSearch, OptionBox::NotifyPackGarbage, OptionBox::ShellIntegrate })
        addOptionRow(grid, row++, box, 0);
    grid->setRowStretch(row, 1);
    return page;
}

QWidget *frmOptions::buildDisplay()
{
    auto *page = new QWidget(m_tabs);
    page->setObjectName(QStringLiteral("picDisplay"));
    page->setFont(designFont());
    auto *grid = pageGrid(page);
    int row = 0;
    // px(240) on top of pageGrid's left margin of px(240) puts these boxes at about 480 twips from
    // the page edge.
    const int indent = px(480 - 240);
    for (OptionBox box :
        { OptionBox::DragDrop, OptionBox::RetainSize, OptionBox::EnableAutoInsert, OptionBox::NotifyCdChange,
            OptionBox::AssumeEnhancedCd, OptionBox::NotifyEnhancedCd, OptionBox::Unicode })
        addOptionRow(grid, row++, box, indent);
    addGap(grid, row++, 6);
    addOptionRow(grid, row++, OptionBox::SkinSupport, indent);
    addOptionRow(grid, row++, OptionBox::Background, indent);
    addGap(grid, row++, 10);

    // Captures row by reference and advances it, so each call lands one row below the last.
    auto addList = [&](const QString &name, const QString &caption, const QString &labelName) {
        auto *lbl = new QLabel(caption, page);
        lbl->setObjectName(labelName);
        auto *box = new QComboBox(page);
        box->setObjectName(name);
        box->setEditable(false);
        lbl->setBuddy(box);
        grid->addWidget(lbl, row, 0, 1, 3);
        grid->addWidget(box, row, 3);
        ++row;
        return box;
    };
    m_cboBackground
        = addList(QStringLiteral("cboBackground"), QStringLiteral("Background"), QStringLiteral("Label2"));
    addGap(grid, row++, 6);
    m_cboFontName
        = addList(QStringLiteral("cboFontName"), QStringLiteral("Default Font"), QStringLiteral("Label1"));
    // Keeps the caption columns at least px(720) less the spacing wide, so the lists start at the
    // same x on this page.
    grid->setColumnMinimumWidth(2, px(1440 - 720) - 4);
    grid->setRowStretch(row, 1);

    // activated fires only on a user choice, not on setCurrentIndex from syncFromModel.
    connect(m_cboBackground, &QComboBox::activated, this, [this](int i) {
        if (!m_syncing)
            m_model.cboBackground_Click(i);
    });
    connect(m_cboFontName, &QComboBox::activated, this, [this](int i) {
        if (!m_syncing)
            m_model.setFontIndex(i);
    });
    return page;
}

// Own grid, not pageGrid: five columns, with the fields in column 4 taking the stretch.
QWidget *frmOptions::buildFreeDb()
{
    auto *page = new QWidget(m_tabs);
    page->setObjectName(QStringLiteral("picFreeDb"));
    page->setFont(designFont());
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(px(120), px(120), px(kGap), px(120));
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(4, 1);
    int row = 0;

    // addOptionRow places the caption in columns 2 and 3; it is moved to span 2 to 4 so the
    // heading runs across the field column too.
    addOptionRow(grid, row, OptionBox::FreeDbUse, 0);
    m_label[size_t(OptionBox::FreeDbUse)]->setFont(designFont(true));
    // The grid of this page: 0 box indent, 1 box, 2 option indent, 3 captions, 4 fields.
    grid->removeWidget(m_label[size_t(OptionBox::FreeDbUse)]);
    grid->addWidget(m_label[size_t(OptionBox::FreeDbUse)], row, 2, 1, 3);
    ++row;
    addGap(grid, row++, 8);

    const char *optionCaptions[] = { "Look up audio CDs on the server", "Use Internal Database" };
    auto addOption = [&](int index) {
        auto *opt = new QRadioButton(page);
        opt->setObjectName(QStringLiteral("optFreeDbIntExt(%1)").arg(index));
        opt->setAutoExclusive(false); // the model keeps the pair exclusive, and may clear both
        auto *lbl = new ClickLabel(QString::fromLatin1(optionCaptions[index]), page);
        lbl->setObjectName(QStringLiteral("lblFreeDbIntExt(%1)").arg(index));
        lbl->setFont(designFont(true));
        // A caption click and a button click take the same path, so the model alone decides which
        // option ends up checked.
        lbl->clicked = [this, index] {
            if (!m_syncing)
                m_model.optFreeDbIntExt_Click(index);
        };
        connect(opt, &QRadioButton::clicked, this, [this, index] {
            if (!m_syncing)
                m_model.optFreeDbIntExt_Click(index);
        });
        // The button spans the box and option-indent columns, right-aligned, so it sits just left
        // of its caption in column 3.
        grid->addWidget(opt, row, 1, 1, 2, Qt::AlignRight);
        grid->addWidget(lbl, row, 3, 1, 2);
        m_opt[size_t(index)] = opt;
        m_optLabel[size_t(index)] = lbl;
        ++row;
    };
    // Caption in column 3, field in column 4; the caption's buddy is set to the field before both
    // are placed.
    auto addField = [&](QLabel *&label, const QString &caption, const QString &name, QWidget *field) {
        label = new QLabel(caption, page);
        label->setObjectName(name);
        label->setBuddy(field);
        grid->addWidget(label, row, 3);
        grid->addWidget(field, row, 4);
        ++row;
    };

    addOption(0);
    m_fldFreeDbUrl = new QComboBox(page);
    m_fldFreeDbUrl->setObjectName(QStringLiteral("fldFreeDbUrl"));
    m_fldFreeDbUrl->setEditable(true);
    // Typed text is never added to the list; it reaches the model only through editTextChanged.
    m_fldFreeDbUrl->setInsertPolicy(QComboBox::NoInsert);
    if (m_fldFreeDbUrl->lineEdit())
        m_fldFreeDbUrl->lineEdit()->setPlaceholderText(QStringLiteral("host or host:port"));
    addField(m_lblFreeDbUrl, QStringLiteral("Server URL"), QStringLiteral("lblFreeDbUrl"), m_fldFreeDbUrl);
    m_fldFreeDbEmail = new QLineEdit(page);
    m_fldFreeDbEmail->setObjectName(QStringLiteral("fldFreeDbEmail"));
    m_fldFreeDbEmail->setToolTip(QStringLiteral("The CDDB server asks for an e-mail address with every request"));
    addField(m_lblFreeDbEmail, QStringLiteral("E-mail Address"), QStringLiteral("lblFreeDbEmail"), m_fldFreeDbEmail);
    addGap(grid, row++, 8);
    addOption(1);
    m_fldFreeDbPath = new uFolderBrowser(page);
    m_fldFreeDbPath->setObjectName(QStringLiteral("fldFreeDbPath"));
    // At least as tall as the URL combo, so the two fields line up in height.
    m_fldFreeDbPath->setMinimumHeight(std::max(m_fldFreeDbUrl->sizeHint().height(), px(375) - 2));
    addField(m_lblFreeDbPath, QStringLiteral("Data Path"), QStringLiteral("lblFreeDbPath"), m_fldFreeDbPath);
    addGap(grid, row++, 12);

    // Unlike addField, the caption takes a row of its own and the field sits on the next, so row
    // advances by two.
    auto addArtist
        = [&](QLineEdit *&field, const QString &caption, const QString &labelName, const QString &name) {
              auto *lbl = new QLabel(caption, page);
              lbl->setObjectName(labelName);
              field = new QLineEdit(page);
              field->setObjectName(name);
              lbl->setBuddy(field);
              grid->addWidget(lbl, row++, 2, 1, 3);
              grid->addWidget(field, row++, 3, 1, 2);
          };
    addArtist(m_fldFreeDbBefore, QStringLiteral("Insert Artist Before Title if Title Contains"),
        QStringLiteral("lblFreeDbBefore"), QStringLiteral("fldFreeDbBefore"));
    addGap(grid, row++, 4);
    addArtist(m_fldFreeDbAfter, QStringLiteral("Insert Artist After Title if Title Contains"),
        QStringLiteral("lblFreeDbAfter"), QStringLiteral("fldFreeDbAfter"));
    grid->setColumnMinimumWidth(2, px(600 - 360) - 8);
    grid->setRowStretch(row, 1);

    // editTextChanged also fires for setEditText inside syncFromModel, hence the m_syncing guard.
    connect(m_fldFreeDbUrl, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (!m_syncing)
            m_model.fldFreeDbUrl_Change(text);
    });
    connect(m_fldFreeDbPath, &uFolderBrowser::Change, this, [this] {
        if (!m_syncing)
            m_model.fldFreeDbPath_Change(m_fldFreeDbPath->Text());
    });
    // textEdited fires only on user typing, never on setText, so these three need no m_syncing
    // guard.
    connect(m_fldFreeDbEmail, &QLineEdit::textEdited, this, [this](const QString &t) { m_model.setFreeDbEmail(t); });
    connect(m_fldFreeDbBefore, &QLineEdit::textEdited, this,
        [this](const QString &t) { m_model.setFreeDbBefore(t); });
    connect(m_fldFreeDbAfter, &QLineEdit::textEdited, this,
        [this](const QString &t) { m_model.setFreeDbAfter(t); });
    // Entering a source field selects its whole text.
    m_fldFreeDbPath->txtFolder()->installEventFilter(this);
    if (m_fldFreeDbUrl->lineEdit())
        m_fldFreeDbUrl->lineEdit()->installEventFilter(this);
    return page;
}

// The filter on each page routes its resize events to pageResize.
void frmOptions::buildPages()
{
    m_picGeneral = buildGeneral();
    m_picDisplay = buildDisplay();
    m_picFreeDb = buildFreeDb();
    for (QWidget *page : { m_picGeneral, m_picDisplay, m_picFreeDb })
        page->installEventFilter(this);
}

// ---------------------------------------------------------------------------
// Loading and preparation

void frmOptions::Form_Load()
{
    // The steps are split over separate traps under one name, with m_model.formLoad running
    // between them outside any trap.
    basError::trap("frmOptions.Form_Load", zz::LogOnly, {}, [&] {
        m_tabs->setBorderGap(kBorderGap);
        for (QWidget *page : { m_picGeneral, m_picDisplay, m_picFreeDb })
            page->hide(); // the strip shows the page of the selected tab
    });
    m_model.formLoad();
    basError::trap("frmOptions.Form_Load", zz::LogOnly, {}, [&] {
        m_cboFontName->clear();
        m_cboFontName->addItems(m_model.fontNames());
        m_cboBackground->clear();
        const QStringList entries = m_model.backgroundEntries();
        for (int i = 0; i < entries.size(); ++i)
            m_cboBackground->addItem(entries.at(i), i + 1);
        m_fldFreeDbUrl->clear();
        // The URL combo starts with an empty list, no selection and empty text.
        m_fldFreeDbUrl->setCurrentIndex(-1);
        m_fldFreeDbUrl->setEditText(QString());
    });
    basError::trap("frmOptions.Form_Load", zz::LogOnly, {}, [&] {
        // Applies the stored size first; the block below only grows it if that is under the
        // minimum.
        RestoreSettings();
        ResetFonts();
    });
    basError::trap("frmOptions.Form_Load", zz::LogOnly, {}, [&] {
        if (zz::optionsSkin().skinLoaded()) {
            zz::optionsSkin().attach(this);
            m_skinAttached = true;
        } else if (QWidget *main = zz::services::mainWindow()) {
            setWindowIcon(main->windowIcon());
        }
    });
    basError::trap("frmOptions.Form_Load", zz::LogOnly, {}, [&] {
        // The design minimum, or what the captions need in the fonts at hand.
        const QSize content = contentMinimum();
        // Each minimum is the larger of the skin-adjusted default and the content size converted
        // to twips, so wider captions in the font at hand win over the design width.
        const int minW = std::max(zz::optionsSkin().adjustFormWidth(OptionsModel::kDefaultWidth),
            zz::pixelsToTwips(content.width()));
        const int minH = std::max(zz::optionsSkin().adjustFormHeight(OptionsModel::kDefaultHeight),
            zz::pixelsToTwips(content.height()));
        m_formSize = std::make_unique<cFormSize>();
        m_formSize->Attach(this, minW, minH, -1, -1);
        // expandedTo only grows, so a stored size above the minimum is kept as it is.
        resize(size().expandedTo(minimumSize()));
        basCommon::CenterForm(this);
    });
    // Runs outside the traps once the final size is known, to place the buttons and strip.
    Form_Resize();
}

// Inverts Form_Resize: the strip is the window width less px(975) and px(300), so width adds those
// back. For pages needing 300 by 400 pixels the strip is 310 wide, and the height must hold 400
// plus the 25-pixel tabs, 10 of border and px(200), or Cancel's bottom plus the Defaults button
// and three gaps, whichever is taller.
QSize frmOptions::contentMinimum() const
{
    QSize page;
    for (QWidget *p : { m_picGeneral, m_picDisplay, m_picFreeDb })
        page = page.expandedTo(p->minimumSizeHint());
    const int strip = page.width() + 2 * kBorderGap;
    const int width = px(kGap) + strip + px(2 * kGap) - px(kGap) + px(kButtonWidth) + px(kGap);
    const int height = std::max(page.height() + kTabHeight + 2 * kBorderGap + px(2 * kGap),
        px(kCancelTop + kButtonHeight) + px(kButtonHeight) + 3 * px(kGap));
    return { width, height };
}

void frmOptions::SetTabs(const QString &first, const QString &second, const QString &third)
{
    basError::trap("frmOptions.SetTabs", zz::LogAndPassOn, {}, [&] {
        m_tabs->Clear();
        const struct {
            const char *key;
            const QString &caption;
            QWidget *page;
        } tabs[] = { { "tab1", first, m_picGeneral }, { "tab2", second, m_picDisplay },
            { "tab3", third, m_picFreeDb } };
        // A tab with an empty caption is skipped, which leaves its page out of the strip.
        for (const auto &t : tabs)
            if (!t.caption.isEmpty())
                m_tabs->AddTab(60, QLatin1String(t.key), t.caption, QPixmap(), t.page, false);
        m_tabs->setSelectedTab(1);
        m_tabs->DrawTab();
    });
}

void frmOptions::formPrepare()
{
    basError::trap("frmOptions.formPrepare", zz::LogOnly, {}, [&] {
        // The third caption comes from the model's service name, not a fixed string.
        SetTabs(QStringLiteral("General"), QStringLiteral("Misc"), OptionsModel::freeDbServiceName());
    });
    m_model.formPrepare();
}

void frmOptions::RestoreSettings()
{
    // The model keeps the size in twips; it is converted to pixels here.
    basError::trap("frmOptions.RestoreSettings", zz::LogAndPassOn, {},
        [&] { resize(zz::twipsToPixels(m_model.widthTwips()), zz::twipsToPixels(m_model.heightTwips())); });
}

void frmOptions::ResetFonts()
{
    basError::trap("frmOptions.ResetFonts", zz::LogAndPassOn, {}, [&] {
        // Falls back to zz::UiFontName, and if both are empty the fonts stay as built.
        QString name = zz::services::uiFontName();
        if (name.isEmpty())
            name = zz::UiFontName;
        if (name.isEmpty())
            return;
        for (QWidget *w : std::initializer_list<QWidget *> {
                 this, m_btnOK, m_btnCancel, m_btnRestoreDefaults, m_fldFreeDbBefore, m_fldFreeDbAfter }) {
            // Only the family changes, so sizes and the bold captions keep their design; the pages
            // set their own fonts when built, so the dialog's change does not reach their
            // captions.
            QFont f = w->font();
            f.setFamily(name);
            w->setFont(f);
        }
    });
}

void frmOptions::SaveSettings()
{
    basError::trap("frmOptions.SaveSettings", zz::LogAndPassOn, {}, [&] {
        // An untouched window keeps the size it was given, to the twip.
        if (size() != m_openedSize)
            m_model.sizeChanged(width(), height());
        m_model.SaveSettings();
    });
}

// ---------------------------------------------------------------------------
// The model into the widgets

void frmOptions::syncFromModel()
{
    // While set, the guarded handlers ignore the signals that the setters below raise, so the
    // model is not told its own values back.
    m_syncing = true;
    for (const zz::OptionBoxInfo &info : zz::optionBoxes()) {
        QCheckBox *chk = m_check[size_t(info.box)];
        QLabel *lbl = m_label[size_t(info.box)];
        chk->setChecked(m_model.value(info.box) != 0);
        chk->setEnabled(m_model.enabled(info.box));
        lbl->setEnabled(m_model.enabled(info.box));
    }
    m_cboBackground->setCurrentIndex(m_model.backgroundIndex());
    m_cboBackground->setEnabled(m_model.backgroundControlsEnabled());
    m_cboFontName->setCurrentIndex(m_model.fontIndex());

    const bool freeDb = m_model.freeDbControlsEnabled();
    for (int i = 0; i < 2; ++i) {
        m_opt[size_t(i)]->setChecked(m_model.freeDbOption(i));
        m_opt[size_t(i)]->setEnabled(freeDb);
        m_optLabel[size_t(i)]->setEnabled(freeDb);
    }
    for (QWidget *w : std::initializer_list<QWidget *> { m_fldFreeDbUrl, m_lblFreeDbUrl, m_fldFreeDbEmail,
             m_lblFreeDbEmail, m_fldFreeDbPath, m_lblFreeDbPath, m_fldFreeDbBefore, m_fldFreeDbAfter })
        w->setEnabled(freeDb);
    // Each text is set only when it differs, so an echo of what the user just typed does not reset
    // the cursor or raise editTextChanged again.
    if (m_fldFreeDbUrl->currentText() != m_model.freeDbUrl())
        m_fldFreeDbUrl->setEditText(m_model.freeDbUrl());
    if (m_fldFreeDbEmail->text() != m_model.freeDbEmail())
        m_fldFreeDbEmail->setText(m_model.freeDbEmail());
    if (m_fldFreeDbPath->Text() != m_model.freeDbPath())
        m_fldFreeDbPath->setText(m_model.freeDbPath());
    if (m_fldFreeDbBefore->text() != m_model.freeDbBefore())
        m_fldFreeDbBefore->setText(m_model.freeDbBefore());
    if (m_fldFreeDbAfter->text() != m_model.freeDbAfter())
        m_fldFreeDbAfter->setText(m_model.freeDbAfter());
    m_syncing = false;
}

// ---------------------------------------------------------------------------
// Buttons and closing

void frmOptions::btnOk_Click()
{
    // The model decides; on false the dialog stays open.
    if (m_model.btnOk_Click())
        accept();
}

void frmOptions::btnRestoreDefaults_Click()
{
    m_model.btnRestoreDefaults_Click();
}

// accept, reject and closing all end here; m_closed makes the save and the detaching run once even
// if done is reached again.
void frmOptions::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        basError::trap("frmOptions.Form_QueryUnload", zz::LogOnly, {}, [&] { SaveSettings(); });
        basError::trap("frmOptions.Form_QueryUnload", zz::LogOnly, {}, [&] {
            if (m_skinAttached)
                zz::optionsSkin().detach(this);
            m_skinAttached = false;
            if (m_formSize)
                m_formSize->Detach();
            m_formSize.reset();
        });
    }
    QDialog::done(result);
}

int16_t frmOptions::ShowOptions(QWidget *parent)
{
    int16_t result = zz::OptionsCancelled;
    basError::trap("frmOptions.ShowOptions", zz::LogOnly, {}, [&] {
        // The dialog lives on the stack for this call only; without a parent it falls back to the
        // main window.
        frmOptions dialog(parent ? parent : zz::services::mainWindow());
        dialog.formPrepare();
        // After the preparation: what its rules set counts for nothing.
        dialog.m_model.clearFlags();
        zz::runModal(dialog);
        // If anything in the trap fails before this line, result keeps OptionsCancelled, and that
        // value is also stored in zz::OptionsResult.
        result = dialog.m_model.result();
    });
    zz::OptionsResult = result;
    return result;
}

// ---------------------------------------------------------------------------
// Layout

void frmOptions::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Records the first shown size only; later shows keep it.
    if (m_openedSize.isEmpty())
        m_openedSize = size();
}

void frmOptions::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    Form_Resize();
}

void frmOptions::fBackFill()
{
    basImageSupport::TileBackground(this);
}

// Called from resizeEvent, from the model's onLayout and at the end of Form_Load.
void frmOptions::Form_Resize()
{
    // Each step on its own: a failing one leaves the rest to run.
    auto step = [](auto &&f) {
        try {
            f();
        } catch (...) {
        }
    };
    step([&] { fBackFill(); });
    // The client area: inside a skin's frame when one is attached.
    const QRect c = contentsRect();
    // The buttons' left edge is the client right edge less one button width and one gap.
    const int btnLeft = c.left() + c.width() - px(kButtonWidth) - px(kGap);
    step([&] {
        m_btnOK->move(btnLeft, c.top() + px(kOkTop));
        m_btnCancel->move(btnLeft, c.top() + px(kCancelTop));
    });
    step([&] { m_btnRestoreDefaults->move(btnLeft, c.top() + c.height() - px(kButtonHeight) - px(kGap)); });
    step([&] {
        // The strip starts one gap in and ends two gaps before the buttons; both lengths are
        // clamped at zero for a very small window.
        m_tabs->setGeometry(c.left() + px(kGap), c.top() + px(kGap), std::max(0, btnLeft - c.left() - px(2 * kGap)),
                            std::max(0, c.height() - px(2 * kGap)));
    });
    step([&] {
        // The strip's background is cut from the form's tiled background at the strip's geometry,
        // so this must follow fBackFill and the setGeometry step.
        m_tabs->setBackPicture(QPixmap::fromImage(basImageSupport::GetSubPicture(this, m_tabs->geometry())));
        m_tabs->DrawTab();
    });
}

void frmOptions::pageResize(QWidget *page)
{
    // Controls that cannot be drawn transparent take the colour under them.
    auto step = [](auto &&f) {
        try {
            f();
        } catch (...) {
        }
    };
    step([&] { basImageSupport::TileBackground(page); });
    // A page with no image stops here and its controls keep their colours.
    const QImage back = basImageSupport::PersistentImage(page);
    if (back.isNull())
        return;
    // Only boxes that sit on this page are recoloured; the option buttons exist only on the
    // online-database page.
    for (const zz::OptionBoxInfo &info : zz::optionBoxes())
        if (m_check[size_t(info.box)]->parentWidget() == page)
            step([&] { basImageSupport::SetCheckboxBackcolor(back, m_check[size_t(info.box)]); });
    if (page == m_picFreeDb)
        for (QRadioButton *opt : m_opt)
            step([&] { basImageSupport::SetOptionButtonBackcolor(back, opt); });
}

// Pages send Resize and the two source edits send FocusIn; the event always goes on to the base
// filter, so none is swallowed.
bool frmOptions::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize
        && (watched == m_picGeneral || watched == m_picDisplay || watched == m_picFreeDb)) {
        pageResize(static_cast<QWidget *>(watched));
    } else if (event->type() == QEvent::FocusIn) {
        // After the click that gave the focus has placed the cursor.
        if (auto *edit = qobject_cast<QLineEdit *>(watched))
            QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
    }
    return QDialog::eventFilter(watched, event);
}
