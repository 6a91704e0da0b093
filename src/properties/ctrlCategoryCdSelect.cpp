/*
 * Lets a dialog choose either a category or a medium, using two combo boxes filled by FillControl
 * from readPickerLists with icons from the icon library. Each item carries its id under kTagRole
 * and its key under kKeyRole. m_categoryId and m_cdId are kept exclusive: setting or picking one
 * blanks the other list and zeroes its id, and a pick also emits catSelected or cdSelected.
 * GetCdIds turns whichever id is set into the media ids to work on.
 */
#include "properties/ctrlCategoryCdSelect.h"

#include "platform/basError.h"
#include "properties/CategoryLists.h"
#include "properties/basIcons.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace zz::props {

namespace {
// Item-data roles for the row's id (tag) and its key.
constexpr int kTagRole = Qt::UserRole;
constexpr int kKeyRole = Qt::UserRole + 1;
} // namespace

ctrlCategoryCdSelect::ctrlCategoryCdSelect(QWidget *parent) : QWidget(parent)
{
    m_frame = new QGroupBox(QStringLiteral("What To Export ?"), this);
    QFont bold(QStringLiteral("Arial"));
    bold.setBold(true);
    m_frame->setFont(bold);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    auto *grid = new QVBoxLayout(m_frame);
    const char *texts[] = {"Select Category", "or", "Select CD"};
    for (int i = 0; i < 3; ++i) {
        m_label[i] = new QLabel(QString::fromLatin1(texts[i]), m_frame);
        m_label[i]->setFont(QFont(QStringLiteral("Arial")));
    }
    m_cboSelectCategory = new QComboBox(m_frame);
    m_cboSelectCD = new QComboBox(m_frame);
    for (QComboBox *box : {m_cboSelectCategory, m_cboSelectCD}) {
        box->setFont(QFont(QStringLiteral("Arial")));
        box->setIconSize(QSize(16, 16));
        // Wide enough for 12 characters plus the 16-pixel icon, whatever the list holds.
        box->setMinimumContentsLength(12);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    grid->addWidget(m_label[0]);
    grid->addWidget(m_cboSelectCategory);
    grid->addWidget(m_label[1]);
    grid->addWidget(m_label[2]);
    grid->addWidget(m_cboSelectCD);
    grid->addStretch();
    // activated fires only for a user's choice, so setCategoryId and setCdId never emit the
    // signals.
    connect(m_cboSelectCategory, qOverload<int>(&QComboBox::activated), this,
            &ctrlCategoryCdSelect::cboSelectCategory_Click);
    connect(m_cboSelectCD, qOverload<int>(&QComboBox::activated), this, &ctrlCategoryCdSelect::cboSelectCD_Click);
}

void ctrlCategoryCdSelect::setCaption(const QString &caption)
{
    m_caption = caption;
    m_frame->setTitle(caption);
}

void ctrlCategoryCdSelect::ResetFonts()
{
    // Only the family changes; each widget keeps its size and weight.
    for (QWidget *w : std::initializer_list<QWidget *>{m_cboSelectCategory, m_cboSelectCD, m_label[0], m_label[1],
                                                       m_label[2], m_frame}) {
        QFont f = w->font();
        f.setFamily(zz::UiFontName);
        w->setFont(f);
    }
}

void ctrlCategoryCdSelect::FillControl()
{
    // LogAndPassOn logs a failure and still passes it on to the caller.
    basError::trap("ctrlCategoryCdSelect.FillControl", zz::LogAndPassOn, QString(), [&] {
        ResetFonts();
        // Blocks the boxes' signals while they are cleared and refilled, so listeners see none of
        // the intermediate index changes.
        const QSignalBlocker b1(m_cboSelectCategory), b2(m_cboSelectCD);
        m_cboSelectCategory->clear();
        m_cboSelectCD->clear();
        const PickerLists lists = readPickerLists();
        IconLibrary &icons = iconLibrary();
        for (const PickerItem &item : lists.categories) {
            // Indentation shows the level; the item's data keeps the name.
            m_cboSelectCategory->addItem(icons.icon(item.iconKey), QString(item.indent, QLatin1Char(' ')) + item.text);
            const int row = m_cboSelectCategory->count() - 1;
            m_cboSelectCategory->setItemData(row, item.tag, kTagRole);
            m_cboSelectCategory->setItemData(row, item.key, kKeyRole);
        }
        for (const PickerItem &item : lists.media) {
            m_cboSelectCD->addItem(icons.icon(item.iconKey), item.text);
            const int row = m_cboSelectCD->count() - 1;
            m_cboSelectCD->setItemData(row, item.tag, kTagRole);
            m_cboSelectCD->setItemData(row, item.key, kKeyRole);
        }
        // The first category row is shown and no medium; m_categoryId and m_cdId themselves are
        // not changed.
        m_cboSelectCategory->setCurrentIndex(0);
        m_cboSelectCD->setCurrentIndex(-1);
    });
}

int ctrlCategoryCdSelect::findTag(QComboBox *box, int32_t tag)
{
    // Linear search over the rows. The -1 for a missing tag makes setCurrentIndex show no
    // selection.
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i, kTagRole).toInt() == tag)
            return i;
    return -1;
}

void ctrlCategoryCdSelect::setCategoryId(int32_t id)
{
    m_categoryId = id;
    // An id below 1 is only stored; neither list changes.
    if (id < 1)
        return;
    m_cboSelectCD->setCurrentIndex(-1);
    m_cdId = 0;
    const int row = findTag(m_cboSelectCategory, id);
    m_cboSelectCategory->setCurrentIndex(row);
}

void ctrlCategoryCdSelect::setCdId(int32_t id)
{
    m_cdId = id;
    if (id < 1)
        return;
    m_cboSelectCategory->setCurrentIndex(-1);
    m_categoryId = 0;
    m_cboSelectCD->setCurrentIndex(findTag(m_cboSelectCD, id));
}

void ctrlCategoryCdSelect::cboSelectCategory_Click(int index)
{
    m_cboSelectCD->setCurrentIndex(-1);
    m_cdId = 0;
    // The row's stored id, not its position or indented text.
    m_categoryId = m_cboSelectCategory->itemData(index, kTagRole).toInt();
    emit catSelected(m_categoryId);
}

void ctrlCategoryCdSelect::cboSelectCD_Click(int index)
{
    m_cboSelectCategory->setCurrentIndex(-1);
    m_cdId = m_cboSelectCD->itemData(index, kTagRole).toInt();
    m_categoryId = 0;
    emit cdSelected(m_cdId);
}

std::vector<int32_t> ctrlCategoryCdSelect::GetCdIds() const
{
    // A chosen medium takes precedence over the category.
    if (m_cdId >= 1)
        return {m_cdId};
    std::vector<int32_t> ids;
    try {
        for (const CategoryCdItem &item : basClasses::GetCdsInCat(m_categoryId).Items)
            ids.push_back(item.Id);
    } catch (const ZError &e) {
        // Refused by the store, a disk or another program (the catalogue
        // written over under the command): the command that asked tells it
        // and the window shows the file as it is now.
        if (isRefusal(e))
            throw;
    } catch (...) {
        // An empty answer: the host finds nothing to do.
    }
    // Returned empty when the store's failure was not a refusal.
    return ids;
}

} // namespace zz::props
