#include "properties/uComboCategory.h"

#include "platform/OleTypes.h"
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
    connect(m_txtFolder, &QLineEdit::textChanged, this, &uComboCategory::Changed);
    connect(m_cmdBrowse, &QToolButton::clicked, this, &uComboCategory::cmdBrowse_Click);
}

QString uComboCategory::Caption() const { return m_txtFolder->text(); }

void uComboCategory::setCaption(const QString &text) { m_txtFolder->setText(text); }

void uComboCategory::setCategoryId(int32_t id)
{
    m_categoryId = id;
    const QString name = basClasses::GetCatName(id);
    if (m_txtFolder->text() == name)
        emit Changed(); // the text box is set all the same
    m_txtFolder->setText(name);
}

void uComboCategory::cmdBrowse_Click()
{
    basError::trap("uComboCategory.cmdBrowse_Click", zz::LogOnly, QString(), [&] {
        const int32_t chosen = frmCategorySelect::SelectCategory(m_categoryId, window());
        if (chosen >= 0)
            setCategoryId(chosen);
    });
}

} // namespace zz::props
