// Renders the button, toolbar, status bar, splitter and graph in their states
// to PNG files when ZZ_GALLERY_DIR names a folder (scripts/gallery); skipped
// otherwise. The toolbar pictures are drawn here, in the key colour style the
// program's own pictures use (magenta is see-through).
#include "controls/ctrlGraph.h"
#include "controls/DrawSupport.h"
#include "controls/SplitPanel.h"
#include "controls/uButton.h"
#include "controls/uStatusBar.h"
#include "controls/uToolbar.h"
#include "platform/OleTypes.h"

#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace
{

// Draws the program's controls in set states onto host widgets and saves each as a PNG in the
// gallery folder, for a person to look at. Small helpers paint 32 x 32 pictures on kKey, grey them
// for the disabled state and dress a uButton as a skinned toolbar button. Each test builds a
// sheet, forces states directly, then calls save, which shows the sheet and grabs it. The Gallery
// fixture skips every test unless ZZ_GALLERY_DIR is set, and creates that folder first. kKey is
// the see-through colour, the same value as the 0xFF00FF passed to setTransparentColor.
const QColor kKey(255, 0, 255);

// The variable is read on every call, so the fixture and save always agree on one folder; an empty
// value means the gallery is off.
QString galleryDir()
{
    return qEnvironmentVariable("ZZ_GALLERY_DIR");
}

// Showing the widget before grabbing lets layouts and child geometry settle. A failed ASSERT_TRUE
// here ends only this helper, not the calling test, when the file cannot be written.
void save(QWidget &w, const QString &name)
{
    w.show();
    const QPixmap shot = w.grab();
    ASSERT_TRUE(shot.save(QDir(galleryDir()).filePath(name + QStringLiteral(".png"))));
}

// A 32 x 32 toolbar picture on the key colour.
QPixmap icon(const std::function<void(QPainter &)> &paint)
{
    // The pixmap is filled with kKey first, so whatever the paint callback leaves untouched counts
    // as see-through.
    QPixmap pm(32, 32);
    pm.fill(kKey);
    QPainter p(&pm);
    // With antialiasing off, each edge pixel is either exactly kKey or a drawn colour. A blended
    // pink fringe would not match the key and would show.
    p.setRenderHint(QPainter::Antialiasing, false);
    paint(p);
    return pm;
}

// Draws three nested circles, all centred on 16,16: a pale 24 px disc (4+12), a ring-coloured 14
// px disc (9+7) and a 6 px white hub (13+3).
QPixmap disc(QColor ring)
{
    return icon([ring](QPainter &p) {
        p.setPen(QPen(QColor(70, 70, 90), 1));
        p.setBrush(QColor(215, 220, 230));
        p.drawEllipse(QRect(4, 4, 24, 24));
        p.setBrush(ring);
        p.drawEllipse(QRect(9, 9, 14, 14));
        p.setBrush(QColor(250, 250, 250));
        p.drawEllipse(QRect(13, 13, 6, 6));
    });
}

QPixmap page(QColor mark)
{
    return icon([mark](QPainter &p) {
        p.setPen(QColor(80, 80, 80));
        p.setBrush(Qt::white);
        p.drawRect(8, 4, 16, 23);
        p.setPen(QColor(150, 150, 150));
        // Text lines run every 3 px at y 9, 12, 15, 18 and 21, from x 11 to 21. They are drawn
        // before the mark so the disc at x 17..27, y 18..28 covers their right ends.
        for (int y = 9; y < 24; y += 3)
            p.drawLine(11, y, 21, y);
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        p.drawEllipse(QRect(17, 18, 10, 10));
    });
}

QPixmap folder(QColor body)
{
    return icon([body](QPainter &p) {
        p.setPen(body.darker(160));
        p.setBrush(body.darker(115));
        // The tab is drawn first and the body starts on its lower row (y 11), so the two read as
        // one shape with the tab a shade darker.
        p.drawRect(4, 8, 10, 4);
        p.setBrush(body);
        p.drawRect(4, 11, 24, 16);
    });
}

QPixmap glyph(const QString &text, QColor colour)
{
    return icon([text, colour](QPainter &p) {
        p.setPen(colour.darker(150));
        p.setBrush(colour);
        p.drawRoundedRect(QRect(4, 4, 23, 23), 4, 4);
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(15);
        p.setFont(f);
        p.setPen(Qt::white);
        // The text box is 24 px while the rounded rect is 23; with the 1 px pen, both cover x and
        // y 4..27, so the letter centres on the outline.
        p.drawText(QRect(4, 4, 24, 24), Qt::AlignCenter, text);
    });
}

QPixmap greyed(const QPixmap &pm)
{
    // Converting to RGB32 drops alpha, so pixel reads compare with kKey exactly.
    QImage img = pm.toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c == kKey)
                continue;
            // Grey 0..255 maps into 150..235: black gives 150 and white gives 150+85. Because all
            // three channels are equal, a result can never equal kKey, so the see-through area
            // stays exactly where the original had it.
            const int g = 150 + qGray(c.rgb()) / 3;
            img.setPixelColor(x, y, QColor(g, g, g));
        }
    return QPixmap::fromImage(img);
}

// The hover and focus frame: a rounded border on the key colour.
QPixmap border()
{
    QPixmap pm(32, 32);
    pm.fill(kKey);
    QPainter p(&pm);
    p.setPen(QColor(60, 110, 190));
    p.setBrush(QColor(200, 222, 250));
    // A size of 31 keeps the 1 px pen inside the 32 x 32 picture. The corners outside the rounding
    // stay kKey.
    p.drawRoundedRect(QRect(0, 0, 31, 31), 3, 3);
    return pm;
}

QPixmap backgroundTile()
{
    // No fill is needed beforehand, because the gradient fillRect covers every pixel. Each
    // diagonal line runs from x i at the top to x i+8 at the bottom, which is where the next line
    // starts, so the pattern joins up when drawTiledPixmap repeats the tile.
    QPixmap pm(64, 64);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 64);
    g.setColorAt(0, QColor(232, 236, 244));
    g.setColorAt(1, QColor(214, 221, 234));
    p.fillRect(pm.rect(), g);
    p.setPen(QColor(226, 231, 241));
    for (int i = 0; i < 64; i += 8)
        p.drawLine(i, 0, i + 8, 64);
    return pm;
}

void configureToolbarButton(uButton *b, const QPixmap &pic, const QString &tip)
{
    // The caption is empty so only the picture shows. The same picture serves as both Picture and
    // SkinUp, and the greyed copy as both disabled forms, so the button looks alike whichever set
    // its appearance uses. Focus and hover both use border(), drawn on kKey like the pictures.
    b->setCaption(QString());
    b->setTransparentColor(0xFF00FF);
    b->setAppearance(2);
    b->setPicture(pic);
    b->setSkinUp(pic);
    b->setPictureDisabled(greyed(pic));
    b->setSkinDisabled(greyed(pic));
    b->setPictureFocus(pic);
    b->setSkinFocus(border());
    b->setSkinOver(border());
    b->setToolTipText(tip);
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return l;
}

} // namespace

class Gallery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP inside SetUp stops the test body from running. mkpath also creates missing
        // parent folders and succeeds when the folder already exists.
        if (galleryDir().isEmpty())
            GTEST_SKIP() << "ZZ_GALLERY_DIR not set";
        QDir().mkpath(galleryDir());
    }
};

TEST_F(Gallery, Buttons)
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    sheet.resize(560, 200);
    // Each Cell is one column of the sheet: the state forced through DrawButton, focus shown
    // through setDisplayAsDefault, and the enabled flag.
    struct Cell {
        const char *label;
        int32_t appearance;
        int32_t state;
        bool focus;
        bool enabled;
    };
    const Cell row[] = {
        { "up", 1, zz::StateUp, false, true },
        { "over", 1, zz::StateOver, false, true },
        { "down", 1, zz::StateDown, false, true },
        { "focus", 1, zz::StateUp, true, true },
        { "disabled", 1, zz::StateUp, false, false },
    };
    const QPixmap pic = disc(QColor(40, 120, 200));
    // Row 0 uses appearance 1 and row 1 appearance 0, matching the (3D) and (flat) captions. Each
    // button sits at 10 + i*110, 30 + r*80, so the last one (i 4, r 1) spans x 450..550 and y
    // 110..144, inside the 560 x 200 sheet, with its caption 38 px lower at y 148.
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < 5; ++i) {
            const Cell &c = row[i];
            auto *b = new uButton(&sheet);
            b->resize(100, 34);
            b->move(10 + i * 110, 30 + r * 80);
            b->setAppearance(r == 0 ? 1 : 0);
            b->setCaption(QStringLiteral("&Scan"));
            b->setHighlightColor(zz::rgbOle(0, 70, 160));
            b->setTransparentColor(0xFF00FF);
            b->setPicture(pic);
            b->setPictureDisabled(greyed(pic));
            b->setEnabled(c.enabled);
            b->setDisplayAsDefault(c.focus);
            if (c.state == zz::StateOver) {
                // The pointer came in: the caption lights up.
                b->setPointerQuery([] { return true; });
            }
            // DrawButton paints the given state at once, so over, down and the other states appear
            // without real mouse input.
            b->DrawButton(c.state);
            auto *l = caption(QString::fromLatin1(c.label) + (r == 0 ? " (3D)" : " (flat)"), &sheet);
            l->setGeometry(b->x(), b->y() + 38, 100, 20);
        }
    }
    auto *title = new QLabel(QStringLiteral("Button: standard look"), &sheet);
    title->setGeometry(10, 6, 400, 20);
    save(sheet, QStringLiteral("button_standard"));
}

TEST_F(Gallery, SkinnedButtonsAndToggle)
{
    QWidget sheet;
    sheet.resize(460, 110);
    sheet.setAutoFillBackground(true);
    QPalette pal = sheet.palette();
    // A tiled background brush makes the kKey areas of the skins visibly see-through.
    pal.setBrush(QPalette::Window, QBrush(backgroundTile()));
    sheet.setPalette(pal);
    const char *labels[] = { "up", "over", "focus", "disabled" };
    const QPixmap pic = folder(QColor(235, 190, 70));
    for (int i = 0; i < 4; ++i) {
        auto *b = new uButton(&sheet);
        configureToolbarButton(b, pic, QStringLiteral("Open"));
        b->move(20 + i * 70, 30);
        // Column 2 shows focus through setDisplayAsDefault and column 3 shows the greyed disabled
        // pictures. Only column 1 is drawn in the over state.
        if (i == 2)
            b->setDisplayAsDefault(true);
        if (i == 3)
            b->setEnabled(false);
        b->DrawButton(i == 1 ? zz::StateOver : zz::StateUp);
        caption(QString::fromLatin1(labels[i]), &sheet)->setGeometry(b->x() - 14, 68, 60, 20);
    }
    auto *toggle = new uButton(&sheet);
    toggle->resize(110, 32);
    toggle->move(320, 30);
    // The toggle is set with setStyle(1) and setValue(0); the caption beside it records that
    // value.
    toggle->setStyle(1);
    toggle->setCaption(QStringLiteral("&Latched"));
    toggle->setValue(0);
    caption(QStringLiteral("toggle, Value 0"), &sheet)->setGeometry(310, 68, 130, 20);
    auto *title
        = new QLabel(QStringLiteral("Button: skinned look (key colour see-through) and toggle"), &sheet);
    title->setGeometry(10, 6, 440, 20);
    save(sheet, QStringLiteral("button_skinned"));
}

TEST_F(Gallery, Toolbar)
{
    QWidget window;
    window.resize(640, 60);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new uToolbar(&window);
    layout->addWidget(bar);
    layout->addStretch();

    const struct {
        QPixmap pic;
        const char *tip;
        int gap;
    } buttons[] = {
        { disc(QColor(60, 170, 80)), "Add CD or Directory", 50 },
        { disc(QColor(230, 150, 40)), "Rescan CD or Directory", 50 },
        { page(QColor(60, 110, 200)), " Edit Item Properties", 50 },
        { glyph(QStringLiteral("X"), QColor(200, 60, 50)), "Delete Item", 50 },
        { folder(QColor(235, 190, 70)), "Open New Data File", 200 },
        { page(QColor(60, 170, 80)), "Create New Data File", 50 },
        { glyph(QStringLiteral("P"), QColor(90, 90, 110)), "Preview / Print", 200 },
        { glyph(QStringLiteral("?"), QColor(40, 120, 200)), "Find", 200 },
        { folder(QColor(150, 110, 200)), "Category Maintenance", 200 },
        { glyph(QStringLiteral("S"), QColor(50, 140, 150)), "Standard View", 200 },
        { glyph(QStringLiteral("E"), QColor(50, 110, 170)), "Explorer View", 50 },
        { glyph(QStringLiteral("O"), QColor(110, 110, 120)), "Options", 200 },
    };
    // AddButton takes each entry's gap and returns the new uButton, which is then dressed like the
    // skinned buttons.
    for (const auto &b : buttons)
        configureToolbarButton(bar->AddButton(int16_t(b.gap)), b.pic, QString::fromLatin1(b.tip));
    // The height is settled before the back picture is made, because that picture is sized from
    // bar->height(). The window is shrunk to the same height before saving.
    bar->AdjustToolbarHeight();
    bar->setBackgroundEnable(true);
    QPixmap back(640, bar->height());
    {
        QPainter p(&back);
        // The painter is scoped so it finishes with back before back is handed to the toolbar.
        p.drawTiledPixmap(back.rect(), backgroundTile());
    }
    bar->setBackPicture(back);
    // Busy catalogue: a few commands off; one hovered.
    bar->GetButton(2)->setEnabled(false);
    bar->GetButton(4)->setEnabled(false);
    bar->GetButton(8)->DrawButton(zz::StateOver);
    window.resize(640, bar->height());
    save(window, QStringLiteral("toolbar"));
}

TEST_F(Gallery, StatusBar)
{
    QWidget window;
    window.resize(600, 70);
    auto *plain = new uStatusBar(&window);
    plain->setGeometry(0, 4, 600, 24);
    plain->setBackgroundEnable(false);
    plain->setCaption1(QStringLiteral("Scanning /media/cdrom/Photos/2019 ..."));
    // The first bar is drawn without its background, with progress started at 10 and stepped four
    // times. The second bar draws over the tiled picture and shows only a caption.
    plain->ProgressShow(10);
    for (int i = 0; i < 4; ++i)
        plain->ProgressNext();

    auto *tiled = new uStatusBar(&window);
    tiled->setGeometry(0, 40, 600, 24);
    tiled->setBackgroundPicture(backgroundTile());
    tiled->setBackgroundEnable(true);
    tiled->setCaption1(QStringLiteral("12 CDs, 48,210 files"));
    save(window, QStringLiteral("statusbar"));
}

TEST_F(Gallery, Splitter)
{
    SplitPanel outer;
    outer.resize(560, 340);
    // setHorizontalSplit(true) is called on the outer panel only; the inner panel keeps its
    // default.
    outer.setHorizontalSplit(true);
    auto *media = new QListWidget;
    for (const char *m :
        { "Holiday 2019 (CD)", "Backup March (DVD)", "Music: Live (Audio CD)", "~/photos (Folder)" })
        media->addItem(QString::fromLatin1(m));
    media->setCurrentRow(1);
    auto *inner = new SplitPanel;
    auto *tree = new QTreeWidget;
    tree->setHeaderLabel(QStringLiteral("Backup March"));
    auto *root = new QTreeWidgetItem(tree, { QStringLiteral("Documents") });
    new QTreeWidgetItem(root, { QStringLiteral("Letters") });
    new QTreeWidgetItem(root, { QStringLiteral("Invoices") });
    new QTreeWidgetItem(tree, { QStringLiteral("Projects") });
    tree->expandAll();
    auto *details = new QLabel(QStringLiteral("  Label: Backup March\n  Files: 1,204\n  Size: 612 MB"));
    details->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Auto-fill gives the details label its own background, so its pane stands apart inside the
    // splitter.
    details->setAutoFillBackground(true);
    outer.setControl1(media);
    outer.setControl2(inner);
    inner->setControl1(tree);
    inner->setControl2(details);
    // Both percentages are set after the controls are attached: 65 for the inner panel and 35 for
    // the outer one.
    inner->setSplitPercent(65);
    outer.setSplitPercent(35);
    save(outer, QStringLiteral("splitter"));
}

TEST_F(Gallery, Graph)
{
    QWidget sheet;
    sheet.resize(860, 200);
    sheet.setAutoFillBackground(true);
    // There are four cases: 25 free of 75; 1 of 1 with custom captions; nothing free of 100; and
    // free space larger than the total (3.2e6 over 1.1e6) with custom captions. A null caption
    // leaves the caption setters uncalled.
    const struct {
        double freeSpace, totalSize;
        const char *free;
        const char *used;
    } cases[] = {
        { 25, 75, nullptr, nullptr },
        { 1, 1, "Directory Size", "Size of Remaining Directories" },
        { 0, 100, nullptr, nullptr },
        { 3.2e6, 1.1e6, "Actual Size", "Compressed Size" },
    };
    int x = 0;
    for (const auto &c : cases) {
        auto *g = new ctrlGraph(&sheet);
        // Each graph is 205 wide and x steps by 215, so the four graphs end at 4*215 = 860, the
        // sheet's width, with a 5 px left margin on each.
        g->setGeometry(x + 5, 5, 205, 190);
        g->setFreeSpace(c.freeSpace);
        g->setTotalSize(c.totalSize);
        if (c.free) {
            g->setCaptionFree(QString::fromLatin1(c.free));
            g->setCaptionUsed(QString::fromLatin1(c.used));
        }
        x += 215;
    }
    save(sheet, QStringLiteral("graph"));
}
