/*
 * Shows the picture of the icon whose key is held in m_key and keeps that key in step with the
 * library. The arrow buttons move the key one place through the library, and a click on the icon
 * asks frmIconSelect for a new one. Each of these goes through show to redraw the picture and
 * raises IconChanged. The click handlers run inside basError::trap. setEnableChange switches the
 * arrows and the picker on or off.
 */
#include "properties/uIconSelect.h"

#include "platform/OleTypes.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "properties/basIcons.h"
#include "properties/frmIconSelect.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QToolButton>

namespace zz::props {

uIconSelect::uIconSelect(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(zz::twipsToPixels(45));
    m_imgPrev = new QToolButton(this);
    m_imgPrev->setArrowType(Qt::LeftArrow);
    m_imgPrev->setAutoRaise(true);
    m_fldIcon = new QToolButton(this);
    m_fldIcon->setAutoRaise(true);
    m_fldIcon->setIconSize(QSize(32, 32));
    m_fldIcon->setToolTip(QStringLiteral("Click to choose an icon"));
    m_imgNext = new QToolButton(this);
    m_imgNext->setArrowType(Qt::RightArrow);
    m_imgNext->setAutoRaise(true);
    for (QToolButton *b : {m_imgPrev, m_imgNext})
        b->setFixedSize(zz::twipsToPixels(480), zz::twipsToPixels(480));
    m_fldIcon->setFixedSize(36, 36);
    row->addWidget(m_imgPrev);
    row->addWidget(m_fldIcon);
    row->addWidget(m_imgNext);
    row->addStretch();
    connect(m_imgPrev, &QToolButton::clicked, this, &uIconSelect::imgPrev_Click);
    connect(m_imgNext, &QToolButton::clicked, this, &uIconSelect::imgNext_Click);
    connect(m_fldIcon, &QToolButton::clicked, this, &uIconSelect::fldIcon_Click);
}

void uIconSelect::show(const QString &key)
{
    m_fldIcon->setIcon(iconLibrary().icon(key));
    // While changes are allowed the tooltip invites a click; otherwise it shows the key itself.
    m_fldIcon->setToolTip(m_enableChange ? QStringLiteral("Click to choose an icon") : key);
}

void uIconSelect::setIconKey(const QString &key)
{
    m_key = key;
    if (!iconLibrary().IconKeyExists(key))
        throw zz::ZError(35601, QStringLiteral("Element not found"), QStringLiteral("uIconSelect.IconKey(LET)"));
    show(key);
    emit IconChanged();
}

void uIconSelect::setEnableChange(bool enable)
{
    m_enableChange = enable;
    m_imgPrev->setVisible(enable);
    m_imgNext->setVisible(enable);
    // The icon button stays enabled even when changes are off, so its tooltip naming the key still
    // appears; fldIcon_Click then does nothing.
    m_fldIcon->setEnabled(true);
    show(m_key);
}

void uIconSelect::step(int delta)
{
    IconLibrary &lib = iconLibrary();
    const int n = lib.count();
    if (n == 0)
        return;
    int p = lib.indexOf(m_key) + delta;
    // Library positions run from 1 to n: with n = 5, stepping +1 from 5 gives 6 and wraps to 1,
    // while stepping -1 from 1 gives 0 and wraps to 5.
    if (p > n)
        p = 1;
    if (p < 1)
        p = n;
    m_key = lib.key(p);
    show(m_key);
    emit IconChanged();
}

void uIconSelect::imgPrev_Click()
{
    basError::trap("uIconSelect.imgPrev_Click", zz::LogOnly, QString(), [&] { step(-1); });
}

void uIconSelect::imgNext_Click()
{
    basError::trap("uIconSelect.imgNext_Click", zz::LogOnly, QString(), [&] { step(+1); });
}

void uIconSelect::fldIcon_Click()
{
    if (!m_enableChange)
        return;
    basError::trap("uIconSelect.fldIcon_Click", zz::LogOnly, QString(), [&] {
        const QString key = frmIconSelect::SelectIcon(m_key, QString(), window());
        // An empty answer, or the icon already shown, changes nothing and raises no IconChanged.
        if (!key.isEmpty() && key != m_key)
            setIconKey(key);
    });
}

} // namespace zz::props
