/*
 * Shows one category as a text field beside a browse button that opens frmCategorySelect as a
 * picker. setCategoryId stores the id and puts the name from basClasses in the field. A pick from
 * the browse button is applied through the same method. Changed follows every change of the text
 * and is also raised when the name is set again unchanged. The font, colour and alignment
 * accessors only pass the text field's look through.
 */
#include "properties/uComboCategory.h"

#include "platform/OleTypes.h"
#include "platform/gui/OleColors.h"
#include "platform/basError.h"
#include "properties/basIcons.h"
#include "properties/frmCategorySelect.h"
#include "store/basClasses.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

namespace zz::props {

uComboCategory::uComboCategory(QWidget *parent) : QWidget(parent)
{
    m_txtFolder = new QLineEdit(this);
    m_txtFolder->setFont(QFont(QStringLiteral("Arial"), 8));
    m_cmdBrowse = new QToolButton(this);
    m_cmdBrowse->setIcon(iconLibrary().icon(QStringLiteral("i_0006")));
    m_cmdBrowse->setToolTip(QStringLiteral("Choose a category"));
    m_cmdBrowse->setFixedSize(zz::twipsToPixels(375), zz::twipsToPixels(375));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 0, 0);
    row->setSpacing(2);
    row->addWidget(m_txtFolder, 1);
    row->addWidget(m_cmdBrowse);
    // Every edit of the text reaches Changed through this connection, whether it is typed or set
    // through setCaption or setCategoryId.
    connect(m_txtFolder, &QLineEdit::textChanged, this, &uComboCategory::Changed);
    connect(m_cmdBrowse, &QToolButton::clicked, this, &uComboCategory::cmdBrowse_Click);
}

QString uComboCategory::Caption() const { return m_txtFolder->text(); }

// Only the text changes and CategoryId keeps its old value, so the caption shown and the id can
// differ afterwards.
void uComboCategory::setCaption(const QString &text) { m_txtFolder->setText(text); }

void uComboCategory::setCategoryId(int32_t id)
{
    m_categoryId = id;
    const QString name = basClasses::GetCatName(id);
    // QLineEdit emits textChanged only when the text really differs, so an unchanged name would
    // raise no Changed without this; either way each call raises it exactly once.
    if (m_txtFolder->text() == name)
        emit Changed(); // the text box is set all the same
    m_txtFolder->setText(name);
}

void uComboCategory::cmdBrowse_Click()
{
    basError::trap("uComboCategory.cmdBrowse_Click", zz::LogOnly, QString(), [&] {
        const int32_t chosen = frmCategorySelect::SelectCategory(m_categoryId, window());
        // A negative result from the picker leaves both the id and the text as they were.
        if (chosen >= 0)
            setCategoryId(chosen);
    });
}

} // namespace zz::props

namespace zz::props {

void uComboCategory::changeFont(const std::function<void(QFont &)> &change)
{
    // font() hands back a copy, so the change shows only once the copy is set back on the field.
    QFont f = m_txtFolder->font();
    change(f);
    m_txtFolder->setFont(f);
}

QFont uComboCategory::Font() const { return m_txtFolder->font(); }
void uComboCategory::setFont(const QFont &font) { m_txtFolder->setFont(font); }
QString uComboCategory::FontName() const { return m_txtFolder->font().family(); }
void uComboCategory::setFontName(const QString &name)
{
    changeFont([&](QFont &f) { f.setFamily(name); });
}
double uComboCategory::FontSize() const { return m_txtFolder->font().pointSizeF(); }
void uComboCategory::setFontSize(double points)
{
    changeFont([&](QFont &f) { f.setPointSizeF(points); });
}
bool uComboCategory::FontBold() const { return m_txtFolder->font().bold(); }
void uComboCategory::setFontBold(bool on)
{
    changeFont([&](QFont &f) { f.setBold(on); });
}
bool uComboCategory::FontItalic() const { return m_txtFolder->font().italic(); }
void uComboCategory::setFontItalic(bool on)
{
    changeFont([&](QFont &f) { f.setItalic(on); });
}
bool uComboCategory::FontUnderline() const { return m_txtFolder->font().underline(); }
void uComboCategory::setFontUnderline(bool on)
{
    changeFont([&](QFont &f) { f.setUnderline(on); });
}
bool uComboCategory::FontStrikethru() const { return m_txtFolder->font().strikeOut(); }
void uComboCategory::setFontStrikethru(bool on)
{
    changeFont([&](QFont &f) { f.setStrikeOut(on); });
}

void uComboCategory::setColour(QPalette::ColorRole role, uint32_t colour)
{
    // A system colour (high bit set) keeps the platform's own.
    if (colour & 0x80000000u)
        return;
    QPalette p = m_txtFolder->palette();
    p.setColor(role, zz::oleToColor(colour));
    m_txtFolder->setPalette(p);
}
uint32_t uComboCategory::ForeColor() const { return m_foreColor; }
void uComboCategory::setForeColor(uint32_t colour)
{
    // The value is stored even when setColour ignores it, so ForeColor returns the system colour
    // code the caller gave.
    m_foreColor = colour;
    setColour(QPalette::Text, colour);
}
uint32_t uComboCategory::backColor() const { return m_backColor; }
void uComboCategory::setBackColor(uint32_t colour)
{
    m_backColor = colour;
    setColour(QPalette::Base, colour);
}
int uComboCategory::Alignment() const
{
    const Qt::Alignment a = m_txtFolder->alignment();
    // Right is checked before centre; any other horizontal alignment, justified for example, reads
    // as 0.
    return (a & Qt::AlignRight) ? 1 : (a & Qt::AlignHCenter) ? 2 : 0;
}
void uComboCategory::setAlignment(int alignment)
{
    // Any value other than 1 or 2 aligns left, so 5 gives Qt::AlignLeft.
    m_txtFolder->setAlignment(alignment == 1 ? Qt::AlignRight : alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
}

} // namespace zz::props
