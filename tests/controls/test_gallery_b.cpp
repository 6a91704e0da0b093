// Pictures of the tab strip, GIF player and labels in their states, for a
// person to look at. Runs only when ZZ_GALLERY_DIR names a folder.
#include "GifFixture.h"
#include "controls/ctrlAngleLabel.h"
#include "controls/uAniGif.h"
#include "controls/uHyperlink.h"
#include "controls/uLabel.h"
#include "controls/uTabStrip.h"
#include "platform/OleTypes.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QFocusEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace zz;

namespace
{

// Saves pictures of the tab strip, the GIF player and the label controls in chosen states to
// ZZ_GALLERY_DIR; each test skips itself when that variable is empty. Helpers build filled tab
// strips and option pages, checkered background tiles, 16 px mask-coloured icons and an
// eight-frame spinner GIF. moveTo and giveFocus send synthetic events so hover and focus appear
// without a user. Unlike the save in the first gallery file, this save only grabs, so each test
// shows its host first.
QString galleryDir()
{
    return qEnvironmentVariable("ZZ_GALLERY_DIR");
}

void save(QWidget &w, const QString &name)
{
    const QString path = QDir(galleryDir()).filePath(name + QStringLiteral(".png"));
    // The path is streamed into the failure message so a failed write names the file.
    ASSERT_TRUE(w.grab().save(path)) << path.toStdString();
}

void moveTo(QWidget *w, QPoint pos)
{
    // A move with no buttons held, mapped to global coordinates, is enough to put a control into
    // its hover look without a real pointer.
    QMouseEvent e(QEvent::MouseMove, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void giveFocus(QWidget *w)
{
    // The event is sent straight to the widget rather than through setFocus, so the control sees a
    // focus-in even though its window may not be active.
    QFocusEvent e(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(w, &e);
}

QLabel *caption(QWidget *host, const QString &text, int x, int y)
{
    auto *l = new QLabel(text, host);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->move(x, y);
    l->adjustSize();
    return l;
}

// A page as the dialogs fill them: a few fields of their own.
QWidget *page(const QString &title, int lines)
{
    // Each page gets a title-dependent number of check boxes, so pages differ visibly. The page is
    // hidden and has no parent until AddTab receives it.
    auto *p = new QWidget;
    auto *v = new QVBoxLayout(p);
    v->setContentsMargins(10, 8, 10, 8);
    v->addWidget(new QLabel(title));
    for (int i = 0; i < lines; ++i)
        v->addWidget(
            new QCheckBox(QStringLiteral("Option %1 of the %2 page").arg(i + 1).arg(title.toLower())));
    v->addWidget(new QLineEdit(QStringLiteral("*.mp3;*.ogg")));
    v->addStretch();
    p->hide();
    return p;
}

uTabStrip *filledStrip(QWidget *host, int x, int y)
{
    auto *s = new uTabStrip(host);
    s->setGeometry(x, y, 300, 170);
    // Clear runs before the three AddTab calls, and DrawTab runs after setSelectedTab(1), so the
    // returned strip is already painted with that selection.
    s->Clear();
    s->AddTab(60, "tab1", "&General", {}, page("General", 2), false);
    s->AddTab(60, "tab2", "&Filters", {}, page("Filters", 3), false);
    s->AddTab(70, "tab3", "&Advanced", {}, page("Advanced", 1), false);
    s->setSelectedTab(1);
    s->DrawTab();
    return s;
}

// A small tile like the program's backgrounds.
QPixmap backgroundTile(QSize size)
{
    QPixmap pm(size);
    QPainter p(&pm);
    // The tile is made of alternating 16 px squares. (x+y)/16 counts squares along the diagonal:
    // at x 16, y 0 the count is 1, an odd number, so the darker shade is used; x 16, y 16 gives 2
    // and the lighter shade.
    for (int y = 0; y < size.height(); y += 16)
        for (int x = 0; x < size.width(); x += 16)
            p.fillRect(x, y, 16, 16, ((x + y) / 16) % 2 ? QColor(226, 232, 240) : QColor(236, 240, 246));
    return pm;
}

QPixmap icon16(QColor c)
{
    QPixmap pm(16, 16);
    pm.fill(QColor(255, 0, 255)); // mask colour: see-through
    QPainter p(&pm);
    // Antialiasing off keeps every pixel either the mask colour or the drawn colour.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(c);
    p.setPen(c.darker(150));
    p.drawEllipse(2, 2, 11, 11);
    return pm;
}

QByteArray spinnerGif()
{
    std::vector<test::GifFixtureFrame> frames;
    // The spinner has eight 24 x 24 frames. Only pixels in the ring 6.5 to 11.5 from the centre
    // 11.5,11.5 are painted; the rest keep index 0.
    const int n = 8, size = 24;
    for (int k = 0; k < n; ++k) {
        std::vector<uint8_t> px(size * size, 0);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double dx = x - 11.5, dy = y - 11.5, r = std::hypot(dx, dy);
                if (r < 6.5 || r > 11.5)
                    continue;
                // The atan2 angle is shifted by pi into 0..2pi and scaled to eight sectors; the %
                // n folds an angle of exactly pi, which would give 8, back to 0. For example,
                // pixel 2,11 has dx -9.5 and dy -0.5, an angle of about -3.09; shifted, that is
                // 0.052, and times 8 over 2pi it gives 0.07, so sector 0.
                const int sector = int(std::floor((std::atan2(dy, dx) + M_PI) / (2 * M_PI) * n)) % n;
                // In frame k, sector k gets index 1, the sector before it gets index 2 and every
                // other ring pixel gets index 3, so stepping through the frames moves index 1
                // round the ring with index 2 trailing behind.
                px[size_t(y * size + x)] = sector == k ? 1 : sector == (k + n - 1) % n ? 2 : 3;
            }
        frames.push_back({ px, 8, 0 });
    }
    return test::makeAnimatedGif(size, size, frames, { 0xFFFFFF, 0x2850A0, 0x7896C8, 0xC8CDD7 });
}

} // namespace

TEST(GalleryB, TabStrip)
{
    if (galleryDir().isEmpty())
        GTEST_SKIP() << "ZZ_GALLERY_DIR not set";
    QWidget host;
    host.resize(660, 420);
    host.setAutoFillBackground(true);
    caption(&host, "Normal", 14, 8);
    filledStrip(&host, 14, 28);
    caption(&host, "Focus, Filters hot", 344, 8);
    uTabStrip *f = filledStrip(&host, 344, 28);
    // The second strip gets focus plus a pointer at 90,10, the spot its caption names as the hot
    // Filters tab.
    giveFocus(f);
    moveTo(f, QPoint(90, 10));

    caption(&host, "Icons, third tab selected", 14, 212);
    auto *icons = new uTabStrip(&host);
    icons->setGeometry(14, 232, 300, 170);
    icons->Clear();
    icons->AddTab(84, "tab1", "&Media", icon16(QColor(60, 140, 220)), page("Media", 2), false);
    icons->AddTab(84, "tab2", "&Files", icon16(QColor(90, 180, 90)), page("Files", 2), false);
    icons->AddTab(84, "tab3", "&Notes", icon16(QColor(230, 160, 40)), page("Notes", 2), false);
    // The key is given as TAB3 while the tab was added as tab3, so this picture shows whether key
    // lookup ignores case; the caption expects the third tab.
    icons->setSelectedKey("TAB3");

    caption(&host, "Over a background, gap 5", 344, 212);
    auto *bg = new uTabStrip(&host);
    bg->setGeometry(344, 232, 300, 170);
    // The back picture is made at the strip's own 300 x 170 size.
    bg->setBackPicture(backgroundTile(QSize(300, 170)));
    bg->Clear();
    bg->AddTab(60, "tab1", "&Scan", {}, page("Scan", 2), false);
    bg->AddTab(60, "tab2", "&Options", {}, page("Options", 2), false);
    bg->setBorderGap(5);
    bg->setSelectedTab(2);
    host.show();
    save(host, "tabstrip");
}

TEST(GalleryB, AnimatedGif)
{
    if (galleryDir().isEmpty())
        GTEST_SKIP() << "ZZ_GALLERY_DIR not set";
    test::SandboxDir dir;
    QFile file(dir.file("spinner.gif"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(spinnerGif());
    file.close();

    QWidget host;
    // The width is one 40 px slot per frame plus 20 px of margin: 340 in all.
    host.resize(8 * 40 + 20, 90);
    const QPixmap tile = backgroundTile(host.size());
    QPalette pal = host.palette();
    pal.setBrush(QPalette::Window, QBrush(tile));
    host.setPalette(pal);
    host.setAutoFillBackground(true);
    caption(&host, "Frames 1 to 8 over the window background", 10, 8);
    for (int k = 0; k < 8; ++k) {
        auto *g = new uAniGif(&host);
        g->move(14 + k * 40, 40);
        ASSERT_TRUE(g->LoadGif(file.fileName()));
        // The player's position is converted with pixelsToTwips, the unit SetTransparentBackground
        // takes here.
        g->SetTransparentBackground(&host, pixelsToTwips(g->x()), pixelsToTwips(g->y()));
        g->Start();
        // Player k is ticked k times before pausing, so the row rests on frames 1 to 8 in order.
        for (int t = 0; t < k; ++t)
            g->tick();
        g->Pause();
    }
    host.show();
    save(host, "anigif");
}

TEST(GalleryB, Labels)
{
    if (galleryDir().isEmpty())
        GTEST_SKIP() << "ZZ_GALLERY_DIR not set";
    QWidget host;
    host.resize(560, 330);
    host.setAutoFillBackground(true);

    caption(&host, "Hyperlink", 14, 8);
    auto *link = new uHyperlink(&host);
    link->move(14, 28);
    // Colours are built with rgbOle and cast to int32_t, the form these setters take.
    link->setTextColor(int32_t(rgbOle(0, 0, 204)));
    link->setHotColor(int32_t(rgbOle(0, 136, 204)));
    link->setText("www.zozivo.example");
    link->setURL("https://www.zozivo.example");
    auto *hot = new uHyperlink(&host);
    hot->move(200, 28);
    hot->setTextColor(int32_t(rgbOle(0, 0, 204)));
    hot->setHotColor(int32_t(rgbOle(0, 136, 204)));
    hot->setText("Pointer over the link");
    // The hover event goes to the inner label, not to the uHyperlink widget itself; the hover
    // label below is handled the same way.
    moveTo(hot->label(), QPoint(3, 3));

    caption(&host, "Hover label", 14, 70);
    auto *plain = new uLabel(&host);
    plain->move(14, 92);
    plain->setCaption("Open the last catalogue");
    auto *over = new uLabel(&host);
    over->move(200, 92);
    over->setCaption("Pointer over this one");
    moveTo(over->label(), QPoint(3, 3));
    auto *framed = new uLabel(&host);
    framed->move(380, 92);
    framed->setBorderStyle(1);
    framed->setCaption("Bordered, 3D");
    // A plain QLabel holding a gradient band sits under the transparent uLabel, which is placed 6
    // px right and 6 px down inside it, so the see-through look shows against a picture.
    auto *pane = new QLabel(&host);
    pane->setGeometry(14, 118, 180, 26);
    QPixmap band(180, 26);
    {
        QPainter bp(&band);
        QLinearGradient g(0, 0, 180, 0);
        g.setColorAt(0, QColor(255, 226, 170));
        g.setColorAt(1, QColor(170, 205, 255));
        bp.fillRect(band.rect(), g);
    }
    pane->setPixmap(band);
    auto *clear = new uLabel(&host);
    clear->move(20, 124);
    clear->setBackStyle(0);
    clear->setCaption("Transparent over a picture");

    caption(&host, "Angled label: 0, 90, 180, 270 degrees", 14, 160);
    const int angles[] = { 0, 90, 180, 270 };
    int x = 14;
    for (int a : angles) {
        auto *l = new ctrlAngleLabel(&host);
        const bool flat = a == 0 || a == 180;
        // Angles 0 and 180 get a wide 160 x 44 box, and 90 and 270 a tall 44 x 130 one. x steps by
        // the box width plus 12, giving 14, 186, 242 and 414; the last box ends at 458, inside the
        // 560 width.
        l->setGeometry(x, 182, flat ? 160 : 44, flat ? 44 : 130);
        l->setbackColor(int32_t(rgbOle(255, 255, 255)));
        l->setTextColor(int32_t(rgbOle(40, 40, 60)));
        l->setFontSizeMax(18);
        l->setTextAngle(int16_t(a));
        l->setText("Disc Catalogue");
        x += (flat ? 160 : 44) + 12;
    }
    host.show();
    save(host, "labels");
}
