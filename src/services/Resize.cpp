/*
 * Keeps a container's controls in proportion as it resizes. setContainer wraps each named
 * descendant in a cResizeControl, which records its design place and size in twips and reads from
 * its Tag the share of growth it takes. setContainer then orders the nodes, files each one under
 * its named container or as top-level, and puts the top-level ones into the panes on either side
 * of a splitter. cResize::resize gives each top-level node the growth of its pane. Each node
 * places its widget, then passes its own growth on to its children. Widgets are set in pixels,
 * rounded half to even.
 */
#include "services/Resize.h"

#include "platform/OleTypes.h"
#include "services/ScreenUnits.h"
#include "platform/basError.h"

#include <QtCore/QVariant>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace {

float tppX() { return float(zz::screen::twipsPerPixelX()); }
float tppY() { return float(zz::screen::twipsPerPixelY()); }
int toPxX(float twips) { return int(zz::roundHalfEven(twips / tppX())); }
int toPxY(float twips) { return int(zz::roundHalfEven(twips / tppY())); }

// Unnamed widgets and Qt's internal "qt_" children are not treated as controls.
bool isControl(const QWidget *w)
{
    const QString n = w->objectName();
    return !n.isEmpty() && !n.startsWith(QLatin1String("qt_"));
}

// The class name must match exactly; a subclass does not match, and a null widget gives false.
bool isType(const QWidget *w, const char *name) { return w && qstrcmp(w->metaObject()->className(), name) == 0; }

// The container a control lies in: its nearest named ancestor (or the top container).
QWidget *containerOf(const QWidget *w, const QWidget *top)
{
    // The search starts at the parent and stops at the first named widget or at top, even if top
    // is unnamed. It returns nullptr when the control is not inside top.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (p == top || isControl(p))
            return p;
    return nullptr;
}

QString nameOf(const QWidget *w)
{
    // An Index property gives names like "Name(3)", so array members with one name stay apart.
    const QVariant index = w->property("Index");
    if (index.isValid() && !index.toString().isEmpty())
        return w->objectName() + QLatin1Char('(') + index.toString() + QLatin1Char(')');
    return w->objectName();
}

// The number at the start of a text, as the original's Val read it: blanks
// ignored, digits with one decimal point, an optional exponent.
double val(const QString &text)
{
    // Example: " 12.5e2x" reads as 1250. An "e" with no digits after it is dropped, so "3e+" reads
    // as 3. A leading sign stops the scan, and an empty prefix reads as 0.
    QString t = text;
    t.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    qsizetype i = 0;
    const qsizetype n = t.size();
    while (i < n && t.at(i).isDigit())
        ++i;
    if (i < n && t.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && t.at(i).isDigit())
            ++i;
    }
    if (i < n && (t.at(i) == QLatin1Char('e') || t.at(i) == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (t.at(j) == QLatin1Char('+') || t.at(j) == QLatin1Char('-')))
            ++j;
        if (j < n && t.at(j).isDigit()) {
            while (j < n && t.at(j).isDigit())
                ++j;
            i = j;
        }
    }
    return t.left(i).toDouble();
}

} // namespace

// Takes the first ';'-separated field off the front of text and reads it as a percentage:
// "50;100;0" returns 0.5 and leaves "100;0". The '0' put in front makes an empty field read as 0.
float cResizeControl::getDelta(QString &text)
{
    return basError::trap("cResizeControl.getDelta", zz::LogAndPassOn, {}, [&] {
        QString part;
        const qsizetype semi = text.indexOf(QLatin1Char(';'));
        if (semi < 0) {
            part = text;
            text.clear();
        } else {
            part = text.left(semi);
            text = text.mid(semi + 1);
        }
        return float(val(QLatin1Char('0') + part) / 100.0);
    });
}

void cResizeControl::setControl(QWidget *control, QWidget *container)
{
    m_control = control;
    if (!control)
        return;
    // The design place is taken in twips from the widget's pixel geometry at the moment it is set
    // up.
    m_minLeft = float(control->x()) * tppX();
    m_minWidth = float(control->width()) * tppX();
    m_minTop = float(control->y()) * tppY();
    m_minHeight = float(control->height()) * tppY();
    m_name = nameOf(control);
    if (QWidget *parent = containerOf(control, container))
        m_parentName = nameOf(parent);
    // The Tag holds up to four percentages: left, width, top and height. Missing fields leave the
    // later shares unchanged, and "0;100;0;100" makes width and height follow the container's
    // growth in full.
    QString tag = control->property("Tag").toString();
    if (!tag.isEmpty())
        m_leftShare = getDelta(tag);
    if (!tag.isEmpty())
        m_widthShare = getDelta(tag);
    if (!tag.isEmpty())
        m_topShare = getDelta(tag);
    if (!tag.isEmpty())
        m_heightShare = float(val(QLatin1Char('0') + tag) / 100.0);
    // A splitter gets pane 3: it is placed straight at the rectangle it is given, and assignPane
    // leaves it alone.
    if (isType(control, "uSplitter"))
        m_pane = 3;
}

// x and y are the area's offset, dx and dy its growth over the design size, and width and height
// the area's size, all in twips.
void cResizeControl::resize(float x, float y, float dx, float dy, float width, float height)
{
    QWidget *c = m_control;
    if (!c)
        return;
    if (m_pane == 3) {
        c->setGeometry(toPxX(x), toPxY(y), toPxX(width), toPxY(height));
        return;
    }
    // Without an Align property the control counts as align 0.
    const QVariant alignProp = c->property("Align");
    const int align = alignProp.isValid() ? alignProp.toInt() : 0;
    switch (align) {
    case 0: {
        // Share times growth is added to the design value and never goes below it. With design
        // left 1200, share 0.5 and dx 600, left is 1500; with dx -600 it stays 1200. The offset x
        // is added last.
        const float left = std::max(m_leftShare * dx + m_minLeft, m_minLeft) + x;
        const float w = std::max(m_widthShare * dx + m_minWidth, m_minWidth);
        const float top = std::max(m_topShare * dy + m_minTop, m_minTop) + y;
        const float h = std::max(m_heightShare * dy + m_minHeight, m_minHeight);
        c->setGeometry(toPxX(left), toPxY(top), toPxX(w), toPxY(h));
        break;
    }
    case 1:
        // Align 1 changes only the height and keeps the width and place.
        c->resize(c->width(), toPxY(std::max(m_heightShare * dy + m_minHeight, m_minHeight)));
        break;
    case 2: {
        // When growing, the height takes its share. When shrinking, it becomes the area height
        // less the design top, or 0, with no minimum: height 3000 and top 2400 give 600.
        const float h = dy >= 0 ? m_heightShare * dy + m_minHeight : (height > m_minTop ? height - m_minTop : 0);
        c->resize(c->width(), std::max(0, toPxY(h)));
        break;
    }
    case 3:
        c->resize(toPxX(std::max(m_widthShare * dx + m_minWidth, m_minWidth)), c->height());
        break;
    case 4: {
        const float w = dx >= 0 ? m_widthShare * dx + m_minWidth : (width > m_minLeft ? width - m_minLeft : 0);
        c->resize(std::max(0, toPxX(w)), c->height());
        break;
    }
    default:
        break;
    }
    // Children follow for every align value, unknown ones included. Pane 3 returned earlier and
    // does not reach here.
    resizeChildren();
}

void cResizeControl::resizeChildren()
{
    // Children get the control's growth over its own design size, with no offset, inside an area
    // the size of the control.
    basError::trap("cResizeControl.resizeChildren", zz::LogAndPassOn, {}, [&] {
        if (!m_control)
            return;
        const float w = float(m_control->width()) * tppX();
        const float h = float(m_control->height()) * tppY();
        for (const auto &child : m_children)
            child->resize(0, 0, w - m_minWidth, h - m_minHeight, w, h);
    });
}

void cResize::setContainer(QWidget *container, float width, float height)
{
    m_container = container;
    m_designWidth = width;
    m_designHeight = height;
    m_containerKind = container && !container->isWindow() ? QStringLiteral("Control") : QStringLiteral("Form");
    m_orientation = 0;
    m_splitter = nullptr;
    m_hiddenPane = 0;
    // All state is cleared, so a second call rebuilds everything from scratch.
    m_working.clear();
    m_ordered.clear();
    m_topLevel.clear();
    if (!container)
        return;
    // findChildren is recursive, so nested named controls are collected too.
    for (QWidget *w : container->findChildren<QWidget *>())
        if (isControl(w))
            newControl(w);
    shuffleControls();
    // A node whose parent has no node of its own, such as a skipped Timer or a duplicate name, is
    // filed nowhere and is never resized.
    QMap<QString, std::shared_ptr<cResizeControl>> byName;
    for (const auto &n : m_ordered)
        byName.insert(n->Name(), n);
    for (const auto &n : m_ordered) {
        if (containerOf(n->control(), container) == container)
            m_topLevel.insert(n->Name(), n);
        else if (!n->parentName().isEmpty() && byName.contains(n->parentName()))
            byName.value(n->parentName())->addChild(n);
    }
    // Only top-level nodes are given panes.
    for (const auto &n : std::as_const(m_topLevel))
        assignPane(n);
}

void cResize::newControl(QWidget *control)
{
    basError::trap("cResize.newControl", zz::LogAndPassOn, {}, [&] {
        // Only the first splitter sets the split. A bar exactly SplitterSize wide gives
        // orientation 1, with left and right panes; otherwise orientation 2, with top and bottom
        // panes. Pane 2's design size is the container's size less the split and the bar: width
        // 9000 and split 3000 give 9000 − 3000 − SplitterSize.
        if (isType(control, "uSplitter") && !m_splitter) {
            m_splitter = control;
            if (float(control->width()) * tppX() == SplitterSize) {
                m_orientation = 1;
                m_designSplit = float(control->x()) * tppX();
                m_designPane2 = m_designWidth - m_designSplit - SplitterSize;
            } else {
                m_orientation = 2;
                m_designSplit = float(control->y()) * tppY();
                m_designPane2 = m_designHeight - m_designSplit - SplitterSize;
            }
        }
        // Menus, image lists, timers and toolbars are not resized; the splitter check above runs
        // first.
        if (qobject_cast<QMenu *>(control) || isType(control, "ImageList") || isType(control, "Timer") ||
            isType(control, "SSActiveToolBars"))
            return;
        auto n = std::make_shared<cResizeControl>();
        n->setControl(control, m_container);
        // With duplicate names the first control is kept.
        if (!m_working.contains(n->Name()))
            m_working.insert(n->Name(), n);
    });
}

void cResize::shuffleControls()
{
    basError::trap("cResize.shuffleControls", zz::LogAndPassOn, {}, [&] {
        // Lowest first, right to left within a row. Controls parked above or
        // left of the container (negative places) are ordered like any other.
        m_ordered = m_working.values();
        // The sort goes by rounded top, descending, then by left, descending: (100,0), (100,500),
        // (900,0) become (900,0), (100,500), (100,0).
        std::stable_sort(m_ordered.begin(), m_ordered.end(), [](const auto &a, const auto &b) {
            const auto at = zz::roundHalfEven(a->minimumTop()), bt = zz::roundHalfEven(b->minimumTop());
            if (at != bt)
                return at > bt;
            return zz::roundHalfEven(a->minimumLeft()) > zz::roundHalfEven(b->minimumLeft());
        });
        m_working.clear();
    });
}

void cResize::assignPane(const std::shared_ptr<cResizeControl> &n)
{
    if (n->pane() == 3)
        return;
    const float S = m_designSplit;
    if (m_orientation == 1) {
        // A node wholly before the split goes to pane 1, and one wholly past the split and bar
        // goes to pane 2, with its design place adjusted by the pane's start S + SplitterSize. A
        // node that straddles the bar keeps the pane it had.
        if (n->minimumLeft() + n->minimumWidth() <= S) {
            n->setPane(1);
        } else if (S + SplitterSize <= n->minimumLeft()) {
            n->setPane(2);
            n->adjustMinimumLeft(S + SplitterSize);
        }
    } else if (m_orientation == 2) {
        if (n->minimumTop() + n->minimumHeight() <= S) {
            n->setPane(1);
        } else if (S + SplitterSize <= n->minimumTop()) {
            n->setPane(2);
            n->adjustMinimumTop(S + SplitterSize);
        }
    }
}

float cResize::splitterPosition() const
{
    if (!m_splitter)
        return 0;
    // The splitter's place in its container's inner area, in twips.
    return m_orientation == 1 ? float(m_splitter->x()) * tppX() : float(m_splitter->y()) * tppY();
}

void cResize::resize(float width, float height)
{
    basError::trap("cResize.resize", zz::LogAndPassOn, {}, [&] {
        if (m_topLevel.isEmpty())
            return;
        const float DW = m_designWidth, DH = m_designHeight, S = m_designSplit, P2 = m_designPane2;
        const float G = SplitterSize;
        // While a pane is hidden the split counts as 0. p is what remains for pane 2 after the
        // split and the bar.
        const float s = m_hiddenPane == 0 ? splitterPosition() : 0;
        const float p = (m_orientation == 1 ? width : height) - s - G;
        for (const auto &n : std::as_const(m_topLevel)) {
            // Without a splitter every node is pane 0, as are nodes straddling the bar; pane 0
            // follows the whole container's growth.
            const int pane = m_orientation == 0 ? 0 : n->pane();
            if (pane == 0) {
                n->resize(0, 0, width - DW, height - DH, width, height);
                continue;
            }
            if (m_orientation == 1) {
                // Pane 1 grows with the split by s − S. Pane 2 starts after the bar and grows by p
                // − P2. The splitter fills the bar's strip at s.
                if (m_hiddenPane == 0) {
                    if (pane == 1)
                        n->resize(0, 0, s - S, height - DH, s, height);
                    else if (pane == 2)
                        n->resize(s + G, 0, p - P2, height - DH, p, height);
                    else
                        n->resize(s, 0, 0, 0, G, height);
                } else if (m_hiddenPane == 1) {
                    // The hidden pane is parked at a negative offset at its design size, out of
                    // sight, and the other pane takes the whole area. The splitter gets no
                    // rectangle here because hidePane moved it away.
                    if (pane == 1)
                        n->resize(-(S + G), 0, 0, 0, S, DH);
                    else if (pane == 2)
                        n->resize(0, 0, width - P2, height - DH, width, height);
                } else {
                    if (pane == 1)
                        n->resize(0, 0, width - S, height - DH, width, height);
                    else if (pane == 2)
                        n->resize(-(P2 + G), 0, 0, 0, P2, DH);
                }
            } else {
                if (m_hiddenPane == 0) {
                    if (pane == 1)
                        n->resize(0, 0, width - DW, s - S, width, s);
                    else if (pane == 2)
                        n->resize(0, s + G, width - DW, p - P2, width, p);
                    else
                        n->resize(0, s, 0, 0, width, G);
                } else if (m_hiddenPane == 1) {
                    if (pane == 1)
                        n->resize(0, -(S + G), 0, 0, DW, S);
                    else if (pane == 2)
                        n->resize(0, 0, width - DW, height - P2, width, height);
                } else {
                    if (pane == 1)
                        n->resize(0, 0, width - DW, height - S, width, height);
                    else if (pane == 2)
                        n->resize(0, -(P2 + G), 0, 0, DW, P2);
                }
            }
        }
    });
}

void cResize::hidePane(int32_t pane, float width, float height)
{
    basError::trap("cResize.hidePane", zz::LogAndPassOn, {}, [&] {
        // The call is ignored while a pane is already hidden, without a splitter, or for a pane
        // other than 1 or 2.
        if (m_hiddenPane != 0 || m_orientation == 0 || !m_splitter || (pane != 1 && pane != 2))
            return;
        m_hiddenPane = pane;
        // The saved split is what showPane moves the splitter back to.
        m_savedSplit = splitterPosition();
        if (m_orientation == 1)
            m_splitter->move(toPxX(-SplitterSize), m_splitter->y());
        else
            m_splitter->move(m_splitter->x(), toPxY(-SplitterSize));
        resize(width, height);
    });
}

void cResize::showPane(float width, float height)
{
    basError::trap("cResize.showPane", zz::LogAndPassOn, {}, [&] {
        if (m_hiddenPane == 0 || !m_splitter)
            return;
        m_hiddenPane = 0;
        if (m_orientation == 1)
            m_splitter->move(toPxX(m_savedSplit), m_splitter->y());
        else
            m_splitter->move(m_splitter->x(), toPxY(m_savedSplit));
        resize(width, height);
    });
}

// Added nodes are always top-level and replace any node of the same name. They have no children
// and are not in m_ordered, so node finds them only through m_topLevel.
void cResize::addControl(QWidget *control)
{
    basError::trap("cResize.addControl", zz::LogAndPassOn, {}, [&] {
        if (!control)
            return;
        auto n = std::make_shared<cResizeControl>();
        n->setControl(control, m_container);
        assignPane(n);
        m_topLevel.insert(n->Name(), n);
    });
}

void cResize::removeControl(const QString &name)
{
    // The node is removed from the top level only, so node and orderedNames still report it.
    basError::trap("cResize.removeControl", zz::LogAndPassOn, {}, [&] { m_topLevel.remove(name); });
}

std::shared_ptr<cResizeControl> cResize::node(const QString &name) const
{
    // The ordered list is searched before the top-level map.
    for (const auto &n : m_ordered)
        if (n->Name() == name)
            return n;
    return m_topLevel.value(name);
}

QStringList cResize::orderedNames() const
{
    QStringList names;
    for (const auto &n : m_ordered)
        names << n->Name();
    return names;
}
