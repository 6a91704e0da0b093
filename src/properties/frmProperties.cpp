/*
 * Edits the properties of one catalogue entry on up to six pages in a tab strip. The constructor
 * builds every page up front and hides it. load fetches a PropertiesForm from fillProperties, and
 * show copies it into the widgets, adding a tab only for pages with a caption. edited returns a
 * copy of that loaded form with the editable fields read back, and btnOK_Click hands both forms to
 * writeBack through the installed writer. A frame close goes through done into btnOK_Click and
 * writes like OK, while Cancel and Escape reject; m_changed reports whether a write succeeded.
 */
#include "properties/frmProperties.h"

#include "controls/ctrlGraph.h"
#include "controls/uTabStrip.h"
#include "platform/OleTypes.h"
#include "platform/ProgramEnd.h"
#include "platform/ShownText.h"
#include "platform/basError.h"
#include "properties/DialogSupport.h"
#include "properties/uIconSelect.h"
#include "services/ModalRunner.h"
#include "shellbase/basResources.h"
#include "store/StoreHost.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zz::props {

namespace {

// When left null, btnOK_Click writes through a default-constructed IPropertiesWriter instead.
IPropertiesWriter *g_writer = nullptr;
const QString kPrefix = QStringLiteral("properties_");

QLineEdit *lineEdit(QWidget *parent)
{
    return new QLineEdit(parent);
}

// Tab moves focus instead of inserting a tab character, so the keyboard can leave the notes.
QPlainTextEdit *notesEdit(QWidget *parent)
{
    auto *e = new QPlainTextEdit(parent);
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    e->setTabChangesFocus(true);
    return e;
}

// Values can be selected and copied but not edited.
QLabel *valueLabel(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

void frmProperties::setWriter(IPropertiesWriter *writer) { g_writer = writer; }

frmProperties::frmProperties(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmProperties"));
    setWindowTitle(QStringLiteral("Properties"));
    m_tabs = new zz::uTabStrip(this);
    m_tabs->setBorderGap(5);
    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // The designed size is the least; a larger font widens both to the
    // caption that needs most (they share the layout's column).
    for (QPushButton *b : {m_btnOK, m_btnCancel})
        b->setMinimumSize(zz::twipsToPixels(735), zz::twipsToPixels(375));
    m_btnOK->setDefault(true);
    connect(m_btnOK, &QPushButton::clicked, this, &frmProperties::btnOK_Click);
    connect(m_btnCancel, &QPushButton::clicked, this, &frmProperties::btnCancel_Click);
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(zz::twipsToPixels(100), zz::twipsToPixels(100), zz::twipsToPixels(100),
                               zz::twipsToPixels(100));
    layout->addWidget(m_tabs, 0, 0, 3, 1);
    layout->addWidget(m_btnOK, 0, 1);
    layout->addWidget(m_btnCancel, 1, 1);
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(0, 1);
    // The order must match f.tabs[n] and the names tab1..tab6 in show; reordering would pair
    // captions with the wrong pages.
    m_pages = {buildGeneral(), buildRatio(), buildAudio(), buildMp3(), buildTrack(), buildOthers()};
    for (QWidget *p : m_pages)
        p->hide();
    resize(zz::twipsToPixels(8955), zz::twipsToPixels(6975));
}

frmProperties::~frmProperties() = default;

QWidget *frmProperties::buildGeneral()
{
    auto *page = new QWidget(m_tabs);
    auto *grid = new QGridLayout(page);
    m_icon[ChooserGeneral] = new uIconSelect(page);
    m_fldName = lineEdit(page);
    grid->addWidget(m_icon[ChooserGeneral], 0, 0);
    grid->addWidget(m_fldName, 0, 1);
    for (int i = 0; i < 3; ++i) {
        m_lblCaption[size_t(i)] = new QLabel(page);
        m_lblField[size_t(i)] = valueLabel(page);
        // Caption and value pairs sit in grid rows 1 to 3; pair 2 is in row 3.
        grid->addWidget(m_lblCaption[size_t(i)], 1 + i, 0);
        grid->addWidget(m_lblField[size_t(i)], 1 + i, 1);
    }
    m_cboFont = new QComboBox(page);
    m_cboFont->hide();
    // Shares cell (3,1) with m_lblField[2]; show makes only one of the two visible, depending on
    // showFont.
    grid->addWidget(m_cboFont, 3, 1);
    m_lblField[3] = valueLabel(page);
    m_lblField[3]->setMinimumHeight(2 * fontMetrics().height());
    // The fourth value spans both columns and keeps room for two lines.
    grid->addWidget(m_lblField[3], 4, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Notes : "), page), 5, 0, 1, 2);
    m_fldNotes = notesEdit(page);
    grid->addWidget(m_fldNotes, 6, 0, 1, 2);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget *frmProperties::buildRatio()
{
    auto *page = new QWidget(m_tabs);
    auto *box = new QVBoxLayout(page);
    m_lblCdTotalSize = valueLabel(page);
    m_lblCdFreeSpace = valueLabel(page);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_lblCdTotalSize->setFont(mono);
    m_lblCdFreeSpace->setFont(mono);
    m_graph = new ctrlGraph(page);
    box->addWidget(m_lblCdTotalSize);
    box->addWidget(m_lblCdFreeSpace);
    box->addWidget(m_graph, 1);
    return page;
}

QWidget *frmProperties::buildAudio()
{
    auto *page = new QWidget(m_tabs);
    auto *form = new QFormLayout(page);
    m_icon[ChooserAudio] = new uIconSelect(page);
    form->addRow(m_icon[ChooserAudio]);
    // The five fields map to f.audio[0..4]; the notes below are f.audio[5].
    const char *captions[] = {"Album", "Artist", "Category", "Total Time", "Year"};
    for (int i = 0; i < 5; ++i) {
        m_fldAudio[size_t(i)] = lineEdit(page);
        form->addRow(QString::fromLatin1(captions[i]), m_fldAudio[size_t(i)]);
    }
    m_fldAudioNotes = notesEdit(page);
    form->addRow(QStringLiteral("Notes"), m_fldAudioNotes);
    return page;
}

QWidget *frmProperties::buildMp3()
{
    auto *page = new QWidget(m_tabs);
    auto *form = new QFormLayout(page);
    m_icon[ChooserMp3] = new uIconSelect(page);
    m_fldMp3Name = lineEdit(page);
    // Disabled, yet edited still reads it back, so its loaded value is what gets written.
    m_fldMp3Name->setEnabled(false);
    auto *top = new QHBoxLayout;
    top->addWidget(m_icon[ChooserMp3]);
    top->addWidget(m_fldMp3Name, 1);
    form->addRow(top);
    m_fldMp3Size = valueLabel(page);
    m_fldMp3Time = valueLabel(page);
    form->addRow(QStringLiteral("Size : "), m_fldMp3Size);
    form->addRow(QStringLiteral("Time : "), m_fldMp3Time);
    m_fldMp3Title = lineEdit(page);
    m_fldMp3Album = lineEdit(page);
    m_fldMp3Artist = lineEdit(page);
    m_fldMp3Year = lineEdit(page);
    form->addRow(QStringLiteral("Title : "), m_fldMp3Title);
    form->addRow(QStringLiteral("Album : "), m_fldMp3Album);
    form->addRow(QStringLiteral("Artist : "), m_fldMp3Artist);
    form->addRow(QStringLiteral("Year : "), m_fldMp3Year);
    m_fldMp3Notes = notesEdit(page);
    form->addRow(QStringLiteral("Notes : "), m_fldMp3Notes);
    return page;
}

QWidget *frmProperties::buildTrack()
{
    auto *page = new QWidget(m_tabs);
    auto *form = new QFormLayout(page);
    m_icon[ChooserTrack] = new uIconSelect(page);
    form->addRow(m_icon[ChooserTrack]);
    m_fldTrackAlbum = lineEdit(page);
    m_fldTrackName = lineEdit(page);
    m_fldTrackTime = lineEdit(page);
    m_fldTrackNumber = lineEdit(page);
    // These three are read-only and edited does not read them back, so their loaded values pass
    // through; only the track name is editable.
    for (QLineEdit *e : {m_fldTrackAlbum, m_fldTrackTime, m_fldTrackNumber})
        e->setReadOnly(true);
    form->addRow(QStringLiteral("Album Name"), m_fldTrackAlbum);
    form->addRow(QStringLiteral("Track Name"), m_fldTrackName);
    form->addRow(QStringLiteral("Track Time"), m_fldTrackTime);
    form->addRow(QStringLiteral("Track #"), m_fldTrackNumber);
    m_fldTrackNotes = notesEdit(page);
    form->addRow(QStringLiteral("Notes"), m_fldTrackNotes);
    return page;
}

QWidget *frmProperties::buildOthers()
{
    auto *page = new QWidget(m_tabs);
    auto *box = new QVBoxLayout(page);
    // The three line fields are f.attrib[0..2]; the multi-line field below is f.attrib[3].
    for (int i = 0; i < 3; ++i) {
        box->addWidget(new QLabel(QStringLiteral("Extra %1").arg(i + 1), page));
        m_fldAttrib[size_t(i)] = lineEdit(page);
        box->addWidget(m_fldAttrib[size_t(i)]);
    }
    box->addWidget(new QLabel(QStringLiteral("Extra 4"), page));
    m_fldAttrib3 = notesEdit(page);
    box->addWidget(m_fldAttrib3, 1);
    return page;
}

void frmProperties::show(const PropertiesForm &f)
{
    setWindowTitle(zz::shownName(f.caption));
    m_tabs->Clear();
    for (size_t n = 0; n < 6; ++n) {
        // A page with an empty caption gets no tab and stays hidden. Example: captions only at 0
        // and 5 give two tabs, General and Others.
        m_pages[n]->setProperty("inUse", !f.tabs[n].isEmpty());
        if (!f.tabs[n].isEmpty())
            m_tabs->AddTab(m_tabs->FittedTabWidth(60, f.tabs[n]), QStringLiteral("tab%1").arg(n + 1), f.tabs[n], QPixmap(), m_pages[n], false);
        else
            m_pages[n]->hide();
    }
    m_tabs->setSelectedTab(1);
    m_tabs->DrawTab();

    // An empty key skips both the key and the change flag; a key that fails to load is logged and
    // the flag still applies.
    for (size_t c = 0; c < 4; ++c) {
        if (f.iconKey[c].isEmpty())
            continue;
        try {
            m_icon[c]->setIconKey(f.iconKey[c]);
        } catch (...) {
            basError::HandleError(QStringLiteral("frmProperties.ShowProperties"), zz::LogOnly, QString());
        }
        m_icon[c]->setEnableChange(f.iconChangeable[c]);
    }
    // A name the user cannot edit is only shown; an editable one is edited
    // as stored, so that an unchanged name is written back unchanged.
    m_fldName->setText(f.nameEditable ? f.name : zz::shownName(f.name));
    m_fldName->setEnabled(f.nameEditable);
    for (size_t i = 0; i < 3; ++i)
        m_lblCaption[i]->setText(f.lblCaption[i]);
    for (size_t i = 0; i < 4; ++i)
        m_lblField[i]->setText(f.lblField[i]);
    // The font choice takes the place of the third value label when showFont is set.
    m_cboFont->setVisible(f.showFont);
    m_lblField[2]->setVisible(!f.showFont);
    if (f.showFont) {
        m_cboFont->addItems(f.fonts);
        m_cboFont->setCurrentIndex(f.fontIndex);
    }
    m_fldNotes->setPlainText(f.notes);
    m_lblCdTotalSize->setText(f.lblCdTotalSize);
    m_lblCdFreeSpace->setText(f.lblCdFreeSpace);
    m_graph->setFreeSpace(f.graphFree);
    m_graph->setTotalSize(f.graphTotal);
    m_graph->setCaptionFree(f.captionFree);
    m_graph->setCaptionUsed(f.captionUsed);
    for (size_t i = 0; i < 5; ++i)
        m_fldAudio[i]->setText(f.audio[i]);
    m_fldAudioNotes->setPlainText(f.audio[5]);
    m_fldMp3Name->setText(f.mp3Name);
    m_fldMp3Size->setText(f.mp3Size);
    m_fldMp3Time->setText(f.mp3Time);
    m_fldMp3Title->setText(f.mp3Title);
    m_fldMp3Album->setText(f.mp3Album);
    m_fldMp3Artist->setText(f.mp3Artist);
    m_fldMp3Year->setText(f.mp3Year);
    m_fldMp3Notes->setPlainText(f.mp3Notes);
    m_fldTrackAlbum->setText(f.trackAlbum);
    m_fldTrackName->setText(f.trackName);
    m_fldTrackTime->setText(f.trackTime);
    m_fldTrackNumber->setText(f.trackNumber);
    m_fldTrackNotes->setPlainText(f.trackNotes);
    for (size_t i = 0; i < 3; ++i)
        m_fldAttrib[i]->setText(f.attrib[i]);
    m_fldAttrib3->setPlainText(f.attrib[3]);
}

void frmProperties::showReadOnly()
{
    // The catalogue is viewed without being changed: everything is shown,
    // nothing can be edited, and there is nothing to confirm.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        e->setReadOnly(true);
    for (QPlainTextEdit *e : findChildren<QPlainTextEdit *>())
        e->setReadOnly(true);
    m_cboFont->setEnabled(false);
    for (uIconSelect *icon : m_icon)
        if (icon)
            icon->setEnableChange(false);
    m_btnOK->setEnabled(false);
}

PropertiesForm frmProperties::edited() const
{
    // Starting from the loaded form keeps every field the dialog does not read back, such as
    // sizes, labels and the read-only track fields, as loaded.
    PropertiesForm f = m_filled;
    for (size_t c = 0; c < 4; ++c)
        if (!m_filled.iconKey[c].isEmpty())
            f.iconKey[c] = m_icon[c]->IconKey();
    // A name that was only shown is never read back, so its display form is not written.
    if (m_filled.nameEditable)
        f.name = m_fldName->text();
    f.notes = m_fldNotes->toPlainText();
    // Read whether or not the combo was shown.
    f.fontIndex = m_cboFont->currentIndex();
    f.fontText = m_cboFont->currentText();
    for (size_t i = 0; i < 5; ++i)
        f.audio[i] = m_fldAudio[i]->text();
    f.audio[5] = m_fldAudioNotes->toPlainText();
    f.mp3Name = m_fldMp3Name->text();
    f.mp3Title = m_fldMp3Title->text();
    f.mp3Album = m_fldMp3Album->text();
    f.mp3Artist = m_fldMp3Artist->text();
    f.mp3Year = m_fldMp3Year->text();
    f.mp3Notes = m_fldMp3Notes->toPlainText();
    f.trackName = m_fldTrackName->text();
    f.trackNotes = m_fldTrackNotes->toPlainText();
    for (size_t i = 0; i < 3; ++i)
        f.attrib[i] = m_fldAttrib[i]->text();
    f.attrib[3] = m_fldAttrib3->toPlainText();
    return f;
}

void frmProperties::load(int16_t kind, int32_t id)
{
    basError::trap("frmProperties.ShowProperties", zz::LogAndPassOn, QString(), [&] {
        m_filled = fillProperties(kind, id, QFontDatabase::families(), zz::UiFontName);
        show(m_filled);
        // Applied after show, so it overrides the editable states that show set from the form.
        if (zz::CatalogReadOnly)
            showReadOnly();
    });
}

void frmProperties::btnOK_Click()
{
    // Set first, so that accept's call to done closes instead of re-entering here.
    m_closingByButton = true;
    bool refused = false;
    basError::trap("frmProperties.btnOK_Click", zz::LogAndPrompt, basResources::LoadResStringMod(10004), [&] {
        // Nothing is written and m_changed stays false, but the dialog still closes.
        if (zz::CatalogReadOnly)
            return;
        IPropertiesWriter fallback;
        try {
            if (writeBack(m_filled, edited(), zz::UiFontName, g_writer ? *g_writer : fallback))
                m_changed = true; // only once the write went through
        } catch (const zz::ZError &e) {
            // Recorded before rethrowing, because the trap logs and prompts with its own text; any
            // other error leaves refused false and the dialog closes.
            refused = zz::isRefusal(e);
            throw;
        }
    });
    // A refused write (told in its own words) leaves the dialog open with
    // what the user typed, to copy or to try again.
    if (refused) {
        // Reset so a later frame close again writes through OK.
        m_closingByButton = false;
        return;
    }
    accept();
}

void frmProperties::btnCancel_Click()
{
    m_closingByButton = true;
    reject();
}

void frmProperties::keyPressEvent(QKeyEvent *event)
{
    // Escape is the Cancel button's key; only the frame's close writes.
    if (event->key() == Qt::Key_Escape) {
        btnCancel_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmProperties::done(int r)
{
    // A close from the frame writes like OK; one by the end of the program
    // is no one's confirmation and answers as Cancel.
    if (!m_closingByButton && !zz::programEnding()) {
        // Set before the call so that btnOK_Click's accept, or its own retry path, passes straight
        // through done.
        m_closingByButton = true;
        btnOK_Click();
        return;
    }
    // Reached by every real close, including a Cancel and an accepted OK.
    saveWindowSize(this, kPrefix, "frmProperties.SaveSettings");
    QDialog::done(r);
}

bool frmProperties::ShowProperties(int16_t kind, int32_t id, QWidget *parent)
{
    frmProperties dlg(parent);
    restoreWindowSize(&dlg, kPrefix, "frmProperties.RestoreSettings");
    prepareDialog(&dlg, 6000, 4500);
    applyUiFont(&dlg);
    dlg.load(kind, id);
    // Cleared after loading, so the result reports only a write made while the dialog is open.
    dlg.m_changed = false;
    if (dlg.m_filled.uses(PageGeneral))
        dlg.m_fldNotes->setFocus(); // notes are what users come to edit
    zz::runModal(dlg);
    return dlg.m_changed;
}

} // namespace zz::props
