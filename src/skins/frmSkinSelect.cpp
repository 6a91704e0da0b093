/*
 * Lets the user pick a skin and turn skins on or off, previewing the highlighted skin on the
 * dialog itself. SelectSkin builds the dialog, Form_Load fills the list and previews the program's
 * current skin, and the dialog runs modally. Clicks on the list or the check box go through
 * LoadSkinLocal, which attaches m_preview with m_definition to this window so its own frame wears
 * the skin. Ok records the highlighted file and check state; closing saves the plain size and
 * detaches the preview.
 */
#include "skins/frmSkinSelect.h"

#include "platform/MsgBox.h"
#include "platform/OleTypes.h"
#include "platform/Settings.h"
#include "platform/basError.h"
#include "services/FormSize.h"
#include "services/ImageSupport.h"
#include "services/ModalRunner.h"
#include "services/ServiceHooks.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "skins/basSkin.h"

#include <QtCore/QDir>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

namespace {

constexpr int kDesignWidth = 6000;  // twips
constexpr int kDesignHeight = 3200;
const QString kDefaults = QStringLiteral("Defaults");

int px(int twips) { return zz::twipsToPixels(twips); }

} // namespace

frmSkinSelect::frmSkinSelect(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSkinSelect"));
    setWindowTitle(QStringLiteral("Select Skin"));
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("Developer"),
                                QStringLiteral("Filename")});
    ListView1->header()->resizeSection(0, 130);
    ListView1->header()->resizeSection(1, 130);
    // The hidden fourth column holds the file name that highlightedFileName returns as the skin
    // key.
    ListView1->setColumnHidden(3, true); // width 0
    ListView1->move(px(100), px(100));
    chkEnableSkin = new QCheckBox(this);
    chkEnableSkin->setObjectName(QStringLiteral("chkEnableSkin"));
    lblEnableSkin = new QLabel(QStringLiteral("Enable Skins"), this);
    lblEnableSkin->setObjectName(QStringLiteral("lblEnableSkin"));
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOk->setDefault(true);

    connect(btnOk, &QPushButton::clicked, this, &frmSkinSelect::btnOk_Click);
    connect(btnCancel, &QPushButton::clicked, this, &frmSkinSelect::btnCancel_Click);
    connect(chkEnableSkin, &QCheckBox::clicked, this, &frmSkinSelect::chkEnableSkin_Click);
    // Both signals can fire for one click; the second call with the same key does not reload the
    // file but attaches the preview again.
    connect(ListView1, &QTreeWidget::itemClicked, this, [this] { ListView1_ItemClick(); });
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this] { ListView1_ItemClick(); });
    resize(px(kDesignWidth), px(kDesignHeight));
}

frmSkinSelect::~frmSkinSelect() = default;

// The current item counts only while it is selected; otherwise the key is empty and callers skip
// loading.
QString frmSkinSelect::highlightedFileName() const
{
    const QTreeWidgetItem *item = ListView1->currentItem();
    return item && item->isSelected() ? item->text(3) : QString();
}

bool frmSkinSelect::Form_Load(const QString &currentSkinName)
{
    return basError::trap("frmSkinSelect.Form_Load", zz::LogOnly, {}, [&] {
        basSkin::LoadSkinList();
        ListView1->clear();
        // With no skins the dialog is never shown, because SelectSkin returns false on this.
        if (basSkin::SkinList().empty()) {
            basMsgBox::uMsgBox(QStringLiteral("No Zozivo Skins Found!!"), zz::OkOnly, 14);
            return false;
        }
        // Signals stay blocked while items are added, so setCurrentItem starts no preview before
        // fonts, size and the size tracker are set; the preview loads once at the end.
        const QSignalBlocker block(ListView1);
        for (const SkinListEntry &e : basSkin::SkinList()) {
            auto *item = new QTreeWidgetItem(ListView1, {e.Name, e.Description, e.Developer, e.FileName});
            if (e.FileName.compare(currentSkinName, Qt::CaseInsensitive) == 0) {
                ListView1->setCurrentItem(item);
                item->setSelected(true);
            }
        }
        ResetFonts();
        RestoreSettings();
        zz::services::centerForm(this);
        m_formSize = std::make_unique<cFormSize>();
        m_formSize->Attach(this, basSkin::AdjustFormWidth(kDesignWidth), basSkin::AdjustFormHeight(kDesignHeight), -1,
                           -1);
        if (!currentSkinName.isEmpty())
            LoadSkinLocal(currentSkinName);
        return true;
    });
}

bool frmSkinSelect::SelectSkin(QString &skinName, bool &enabled)
{
    return basError::trap("frmSkinSelect.SelectSkin", zz::LogAndPassOn, {}, [&] {
        // The list and preview follow the program's current skin; the passed-in name only seeds
        // m_chosenName.
        frmSkinSelect dialog(zz::services::mainWindow());
        // m_settingUp keeps chkEnableSkin_Click from moving focus to the list while the dialog is
        // still being built.
        dialog.m_settingUp = true;
        dialog.m_chosenName = skinName;
        dialog.m_chosenEnabled = enabled;
        if (!dialog.Form_Load(zz::ProgramSettings.SkinName))
            return false;
        dialog.chkEnableSkin->setChecked(enabled);
        dialog.chkEnableSkin_Click();
        dialog.m_settingUp = false;
        zz::runModal(dialog);
        // skinName and enabled change only when Ok closed the dialog with a skin highlighted.
        if (dialog.m_result) {
            skinName = dialog.m_chosenName;
            enabled = dialog.m_chosenEnabled;
        }
        return dialog.m_result;
    });
}

void frmSkinSelect::ResetFonts()
{
    const QString name = zz::services::uiFontName();
    if (name.isEmpty())
        return;
    for (QWidget *w : {static_cast<QWidget *>(btnOk), static_cast<QWidget *>(btnCancel),
                       static_cast<QWidget *>(ListView1)}) {
        QFont f = w->font();
        f.setFamily(name);
        w->setFont(f);
    }
}

void frmSkinSelect::SaveSettings()
{
    // The size inside the preview's frame, which RestoreSettings gives the
    // plain window: the frame is added again at each opening, and with it
    // stored the dialog would grow by the frame every time it opened.
    const QSize plain = contentsRect().size();
    zz::settings().saveInt(kDefaults, QStringLiteral("skinselect_width"), zz::pixelsToTwips(plain.width()));
    zz::settings().saveInt(kDefaults, QStringLiteral("skinselect_height"), zz::pixelsToTwips(plain.height()));
}

void frmSkinSelect::RestoreSettings()
{
    const int w = zz::settings().getInt(kDefaults, QStringLiteral("skinselect_width"), kDesignWidth);
    const int h = zz::settings().getInt(kDefaults, QStringLiteral("skinselect_height"), kDesignHeight);
    // A stored width or height of 0 or less becomes 1 twip.
    resize(px(std::max(w, 1)), px(std::max(h, 1)));
}

bool frmSkinSelect::LoadSkinLocal(const QString &key)
{
    return basError::trap("frmSkinSelect.LoadSkinLocal", zz::LogAndPassOn, {}, [&] {
        bool result = false;
        // Only a new key reloads the definition; the same key attaches the loaded definition
        // again.
        if (key != m_previewKey) {
            m_previewKey = key;
            bool loaded;
            // Built-in skins come from program data; an empty name or one containing '/' is
            // refused, so only files directly in the skins folder are read.
            if (basSkin::isBuiltInSkin(key))
                loaded = m_definition.LoadSkinFromData(basSkin::builtInSkinData(key));
            else if (key.contains(QLatin1Char('/')) || key.isEmpty())
                loaded = false;
            else
                loaded = m_definition.LoadSkin(QDir(zz::SkinsFolder()).filePath(key));
            if (loaded) {
                m_preview.Attach(this, &m_definition);
                result = true;
            }
        } else {
            m_preview.Attach(this, &m_definition);
            result = true;
        }
        SetBackground();
        return result;
    });
}

// Skins on: the skin's slot 8 background. Skins off: the program's own tile. A null tile leaves
// the background as it was.
void frmSkinSelect::SetBackground()
{
    QImage tile;
    if (chkEnableSkin->isChecked())
        tile = m_definition.GetPictureWithDC(8)->image();
    else
        tile = zz::services::backgroundTile().toImage();
    if (tile.isNull())
        return;
    basImageSupport::TilePicture(this, tile);
    const QImage dc = basImageSupport::PersistentImage(this);
    basImageSupport::SetCheckboxBackcolor(dc, chkEnableSkin);
    // The box's caption stands on the picture too.
    basImageSupport::SetTextOverPicture(lblEnableSkin, tile);
}

void frmSkinSelect::chkEnableSkin_Click()
{
    basError::trap("frmSkinSelect.chkEnableSkin_Click", zz::LogOnly, {}, [&] {
        // The preview's frame comes or goes around the controls, which stay
        // where they are on the screen: the box stays under the mouse.
        const QPoint clientAt = mapToGlobal(contentsRect().topLeft());
        // Unchecking removes the frame and disables the list, so no click can load a skin while
        // skins are off.
        if (!chkEnableSkin->isChecked()) {
            m_preview.Detach();
            ListView1->setEnabled(false);
            SetBackground();
        } else {
            const QString key = highlightedFileName();
            if (!key.isEmpty())
                LoadSkinLocal(key);
            ListView1->setEnabled(true);
            if (!m_settingUp)
                ListView1->setFocus();
        }
        // If attaching a frame puts the contents 8 pixels right and 30 down, the window moves by
        // (-8, -30) and the controls stay put. While hidden the geometry is not final, so
        // showEvent runs this again.
        if (isVisible()) {
            const QPoint moved = mapToGlobal(contentsRect().topLeft()) - clientAt;
            if (!moved.isNull())
                setGeometry(geometry().translated(-moved));
        }
        layoutControls();
    });
}

// The label is a separate widget, so a click on it toggles the box by hand and runs the same
// handler.
void frmSkinSelect::lblEnableSkin_Click()
{
    basError::trap("frmSkinSelect.lblEnableSkin_Click", zz::LogOnly, {}, [&] {
        chkEnableSkin->setChecked(!chkEnableSkin->isChecked());
        chkEnableSkin_Click();
    });
}

void frmSkinSelect::ListView1_ItemClick()
{
    basError::trap("frmSkinSelect.ListView1_ItemClick", zz::LogOnly, {}, [&] {
        const QString key = highlightedFileName();
        if (!key.isEmpty() && chkEnableSkin->isChecked())
            LoadSkinLocal(key);
    });
}

void frmSkinSelect::btnOk_Click()
{
    basError::trap("frmSkinSelect.btnOk_Click", zz::LogOnly, {}, [&] {
        const QString key = highlightedFileName();
        // With no highlighted skin, Ok closes like Cancel and m_result stays false.
        if (!key.isEmpty()) {
            m_result = true;
            m_chosenName = key;
            m_chosenEnabled = chkEnableSkin->checkState() != Qt::Unchecked;
        }
        close();
    });
}

void frmSkinSelect::btnCancel_Click()
{
    basError::trap("frmSkinSelect.btnCancel_Click", zz::LogOnly, {}, [&] { close(); });
}

void frmSkinSelect::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ListView1->setFocus();
    // Only the first show reruns the handler, now that the window is visible and can be moved.
    if (!m_activatedOnce) {
        m_activatedOnce = true;
        chkEnableSkin_Click();
    }
}

// Ok sits top right, Cancel below it, the check box and label bottom left, and the list fills the
// rest with at least 50 by 30 pixels; all move with contentsRect when the frame's margins change.
void frmSkinSelect::layoutControls()
{
    // Inside the preview's frame while it is attached.
    const QRect inner = contentsRect();
    const QPoint origin = inner.topLeft();
    btnOk->move(origin.x() + inner.width() - px(100) - btnOk->width(), origin.y() + px(100));
    btnCancel->move(btnOk->x(), btnOk->y() + btnOk->height() + px(70));
    const int listLeft = origin.x() + px(100), listTop = origin.y() + px(100);
    const int checkTop = inner.bottom() - px(100) - chkEnableSkin->sizeHint().height();
    ListView1->setGeometry(listLeft, listTop, std::max(btnOk->x() - listLeft - px(70), 50),
                           std::max(checkTop - px(70) - listTop, 30));
    chkEnableSkin->move(listLeft, checkTop);
    chkEnableSkin->resize(chkEnableSkin->sizeHint());
    lblEnableSkin->move(chkEnableSkin->x() + chkEnableSkin->width() + 4, checkTop);
    lblEnableSkin->resize(lblEnableSkin->sizeHint().width(), chkEnableSkin->height());
    // The developer column gets the viewport width left after the first two columns less px(25),
    // and only if more than 20 pixels remain.
    const int rest = ListView1->viewport()->width() - ListView1->header()->sectionSize(0)
                   - ListView1->header()->sectionSize(1) - px(25);
    if (rest > 20)
        ListView1->header()->resizeSection(2, rest);
}

void frmSkinSelect::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    SetBackground();
    layoutControls();
}

void frmSkinSelect::mousePressEvent(QMouseEvent *event)
{
    // Presses on the label reach the dialog, and the label's geometry is in the dialog's
    // coordinates like the event position.
    if (lblEnableSkin->geometry().contains(event->position().toPoint()))
        lblEnableSkin_Click();
    QDialog::mousePressEvent(event);
}

void frmSkinSelect::closeEvent(QCloseEvent *event)
{
    basError::trap("frmSkinSelect.Form_QueryUnload", zz::LogOnly, {}, [&] {
        // close() can bring more than one close event; m_unloaded makes saving and detaching
        // happen once.
        if (!m_unloaded) {
            m_unloaded = true;
            // Saved before Detach, while contentsRect still lies inside the preview's frame.
            SaveSettings();
            m_preview.Detach();
            if (m_formSize)
                m_formSize->Detach();
        }
    });
    QDialog::closeEvent(event);
}
