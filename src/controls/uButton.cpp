/*
 * Implements the owner-drawn button. Each setter stores its value and usually calls redrawCurrent;
 * requestDraw then either draws at once or records a pending state, which is drawn at the next
 * paint, show, or call to surface() or pictureRect(). drawFace builds the face on m_surface in a
 * fixed order: background fill, edges or skin, picture, caption, and for a skin also a mask for
 * the widget. Pointer input and the leave timer go through ButtonModel, whose ButtonReaction tells
 * applyReaction what to start, stop, draw and raise. Pointer positions reach the signals in twips.
 */
#include "controls/uButton.h"

#include "controls/DrawSupport.h"
#include "platform/OleTypes.h"
#include "platform/gui/OleColors.h"

#include <QtGui/QBitmap>
#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

using zz::ButtonState;
using zz::oleToColor;

namespace
{

// The highlight colour used for a disabled button's picture silhouette; kButtonText is the colour
// it is combined with.
constexpr uint32_t kGreyText = 0x80000011;
constexpr uint32_t kButtonText = 0x80000012;
// The leave poll runs only while the pointer is over the button; a short
// interval keeps the hover look responsive.
constexpr int kLeavePollMs = 15;

} // namespace

uButton::uButton(QWidget *parent)
    : QWidget(parent)
{
    // The timer has the button as its parent, so it is deleted with the button; only a reaction
    // starts or stops it.
    m_leaveTimer = new QTimer(this);
    m_leaveTimer->setInterval(kLeavePollMs);
    connect(m_leaveTimer, &QTimer::timeout, this, &uButton::pollLeave);

    // The tooltip's balloon look: pale yellow face, dark blue text, 5 s visible.
    setStyleSheet(QStringLiteral("QToolTip { background-color: #ffffc0; color: #000080; "
                                 "border: 1px solid #000080; border-radius: 6px; padding: 2px; }"));
    setToolTipDuration(5000);
    setFocusPolicy(Qt::StrongFocus);
    // Mouse tracking sends moves with no button held to mouseMoveEvent. Qt's hover events are
    // turned off because the model decides the hover look.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);

    resize(zz::twipsToPixels(1200), zz::twipsToPixels(360));
    // Recording this size means the resize event for it does not run handleResize's redraw or emit
    // Resize.
    m_handledSize = size();

    // Every property at its default, pictures absent, as a control loaded
    // from its host's layout starts; a state without its own picture then
    // shows the plain one.
    m_font = QWidget::font();
    setCaption(QStringLiteral("ButtonEx1"));
    // setValue passes the value on as the state to draw.
    setValue(1);
}

uButton::~uButton() = default;

void uButton::changed(const char *name)
{
    emit PropertyChanged(QString::fromLatin1(name));
}

// --- properties -----------------------------------------------------------

void uButton::setAppearance(int32_t v)
{
    m_model.appearance = v;
    redrawCurrent();
    changed("Appearance");
}

void uButton::setBackColor(uint32_t v)
{
    m_backColor = v;
    redrawCurrent();
    changed("BackColor");
}

void uButton::setCaption(const QString &v)
{
    m_caption = v;
    // The access key is replaced only when the new caption has one.
    if (auto key = zz::ButtonModel::accessKeyOf(v))
        m_accessKey = *key;
    updateShortcut();
    redrawCurrent();
    changed("Caption");
}

void uButton::setCaptionOffsetX(int32_t v)
{
    m_captionOffsetX = v;
    redrawCurrent();
    changed("CaptionOffsetX");
}

void uButton::setCaptionOffsetY(int32_t v)
{
    m_captionOffsetY = v;
    redrawCurrent();
    changed("CaptionOffsetY");
}

void uButton::setEnabled(bool v)
{
    m_model.enabled = v;
    QWidget::setEnabled(v);
    // Enabling always returns the state to up, whatever state was current before.
    m_model.currentState = v ? zz::StateUp : zz::StateDisabled;
    redrawCurrent();
    changed("Enabled");
}

void uButton::setForeColor(uint32_t v)
{
    m_foreColor = v;
    redrawCurrent();
    changed("ForeColor");
}

void uButton::setFont(const QFont &v)
{
    m_font = v;
    QWidget::setFont(v);
    redrawCurrent();
    changed("Font");
}

void uButton::setHighlightColor(uint32_t v)
{
    m_highlightColor = v;
    redrawCurrent();
    changed("HighlightColor");
}

void uButton::setHighlightPicture(bool v)
{
    m_highlightPicture = v;
    redrawCurrent();
    changed("HighlightPicture");
}

void uButton::setMouseIcon(const Picture &v)
{
    m_mouseIcon = v;
    updateCursor();
    changed("MouseIcon");
}

void uButton::setMousePointer(int32_t v)
{
    m_mousePointer = v;
    updateCursor();
    changed("MousePointer");
}

void uButton::setPicture(const Picture &v)
{
    // The plain Picture fills the up slot. The other state pictures do not redraw here and first
    // show when their state is drawn.
    m_pictures[zz::StateUp] = v;
    redrawCurrent();
    changed("Picture");
}

void uButton::setPictureDisabled(const Picture &v)
{
    m_pictures[zz::StateDisabled] = v;
    changed("PictureDisabled");
}

void uButton::setPictureDown(const Picture &v)
{
    m_pictures[zz::StateDown] = v;
    changed("PictureDown");
}

void uButton::setPictureFocus(const Picture &v)
{
    m_pictures[zz::StateFocus] = v;
    changed("PictureFocus");
}

void uButton::setPictureOffsetX(int32_t v)
{
    m_pictureOffsetX = v;
    redrawCurrent();
    changed("PictureOffsetX");
}

void uButton::setPictureOffsetY(int32_t v)
{
    m_pictureOffsetY = v;
    redrawCurrent();
    changed("PictureOffsetY");
}

void uButton::setPictureOver(const Picture &v)
{
    m_pictures[zz::StateOver] = v;
    changed("PictureOver");
}

void uButton::setRightToLeft(bool v)
{
    m_rightToLeft = v;
    setLayoutDirection(v ? Qt::RightToLeft : Qt::LeftToRight);
    redrawCurrent();
    changed("RightToLeft");
}

void uButton::setSkinDisabled(const Picture &v)
{
    m_skins[zz::StateDisabled] = v;
    redrawCurrent();
    changed("SkinDisabled");
}

void uButton::setSkinDown(const Picture &v)
{
    m_skins[zz::StateDown] = v;
    redrawCurrent();
    changed("SkinDown");
}

void uButton::setSkinFocus(const Picture &v)
{
    m_skins[zz::StateFocus] = v;
    redrawCurrent();
    changed("SkinFocus");
}

void uButton::setSkinOver(const Picture &v)
{
    m_skins[zz::StateOver] = v;
    redrawCurrent();
    changed("SkinOver");
}

void uButton::setSkinUp(const Picture &v)
{
    m_skins[zz::StateUp] = v;
    // The model is told whether an up skin exists, separately from the picture itself.
    m_model.skinUpPresent = v.isPresent();
    redrawCurrent();
    changed("SkinUp");
}

void uButton::setStyle(int32_t v)
{
    m_model.style = v;
    redrawCurrent();
    changed("Style");
}

void uButton::setToolTipText(const QString &v)
{
    m_toolTipText = v;
    setToolTip(v);
    changed("ToolTipText");
}

void uButton::setTransparentColor(uint32_t v)
{
    m_transparentColor = v;
    redrawCurrent();
    changed("TransparentColor");
}

void uButton::setValue(int32_t v)
{
    m_model.value = v;
    requestDraw(v);
    changed("Value");
}

void uButton::setWhatsThisHelpID(int32_t v)
{
    m_whatsThisHelpID = v;
    changed("WhatsThisHelpID");
}

void uButton::setDisplayAsDefault(bool v)
{
    m_displayAsDefault = v;
    // Focus is drawn while the button is the default, even without keyboard focus; focusOutEvent
    // falls back to this value.
    m_model.focus = v;
    redrawCurrent();
}

void uButton::copySettingsFrom(const uButton &o)
{
    // The size is recorded at once, so the copy does not trigger handleResize or emit Resize.
    resize(o.size());
    m_handledSize = size();
    // Fields are copied directly and the Qt side is applied by hand below, so no PropertyChanged
    // signals are emitted and only the final redraw happens.
    m_model.appearance = o.m_model.appearance;
    m_model.style = o.m_model.style;
    m_model.value = o.m_model.value;
    m_model.enabled = o.m_model.enabled;
    m_model.skinUpPresent = o.m_model.skinUpPresent;
    m_model.currentState = o.m_model.currentState;
    QWidget::setEnabled(o.m_model.enabled);
    m_backColor = o.m_backColor;
    m_foreColor = o.m_foreColor;
    m_highlightColor = o.m_highlightColor;
    m_transparentColor = o.m_transparentColor;
    m_captionOffsetX = o.m_captionOffsetX;
    m_captionOffsetY = o.m_captionOffsetY;
    m_font = o.m_font;
    QWidget::setFont(m_font);
    m_highlightPicture = o.m_highlightPicture;
    m_mouseIcon = o.m_mouseIcon;
    m_mousePointer = o.m_mousePointer;
    m_pictures = o.m_pictures;
    m_skins = o.m_skins;
    m_pictureOffsetX = o.m_pictureOffsetX;
    m_pictureOffsetY = o.m_pictureOffsetY;
    m_rightToLeft = o.m_rightToLeft;
    setLayoutDirection(o.layoutDirection());
    m_whatsThisHelpID = o.m_whatsThisHelpID;
    m_caption = o.m_caption;
    m_accessKey = o.m_accessKey;
    m_toolTipText = o.m_toolTipText;
    setToolTip(m_toolTipText);
    updateShortcut();
    updateCursor();
    redrawCurrent();
}

// --- input ----------------------------------------------------------------

bool uButton::pointerOverSelf() const
{
    // A query installed by a test replaces the real cursor check.
    if (m_pointerQuery)
        return m_pointerQuery();
    // The whole rectangle counts, so the see-through parts of a skinned
    // shape do not make the hover look flicker.
    return rect().contains(mapFromGlobal(QCursor::pos()));
}

void uButton::applyReaction(const zz::ButtonReaction &r)
{
    // A reaction is applied in this order: start, stop, redraw, then MouseExit.
    if (r.startLeaveTimer)
        m_leaveTimer->start();
    if (r.stopLeaveTimer)
        m_leaveTimer->stop();
    if (r.redraw)
        DrawButton(*r.redraw);
    if (r.raiseMouseExit)
        emit MouseExit();
}

void uButton::pollLeave()
{
    // A tick that arrives after the model has switched the poll off does nothing.
    if (!m_model.leaveTimerOn)
        return;
    applyReaction(m_model.leavePoll(pointerOverSelf()));
}

void uButton::mousePressEvent(QMouseEvent *e)
{
    // The button that changed comes from button(), while mouseMoveEvent reads buttons(), the set
    // still held.
    const int16_t button = zz::buttonFromQt(e->button());
    applyReaction(m_model.mouseDown(button));
    const QPointF p = e->position();
    emit MouseDown(button, zz::shiftMaskFromQt(e->modifiers()), float(zz::pixelsToTwips(p.x())),
        float(zz::pixelsToTwips(p.y())));
}

void uButton::mouseMoveEvent(QMouseEvent *e)
{
    const int16_t button = zz::buttonFromQt(e->buttons());
    const QPointF p = e->position();
    const zz::ButtonReaction r = m_model.mouseMove(button, p.x(), p.y(), width(), height());
    applyReaction(r);
    if (r.raiseMouseEnter)
        emit MouseEnter();
    if (r.raiseMouseMove)
        emit MouseMove(button, zz::shiftMaskFromQt(e->modifiers()), float(zz::pixelsToTwips(p.x())),
            float(zz::pixelsToTwips(p.y())));
}

void uButton::mouseReleaseEvent(QMouseEvent *e)
{
    const int16_t button = zz::buttonFromQt(e->button());
    const QPointF p = e->position();
    // A click is a left press and release over the button.
    const bool click = button == zz::kLeftButton && rect().contains(p.toPoint());
    applyReaction(m_model.mouseUp(button));
    emit MouseUp(button, zz::shiftMaskFromQt(e->modifiers()), float(zz::pixelsToTwips(p.x())),
        float(zz::pixelsToTwips(p.y())));
    if (click)
        emit Click();
}

void uButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Leaving polls at once instead of waiting for the next timer tick.
    pollLeave();
}

void uButton::keyPressEvent(QKeyEvent *e)
{
    emit KeyDown(zz::keyCodeFromQt(e->key()), zz::shiftMaskFromQt(e->modifiers()));
    const QString text = e->text();
    // Only the first character is sent, and only below 0x8000, so its int16_t value stays
    // positive.
    if (!text.isEmpty() && text.at(0).unicode() < 0x8000)
        emit KeyPress(int16_t(text.at(0).unicode()));
}

void uButton::keyReleaseEvent(QKeyEvent *e)
{
    emit KeyUp(zz::keyCodeFromQt(e->key()), zz::shiftMaskFromQt(e->modifiers()));
}

void uButton::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    m_model.focus = true;
    redrawCurrent();
}

void uButton::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_model.focus = m_displayAsDefault;
    redrawCurrent();
}

void uButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize to the size already handled does nothing.
    if (size() != m_handledSize)
        handleResize();
}

void uButton::handleResize()
{
    m_handledSize = size();
    // A hidden button hears of its resize only when shown; a redraw at the
    // new size since then already stands.
    if (m_surface.size() != size())
        DrawButton(zz::StateUp);
    emit Resize();
}

void uButton::updateShortcut()
{
    // The old shortcut is always removed. An empty key leaves none, and an activation emits Click
    // without any press or release.
    delete m_shortcut;
    m_shortcut = nullptr;
    if (m_accessKey.isEmpty())
        return;
    m_shortcut = new QShortcut(QKeySequence(QStringLiteral("Alt+") + m_accessKey), this);
    connect(m_shortcut, &QShortcut::activated, this, &uButton::Click);
}

void uButton::updateCursor()
{
    // Pointer 99 uses the MouseIcon image when it has one; any other value, or 99 with no image,
    // goes to the standard mapping.
    if (m_mousePointer == 99 && m_mouseIcon.hasImage())
        setCursor(QCursor(m_mouseIcon.pixmap()));
    else
        setCursor(zz::cursorForPointer(m_mousePointer));
}

// --- painting -------------------------------------------------------------

void uButton::requestDraw(int32_t state)
{
    // A skin may resize the button, which its host reads at once; and it
    // shapes a shown button by a mask: those draw now. A hidden button's
    // shape is drawn by the time it shows.
    // A disabled face takes the palette's colours as they are at the setting.
    if (!m_model.enabled || ((m_model.usesSkin() || m_seeThrough) && (isVisible() || skinResizes()))) {
        // A disabled button, or a visible or resizing skinned or see-through one, draws here and
        // never waits for a paint.
        DrawButton(state);
        return;
    }
    // The state is the current one from now on, as the drawing would record.
    m_model.currentState = m_model.mapToggle(state);
    // The state is stored unmapped, because drawFace maps it again. A later setting overwrites it,
    // so only the last request is drawn.
    m_pendingState = state;
    update();
}

bool uButton::skinResizes() const
{
    // Without a skin look, no skin can resize the button.
    if (!m_model.usesSkin())
        return false;
    // Whichever state's skin the drawing takes: any of another size may.
    for (const Picture &skin : m_skins)
        if (skin.isPresent() && skin.hasImage() && skin.size() != size())
            return true;
    return false;
}

void uButton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A draw that was held back while the button was hidden happens when it shows.
    drawPending();
}

void uButton::drawPending()
{
    if (m_pendingState < 0)
        return;
    DrawButton(m_pendingState);
}

const QPixmap &uButton::surface() const
{
    // The const getters may draw, so a caller always gets the current face.
    const_cast<uButton *>(this)->drawPending();
    return m_surface;
}

QRect uButton::pictureRect() const
{
    const_cast<uButton *>(this)->drawPending();
    return m_holderRect;
}

void uButton::paintEvent(QPaintEvent *)
{
    // drawFace is used instead of DrawButton because this paint already shows the result, so no
    // further update() is needed.
    if (m_pendingState >= 0)
        drawFace(m_pendingState); // this paint shows it
    QPainter p(this);
    p.drawPixmap(0, 0, m_surface);
}

void uButton::DrawButton(int32_t state)
{
    drawFace(state);
    update();
}

void uButton::drawFace(int32_t state)
{
    // The pending state is cleared first, since DrawSkin can start a nested draw through
    // handleResize.
    m_pendingState = -1;
    const bool focus = m_model.drawnFocus();
    // The size is at least 1x1, so a zero-sized button still gets a valid pixmap.
    m_surface = QPixmap(size().expandedTo(QSize(1, 1)));
    m_surface.fill(oleToColor(m_backColor));
    // The see-through flag and the mask are reset on every draw; only DrawSkin sets the flag
    // again.
    m_seeThrough = false;
    clearMask();

    state = m_model.mapToggle(state);
    if (m_model.usesSkin())
        DrawSkin(state, focus);
    else
        DrawStandard(state, focus);
    DrawPicture(state);
    DrawCaption(state);

    // The widget is shaped by the surface's mask only when a skin was drawn and the mask is not
    // empty.
    if (m_seeThrough) {
        const QBitmap shape = m_surface.mask();
        if (!shape.isNull())
            setMask(shape);
    }
    if (!m_toolTipText.isEmpty())
        setToolTip(m_toolTipText);
}

void uButton::DrawStandard(int32_t state, bool focus)
{
    const zz::StandardLook look = m_model.standardLook(state, focus);
    QPainter p(&m_surface);
    QRect r = m_surface.rect();
    for (zz::Edge e : look.edges)
        zz::drawEdge(p, r, e);
    if (look.focusRect)
        zz::drawFocusRect(p, QRect(QPoint(4, 4), QPoint(width() - 4 - 1, height() - 4 - 1)));
}

void uButton::DrawSkin(int32_t state, bool focus)
{
    const int32_t s = m_model.skinState(state, focus);
    m_seeThrough = true;
    // The back colour fill is replaced with transparency, so pixels the skin leaves uncovered stay
    // see-through.
    m_surface.fill(Qt::transparent);

    Picture back = m_skins[zz::StateUp];
    // A state without its own skin falls back to the up skin. With no image at all, the face stays
    // fully transparent.
    if (m_skins[s].isPresent())
        back = m_skins[s];
    if (!back.hasImage())
        return;

    const QSize picSize = back.size();
    if (picSize != size()) {
        // The nested draw from handleResize paints the up face at the new size and emits Resize;
        // this draw then paints its own skin, picture and caption over it.
        resize(picSize);
        m_surface = QPixmap(); // so the resize handling redraws at the new size
        handleResize(); // a complete redraw; this one goes on over it
    }
    QPainter p(&m_surface);
    p.drawPixmap(0, 0, zz::keyedPixmap(back.pixmap(), oleToColor(m_transparentColor)));
}

void uButton::DrawPicture(int32_t state)
{
    // A state with no picture of its own, or one out of range, uses the up picture.
    Picture holder = m_pictures[zz::StateUp];
    if (state >= 0 && state < int32_t(m_pictures.size()) && m_pictures[state].isPresent())
        holder = m_pictures[state];
    if (!holder.hasImage())
        return;

    const QPixmap pic = holder.pixmap();
    const auto pos
        = m_model.picturePosition(state, height(), pic.height(), m_pictureOffsetX, m_pictureOffsetY);
    // The caption's placement and pictureRect() read this rectangle; when there is no image it
    // keeps its last value.
    m_holderRect = QRect(pos.x, pos.y, pic.width(), pic.height());

    QPainter p(&m_surface);
    if (m_model.drawsHighlight(state, m_highlightPicture)) {
        const uint32_t colour = m_model.enabled ? m_highlightColor : kGreyText;
        // The silhouette's colour is combined with the work surface's text colour.
        const QRgb c = oleToColor(colour).rgb() ^ oleToColor(kButtonText).rgb();
        p.drawPixmap(m_holderRect.topLeft(), zz::silhouettePixmap(pic, QColor(c)));
        return;
    }
    // Key colour -1 takes the picture's pixel at (1, 1).
    QColor key = m_transparentColor == 0xFFFFFFFFu ? zz::pixelAt(pic, 1, 1) : oleToColor(m_transparentColor);
    p.drawPixmap(m_holderRect.topLeft(), zz::keyedPixmap(pic, key));
}

void uButton::DrawCaption(int32_t state)
{
    QColor colour = oleToColor(m_foreColor);
    if (m_model.captionHighlighted(state))
        colour = oleToColor(m_highlightColor);

    const QFontMetrics fm(m_font);
    zz::ButtonModel::CaptionInput in;
    in.surfaceWidth = width();
    in.surfaceHeight = height();
    in.captionWidth = fm.horizontalAdvance(m_caption);
    in.captionHeight = fm.height();
    // Whether the picture is present is judged by the up slot, while the image check uses this
    // state's holder.
    in.picturePresent = m_pictures[zz::StateUp].isPresent();
    Picture holder = m_pictures[zz::StateUp];
    if (state >= 0 && state < int32_t(m_pictures.size()) && m_pictures[state].isPresent())
        holder = m_pictures[state];
    in.holderHasImage = holder.hasImage();
    in.holderLeft = m_holderRect.left();
    in.holderWidth = m_holderRect.width();
    in.offsetX = m_captionOffsetX;
    in.offsetY = m_captionOffsetY;
    // The position is computed even for an empty caption, which is drawn nowhere.
    const auto pos = m_model.captionPosition(state, in);

    if (m_caption.isEmpty())
        return;
    QPainter p(&m_surface);
    p.setFont(m_font);
    // The box is 2 pixels wider than the text and at least 1 pixel in each direction.
    const QRect box(pos.x, pos.y, qMax(1, int(in.captionWidth)) + 2, qMax(1, int(in.captionHeight)));
    // TextShowMnemonic underlines the character after an ampersand instead of drawing the
    // ampersand.
    int flags = Qt::TextShowMnemonic | Qt::AlignTop | (m_rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    if (!m_model.enabled) {
        // Embossed, as disabled text is drawn.
        p.setPen(oleToColor(0x80000014));
        p.drawText(box.translated(1, 1), flags, m_caption);
        p.setPen(oleToColor(0x80000010));
        p.drawText(box, flags, m_caption);
        return;
    }
    p.setPen(colour);
    p.drawText(box, flags, m_caption);
}
