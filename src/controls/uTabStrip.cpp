/*
 * Draws a row of tabs above a framed page area and shows the page widget attached to the selected
 * tab. Tab data, layout, selection, hover, focus and access-key lookups live in m_model, where
 * tabs are numbered from 1. The widget turns Qt events into model calls and applies the results by
 * hiding and showing pages, emitting signals and redrawing. All drawing goes to the off-screen
 * m_surface in DrawTabTop, and paintEvent only copies that surface to the screen. Setters and
 * methods log a failure and pass it on, while event handlers catch a failure and only log it.
 */
#include "controls/uTabStrip.h"

#include "controls/DrawSupport.h"
#include "controls/SavedProperties.h"
#include "platform/OleTypes.h"
#include "platform/gui/OleColors.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "services/ImageDraw.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>

#include <algorithm>

namespace zz
{

namespace
{

    QColor rgb(int32_t ole)
    {
        return oleToColor(uint32_t(ole));
    }

    // Event handlers log a failure and go on; nothing is shown to the user.
    // Call from inside a catch block.
    void logFailure(const char *procName)
    {
        basError::HandleError(QString::fromLatin1(procName), LogOnly, {});
    }

    // Property procedures and methods log a failure and pass it to the caller.
    template <class F>
    auto passOn(const char *procName, F &&body)
    {
        // passOn forwards the body's result, so a getter can be written as a single trapped
        // expression.
        return basError::trap(procName, LogAndPassOn, {}, std::forward<F>(body));
    }

    namespace draw = basImageSupport;

    WinRect winRect(const TabRect &r)
    {
        return { r.left, r.top, r.right, r.bottom };
    }

    // The open-bottomed outline of a tab, its top corners cut by one pixel.
    void tabOutline(QPainter &p, const TabRect &r, uint32_t colour)
    {
        // Both sides run from top + 2 down to bottom, and the top runs from left + 2 to right - 1,
        // with a dot in each cut corner. A tab from left 10 to right 70 therefore has its top line
        // from 12 to 69.
        draw::DrawALine(p, r.left, r.top + 2, r.left, r.bottom, colour);
        draw::DrawALine(p, r.left + 2, r.top, r.right - 1, r.top, colour);
        draw::DrawALine(p, r.right, r.top + 2, r.right, r.bottom, colour);
        draw::DrawADot(p, r.left + 1, r.top + 1, colour);
        draw::DrawADot(p, r.right - 1, r.top + 1, colour);
    }

    // The icon with its mask colour made see-through.
    QPixmap maskedIcon(const QPixmap &icon, const QColor &mask)
    {
        QImage img = icon.toImage().convertToFormat(QImage::Format_ARGB32);
        // Alpha is ignored in the comparison. Every pixel whose RGB equals the mask colour, (255,
        // 0, 255) by default, becomes fully transparent.
        const QRgb key = mask.rgb() & 0xFFFFFF;
        for (int y = 0; y < img.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((line[x] & 0xFFFFFF) == key)
                    line[x] = 0;
        }
        return QPixmap::fromImage(img);
    }

} // namespace

// The back colour starts as the palette's window colour; the other colours start at the fixed
// values below.
uTabStrip::uTabStrip(QWidget *parent)
    : QWidget(parent)
    , m_backColor(int32_t(colorToOle(palette().color(QPalette::Window))))
    , m_foreColor(int32_t(0x80000012u))
    , m_foreColorActive(int32_t(rgbOle(56, 80, 152)))
    , m_foreColorHot(int32_t(rgbOle(0, 0, 255)))
    , m_frameColor(int32_t(rgbOle(152, 160, 160)))
    , m_maskColor(int32_t(rgbOle(255, 0, 255)))
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt can skip clearing the background because paintEvent blits a surface the size of the
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(300, 200);
    // A new strip starts with one tab of width 60 that has no key, caption, icon or page, and this
    // tab is drawn at once.
    AddTab(60, QString(), QString(), QPixmap(), nullptr, true);
}

uTabStrip::~uTabStrip() = default;

// Emits PropertyChanged with the name and, unless repaint is false, redraws the whole strip.
void uTabStrip::changed(const char *name, bool repaint)
{
    emit PropertyChanged(QString::fromLatin1(name));
    if (repaint)
        DrawTab();
}

void uTabStrip::setTabHeight(int32_t v)
{
    passOn("uTabStrip.TabHeight(LET)", [&] {
        m_model.TabHeight = v;
        changed("TabHeight");
    });
}

void uTabStrip::setBorderGap(int32_t v)
{
    passOn("uTabStrip.BorderGap(LET)", [&] {
        m_model.BorderGap = v;
        changed("BorderGap");
    });
}

void uTabStrip::setBackColor(int32_t v)
{
    passOn("uTabStrip.BackColor(LET)", [&] {
        m_backColor = v;
        changed("BackColor");
    });
}

void uTabStrip::setForeColor(int32_t v)
{
    passOn("uTabStrip.ForeColor(LET)", [&] {
        m_foreColor = v;
        changed("ForeColor");
    });
}

void uTabStrip::setForeColorActive(int32_t v)
{
    passOn("uTabStrip.ForeColorActive(LET)", [&] {
        m_foreColorActive = v;
        changed("ForeColorActive");
    });
}

void uTabStrip::setForeColorHot(int32_t v)
{
    passOn("uTabStrip.ForeColorHot(LET)", [&] {
        m_foreColorHot = v;
        // Unlike the other colour setters this one does not redraw, so the new hot colour first
        // appears at the next draw.
        changed("ForeColorHot", false);
    });
}

void uTabStrip::setFrameColor(int32_t v)
{
    passOn("uTabStrip.FrameColor(LET)", [&] {
        m_frameColor = v;
        changed("FrameColor");
    });
}

void uTabStrip::setMaskColor(int32_t v)
{
    passOn("uTabStrip.MaskColor(LET)", [&] {
        m_maskColor = v;
        changed("MaskColor");
    });
}

void uTabStrip::setEnabled(bool v)
{
    passOn("uTabStrip.Enabled(LET)", [&] {
        QWidget::setEnabled(v);
        changed("Enabled");
    });
}

void uTabStrip::setFont(const QFont &f)
{
    passOn("uTabStrip.Font(SET)", [&] {
        QWidget::setFont(f);
        changed("Font");
    });
}

int32_t uTabStrip::TabWidth(int32_t index) const
{
    // Tab indexes run from 1. A bad index fails inside the model, and passOn logs the failure and
    // passes it on.
    return passOn("uTabStrip.TabWidth(GET)", [&] { return m_model.tab(index).TabWidth; });
}

QString uTabStrip::TabCaption(int32_t index) const
{
    return passOn("uTabStrip.TabCaption(GET)", [&] { return m_model.tab(index).TabCaption; });
}

QPixmap uTabStrip::TabIcon(int32_t index) const
{
    return passOn("uTabStrip.TabIcon(GET)", [&] { return m_model.tab(index).TabIcon(); });
}

void uTabStrip::setTabWidth(int32_t index, int32_t v)
{
    passOn("uTabStrip.TabWidth(LET)", [&] {
        m_model.tab(index).TabWidth = v;
        // The strip is drawn here and changed is told not to redraw, so the change causes a single
        // draw.
        DrawTab();
        changed("TabWidth", false);
    });
}

void uTabStrip::setTabCaption(int32_t index, const QString &v)
{
    passOn("uTabStrip.TabCaption(LET)", [&] {
        m_model.setTabCaption(index, v);
        // Shortcuts are rebuilt from the model's access-key list, which the new caption may alter.
        rebuildShortcuts();
        DrawTab();
        changed("TabCaption", false);
    });
}

void uTabStrip::setTabIcon(int32_t index, const QPixmap &v)
{
    passOn("uTabStrip.TabIcon(SET)", [&] {
        m_model.tab(index).setTabIcon(v);
        DrawTab();
        changed("TabIcon", false);
    });
}

void uTabStrip::setSelectedTab(int32_t n)
{
    passOn("uTabStrip.SelectedTab(LET)", [&] {
        int32_t previous = 0;
        // selectByIndex returns the page actions and writes the tab that was selected before into
        // previous.
        const auto actions = m_model.selectByIndex(n, previous);
        applySelection(actions, previous);
    });
}

void uTabStrip::setSelectedKey(const QString &key)
{
    passOn("uTabStrip.SelectedKey(LET)", [&] {
        int32_t previous = 0;
        const auto actions = m_model.selectByKey(key, previous);
        applySelection(actions, previous);
    });
}

void uTabStrip::applySelection(const std::vector<TabStripModel::PageAction> &actions, int32_t previous)
{
    // Hide first, then show, so a page never flashes over another.
    for (const auto &a : actions)
        if (!a.show)
            if (QWidget *page = m_model.tab(a.tab).TabPage())
                page->hide();
    for (const auto &a : actions)
        if (a.show)
            if (QWidget *page = m_model.tab(a.tab).TabPage())
                page->show();
    // Click carries the previously selected tab, and changed then emits PropertyChanged and
    // redraws.
    emit Click(previous);
    changed("SelectedTab");
}

int32_t uTabStrip::FittedTabWidth(int32_t designed, const QString &caption) const
{
    // The result is the designed width or the caption's advance plus 24 pixels, whichever is
    // larger. For example, a designed width of 60 and a caption 50 pixels wide give 74.
    return std::max(designed, fontMetrics().horizontalAdvance(caption) + 24);
}

int32_t uTabStrip::AddTab(int32_t iTabWidth, const QString &sTabKey, const QString &sTabText,
    const QPixmap &pTabIcon, QWidget *pTabPage, bool lDrawTab)
{
    return passOn("uTabStrip.AddTab", [&] {
        const int32_t index = m_model.AddTab(iTabWidth, sTabKey, sTabText, pTabIcon, pTabPage);
        // Shortcuts are rebuilt only when the new tab has a caption.
        if (!sTabText.isEmpty())
            rebuildShortcuts();
        emit PropertyChanged(QStringLiteral("NumberOfTabs"));
        // A page is moved into the strip and placed in the page rectangle.
        if (pTabPage)
            movePage(pTabPage);
        // Passing false lets a caller add several tabs and draw once at the end.
        if (lDrawTab)
            DrawTab();
        return index;
    });
}

void uTabStrip::AttachPageToTab(int16_t nTab, QWidget *sPagePict)
{
    passOn("uTabStrip.AttachPageToTab", [&] {
        m_model.tab(nTab).setTabPage(sPagePict);
        // Every attached page is placed again, not only the new one.
        ResizePages();
    });
}

void uTabStrip::DeleteTab()
{
    passOn("uTabStrip.DeleteTab", [&] {
        m_model.DeleteTab();
        changed("NumberOfTabs");
    });
}

void uTabStrip::SetTabAccessKeys()
{
    passOn("uTabStrip.SetTabAccessKeys", [&] {
        m_model.SetTabAccessKeys();
        rebuildShortcuts();
    });
}

void uTabStrip::rebuildShortcuts()
{
    // The old shortcuts are deleted before new ones are made, so a key that no longer belongs to
    // any tab stops firing.
    for (QShortcut *s : m_shortcuts)
        delete s;
    m_shortcuts.clear();
    for (QChar c : m_model.AccessKeyList()) {
        auto *s = new QShortcut(QKeySequence(QStringLiteral("Alt+") + c), this);
        // WindowShortcut makes Alt+key work anywhere in the strip's window, not only while the
        // strip has focus.
        s->setContext(Qt::WindowShortcut);
        const int16_t code = int16_t(c.unicode());
        // Each lambda captures its own character code by value, so each shortcut reports its own
        // key.
        connect(s, &QShortcut::activated, this, [this, code] { AccessKeyPress(code); });
        m_shortcuts.push_back(s);
    }
}

void uTabStrip::AccessKeyPress(int16_t keyAscii)
{
    try {
        const QChar c = QChar(keyAscii).toLower();
        // The character is lowered before the lookup. A result of 0 selects nothing.
        if (const int32_t i = m_model.GetTabAccessKey(int16_t(c.unicode())))
            setSelectedTab(i);
    } catch (...) {
        logFailure("uTabStrip.UserControl_AccessKeyPress");
    }
}

void uTabStrip::GetPictureSize(const QPixmap &pPicture, float &picX, float &picY)
{
    // A null picture reports a size of 0 by 0.
    picX = 0;
    picY = 0;
    if (!pPicture.isNull()) {
        picX = float(pPicture.width());
        picY = float(pPicture.height());
    }
}

void uTabStrip::movePage(QWidget *page)
{
    // Pages live inside the strip, in its coordinates.
    if (page->parentWidget() != this) {
        // setParent leaves a widget hidden, so the page's shown or hidden state is read first and
        // restored afterwards.
        const bool shown = !page->isHidden();
        page->setParent(this);
        page->setVisible(shown);
    }
    const TabRect r = m_model.pageRect(width(), height());
    page->setGeometry(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
}

void uTabStrip::ResizePages()
{
    for (int32_t i = 1; i <= m_model.NumberOfTabs(); ++i) {
        // Each page is placed inside its own try, so one failing page does not stop the others
        // from being placed.
        try {
            if (QWidget *page = m_model.tab(i).TabPage())
                movePage(page);
        } catch (...) {
            logFailure("uTabStrip.ResizePages");
        }
    }
}

void uTabStrip::DrawTab()
{
    passOn("uTabStrip.DrawTab", [&] {
        DrawTabTop();
    });
}

void uTabStrip::DrawTabTop()
{
    passOn("uTabStrip.DrawTabTop", [&] {
        const int32_t w = std::max(1, width());
        const int32_t h = std::max(1, height());
        m_model.layout(w, h);
        // The pixmap is rebuilt only when the size changes; otherwise it is reused and refilled.
        if (m_surface.size() != QSize(w, h))
            m_surface = QPixmap(w, h);
        m_surface.fill(rgb(m_backColor));

        QPainter p(&m_surface);
        p.setRenderHint(QPainter::Antialiasing, false);
        // A back picture is drawn unscaled at the top-left, over the fill.
        if (!m_backPicture.isNull())
            p.drawPixmap(0, 0, m_backPicture);

            // Every colour reaches the primitives as RGB.
        int32_t red = 0, green = 0, blue = 0;
        // TranslateColorToRGB returns the frame colour as RGB and fills the three channel
        // arguments.
        uint32_t frame = draw::TranslateColorToRGB(uint32_t(m_frameColor), red, green, blue);
        const TabRect body { 0, m_model.TabHeight, w, h };
        // The page body runs from TabHeight down to the bottom. It is framed three times: at its
        // edge, then at grown(-2, -2) and at grown(-3, -3).
        draw::DrawASquare(p, winRect(body), frame, false);
        draw::DrawASquare(p, winRect(body.grown(-2, -2)), frame, false);
        draw::DrawASquare(p, winRect(body.grown(-3, -3)), frame, false);

        const int32_t n = m_model.NumberOfTabs();
        // The selected tab is skipped in this pass, so its lines are drawn later, on top of the
        // other tabs.
        for (int32_t i = 1; i <= n; ++i) {
            if (m_model.SelectedTab() == i)
                continue; // drawn below from its normal rectangle
            tabOutline(p, m_model.TabRects(i), frame);
        }

        if (n > 0) {
            const TabRect s = m_model.TabRects(m_model.SelectedTab());
            // The selected tab is outlined at its rectangle grown by -2, then traced again at its
            // full rectangle with side lines that end at bottom - 1 instead of bottom.
            tabOutline(p, s.grown(-2, -2), frame); // the selected tab's normal outline
            draw::DrawALine(p, s.left, s.top + 2, s.left, s.bottom - 1, frame);
            draw::DrawALine(p, s.right, s.top + 2, s.right, s.bottom - 1, frame);
            draw::DrawALine(p, s.left + 2, s.top, s.right - 1, s.top, frame);
            draw::DrawADot(p, s.left + 1, s.top + 1, frame);
            draw::DrawADot(p, s.right - 1, s.top + 1, frame);

            // While the strip has focus, four DrawALine calls with a last argument of 3 form a
            // rectangle 4 pixels inside the selected tab.
            if (m_model.HasFocus) {
                draw::DrawALine(p, s.left + 4, s.top + 4, s.right - 4, s.top + 4, frame, 3);
                draw::DrawALine(p, s.left + 4, s.bottom - 4, s.right - 4, s.bottom - 4, frame, 3);
                draw::DrawALine(p, s.right - 4, s.top + 4, s.right - 4, s.bottom - 4, frame, 3);
                draw::DrawALine(p, s.left + 4, s.top + 4, s.left + 4, s.bottom - 4, frame, 3);
            }
            const int32_t hot = m_model.HotTab;
            // No highlight is drawn when HotTab is 0, when it is the selected tab or when it is
            // above the tab count. Otherwise three coloured lines cross the top of the hot tab.
            if (hot != 0 && hot != m_model.SelectedTab() && hot <= n) {
                const TabRect t = m_model.TabRects(hot);
                draw::DrawALine(p, t.left + 2, t.top, t.right - 1, t.top, rgbOle(232, 144, 40));
                draw::DrawALine(p, t.left + 2, t.top + 1, t.right - 1, t.top + 1, rgbOle(255, 208, 56));
                draw::DrawALine(p, t.left + 1, t.top + 2, t.right, t.top + 2, rgbOle(255, 200, 56));
            }
        }

        p.setFont(font());
        // Icons and captions are painted last, over all the lines, in the widget's font.
        for (int32_t i = 1; i <= n; ++i)
            paintTab(p, i);
        p.end();
        // update() only schedules a paint; paintEvent then copies the finished surface to the
        // screen.
        update();
    });
}

void uTabStrip::paintTab(QPainter &p, int32_t i)
{
    const cTabs &t = m_model.tab(i);
    const TabRect c = m_model.TabRects(i);
    WinRect measured = winRect(c);
    // GetTextRect measures the caption into a copy of the tab rectangle. captionPlace then uses
    // the measured width and height, together with the icon width, to place the icon and text.
    draw::GetTextRect(p, t.TabCaption, -1, measured);
    float pw = 0, ph = 0;
    GetPictureSize(t.TabIcon(), pw, ph);
    const auto place = m_model.captionPlace(i, measured.right - measured.left, measured.bottom - measured.top, int32_t(pw));
    if (!t.TabIcon().isNull())
        p.drawPixmap(place.iconX, place.iconY, maskedIcon(t.TabIcon(), rgb(m_maskColor)));

    // Selected takes precedence over hot, so a tab that is both uses ForeColorActive.
    int32_t color = m_foreColor;
    if (i == m_model.SelectedTab())
        color = m_foreColorActive;
    else if (i == m_model.HotTab)
        color = m_foreColorHot;
    // The caption gives way to the desktop's text colour where it would
    // vanish against what lies under it (dark blue on a dark theme).
    QColor ground = meanColour(m_backPicture, QRect(c.left, c.top, c.right - c.left, c.bottom - c.top));
    // When meanColour gives an invalid colour, the back colour is used as the ground.
    if (!ground.isValid())
        ground = rgb(m_backColor);
    draw::SetTheTextColor(p, colorToOle(readableOn(rgb(color), ground, palette())));
    draw::DrawTheText(p, t.TabCaption, -1, winRect(place.text), draw::DT_CENTER | draw::DT_WORDBREAK);
}

void uTabStrip::paintEvent(QPaintEvent *)
{
    // A paint that arrives before the surface matches the widget size draws the surface first, so
    // the blit covers the whole widget.
    if (m_surface.size() != size())
        DrawTab();
    QPainter p(this);
    p.drawPixmap(0, 0, m_surface);
}

void uTabStrip::resizeEvent(QResizeEvent *)
{
    try {
        DrawTab();
        ResizePages();
    } catch (...) {
        // a resize never fails the host
    }
}

void uTabStrip::keyPressEvent(QKeyEvent *e)
{
    int code = 0;
    // Arrow keys become the codes 37 to 40 that keyTarget expects. Any other key is passed to
    // QWidget unchanged.
    switch (e->key()) {
    case Qt::Key_Left:
        code = 37;
        break;
    case Qt::Key_Up:
        code = 38;
        break;
    case Qt::Key_Right:
        code = 39;
        break;
    case Qt::Key_Down:
        code = 40;
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    try {
        setSelectedTab(m_model.keyTarget(code));
    } catch (...) {
        logFailure("uTabStrip.UserControl_KeyDown");
    }
}

static int shiftState(Qt::KeyboardModifiers m)
{
    // Shift adds 1, Control 2 and Alt 4, so Control with Shift gives 3.
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0)
        | (m & Qt::AltModifier ? 4 : 0);
}

static int buttonState(Qt::MouseButtons b)
{
    // Left adds 1, right 2 and middle 4.
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

void uTabStrip::mousePressEvent(QMouseEvent *e)
{
    try {
        const QPointF pos = e->position();
        // The position is turned into whole pixels with roundHalfEven before the model hit-tests
        // it.
        const int32_t x = int32_t(roundHalfEven(pos.x()));
        const int32_t y = int32_t(roundHalfEven(pos.y()));
        const auto hits = m_model.pressHits(x, y);
        // Each tab that the model reports under the press is selected in turn, and each selection
        // hides and shows pages and emits Click.
        for (int32_t i : hits)
            setSelectedTab(i);
        // Raised for every press so a host can react to clicks on the page frame too.
        emit MouseDown(buttonState(e->buttons() | e->button()), shiftState(e->modifiers()), float(pos.x()),
            float(pos.y()));
    } catch (...) {
        logFailure("uTabStrip.UserControl_MouseDown");
    }
}

void uTabStrip::mouseMoveEvent(QMouseEvent *e)
{
    try {
        const QPointF pos = e->position();
        // The last position is kept for leaveEvent, whose event carries no coordinates.
        m_lastPos = pos;
        const bool over = rect().contains(pos.toPoint());
        // The model's result says whether to report leaving, whether to report entering and
        // whether to redraw. Leaving is emitted before entering.
        const auto r
            = m_model.mouseMove(over, int32_t(roundHalfEven(pos.x())), int32_t(roundHalfEven(pos.y())));
        const int b = buttonState(e->buttons());
        const int s = shiftState(e->modifiers());
        if (r.mouseOut)
            emit MouseOut(b, s, float(pos.x()), float(pos.y()));
        if (r.mouseIn)
            emit MouseIn(b, s, float(pos.x()), float(pos.y()));
        if (r.repaint)
            DrawTab();
    } catch (...) {
        logFailure("uTabStrip.UserControl_MouseMove");
    }
}

void uTabStrip::leaveEvent(QEvent *)
{
    try {
        // The model is told the pointer is no longer over the strip, at the last position
        // mouseMoveEvent saw. MouseOut is sent with no buttons and no modifiers.
        const auto r = m_model.mouseMove(false, int32_t(m_lastPos.x()), int32_t(m_lastPos.y()));
        if (r.mouseOut)
            emit MouseOut(0, 0, float(m_lastPos.x()), float(m_lastPos.y()));
        if (r.repaint)
            DrawTab();
    } catch (...) {
        logFailure("uTabStrip.UserControl_MouseMove");
    }
}

void uTabStrip::mouseReleaseEvent(QMouseEvent *e)
{
    const QPointF pos = e->position();
    // On release, buttons() no longer holds the released button, so e->button() is OR-ed back in.
    // Releasing the left button alone therefore gives 0 | 1 = 1.
    emit MouseUp(
        buttonState(e->buttons() | e->button()), shiftState(e->modifiers()), float(pos.x()), float(pos.y()));
}

void uTabStrip::focusInEvent(QFocusEvent *e)
{
    // HasFocus controls whether DrawTabTop draws the focus rectangle, so the strip is redrawn
    // whenever focus changes.
    m_model.HasFocus = true;
    DrawTab();
    QWidget::focusInEvent(e);
}

void uTabStrip::focusOutEvent(QFocusEvent *e)
{
    m_model.HasFocus = false;
    DrawTab();
    QWidget::focusOutEvent(e);
}

void uTabStrip::WriteProperties(const QString &section) const
{
    SavedProperties b(section);
    b.setNumber(QStringLiteral("TabHeight"), m_model.TabHeight);
    b.setNumber(QStringLiteral("BorderGap"), m_model.BorderGap);
    b.setNumber(QStringLiteral("BackColor"), m_backColor);
    b.setNumber(QStringLiteral("ForeColor"), m_foreColor);
    b.setNumber(QStringLiteral("ForeColorActive"), m_foreColorActive);
    b.setNumber(QStringLiteral("ForeColorHot"), m_foreColorHot);
    b.setNumber(QStringLiteral("FrameColor"), m_frameColor);
    b.setNumber(QStringLiteral("MaskColor"), m_maskColor);
    b.setNumber(QStringLiteral("SelectedTab"), m_model.SelectedTab());
    b.setFont(QStringLiteral("Font"), font());
    b.setNumber(QStringLiteral("NumberOfTabs"), m_model.NumberOfTabs());
    // Each tab is saved under keys numbered from 1 up to the count: TabWidth1, TabKey1, TabText1
    // and TabIcon1 for the first tab, and so on.
    for (int32_t i = 1; i <= m_model.NumberOfTabs(); ++i) {
        const QString n = QString::number(i);
        const cTabs &t = m_model.tab(i);
        b.setNumber(QStringLiteral("TabWidth") + n, t.TabWidth);
        b.setText(QStringLiteral("TabKey") + n, t.TabKey());
        b.setText(QStringLiteral("TabText") + n, t.TabCaption);
        b.setPicture(QStringLiteral("TabIcon") + n, t.TabIcon());
    }
}

void uTabStrip::ReadProperties(const QString &section)
{
    const SavedProperties b(section);
    // Each value on its own: one bad value does not stop the rest.
    auto guarded = [](auto &&fn) {
        try {
            fn();
        } catch (...) {
            logFailure("uTabStrip.UserControl_ReadProperties");
        }
    };
    guarded([&] { setTabHeight(b.number(QStringLiteral("TabHeight"), 25)); });
    guarded([&] { setBorderGap(b.number(QStringLiteral("BorderGap"), 2)); });
    guarded([&] { setBackColor(b.number(QStringLiteral("BackColor"), int32_t(rgbOle(240, 240, 224)))); });
    guarded([&] { setForeColor(b.number(QStringLiteral("ForeColor"), int32_t(0x80000012u))); });
    guarded([&] {
        setForeColorActive(b.number(QStringLiteral("ForeColorActive"), int32_t(rgbOle(56, 80, 152))));
    });
    guarded([&] { setForeColorHot(b.number(QStringLiteral("ForeColorHot"), int32_t(rgbOle(0, 0, 255)))); });
    guarded([&] { setFrameColor(b.number(QStringLiteral("FrameColor"), int32_t(rgbOle(152, 160, 160)))); });
    guarded([&] { setMaskColor(b.number(QStringLiteral("MaskColor"), int32_t(rgbOle(255, 0, 255)))); });
    guarded([&] { setSelectedTab(b.number(QStringLiteral("SelectedTab"), 1)); });
    guarded([&] { setFont(b.font(QStringLiteral("Font"), font())); });
    guarded([&] {
        // The model is given the stored tab count, 0 when the key is missing. Each tab's width,
        // key, caption and icon are then read from its numbered keys.
        m_model.resetTabs(b.number(QStringLiteral("NumberOfTabs"), 0));
        for (int32_t i = 1; i <= m_model.NumberOfTabs(); ++i) {
            const QString n = QString::number(i);
            cTabs &t = m_model.tab(i);
            t.TabWidth = b.number(QStringLiteral("TabWidth") + n, 0);
            t.setTabKey(b.text(QStringLiteral("TabKey") + n));
            t.TabCaption = b.text(QStringLiteral("TabText") + n);
            t.setTabIcon(b.picture(QStringLiteral("TabIcon") + n));
        }
    });
    // Access keys are set after the tab loop, once the captions read above are in the model.
    guarded([&] { SetTabAccessKeys(); });
}

} // namespace zz
