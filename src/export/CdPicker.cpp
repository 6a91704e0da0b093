/*
 * Builds the export dialog's picker of category and medium. A factory set through
 * setCdPickerFactory makes the picker when it is set; otherwise the picker is a group box holding
 * two combo boxes. The category box lists the catalogue first, with data 0, then each category by
 * its id. Changing the category refills the medium box with "(all)", data 0, followed by that
 * category's media. FillControl has to run before setCategoryId or setCdId, since both look up
 * items already in the boxes.
 */
#include "export/CdPicker.h"

#include "store/basClasses.h"
#include "store/classData.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>

namespace zz::exp
{

namespace
{

    // Empty until setCdPickerFactory stores one; makeCdPicker tests it on every call.
    CdPickerFactory g_factory;

    // Category (the whole catalogue first) and, within it, one medium or all.
    class SimpleCdPicker : public ICdPicker
    {
    public:
        explicit SimpleCdPicker(QWidget *parent)
            : m_box(new QGroupBox(parent))
        {
            auto *form = new QFormLayout(m_box);
            m_cats = new QComboBox(m_box);
            m_cats->setObjectName(QStringLiteral("cboCategory"));
            m_cds = new QComboBox(m_box);
            m_cds->setObjectName(QStringLiteral("cboCd"));
            form->addRow(QStringLiteral("Category"), m_cats);
            form->addRow(QStringLiteral("CD"), m_cds);
            // m_box is the context object, so the connection ends with the box. Any category
            // change, whether made by the user or by setCategoryId, rebuilds the medium list.
            QObject::connect(m_cats, &QComboBox::currentIndexChanged, m_box, [this] { fillCds(); });
        }
        QWidget *widget() override { return m_box; }
        void setCaption(const QString &caption) override { m_box->setTitle(caption); }
        void FillControl() override
        {
            // Clearing and adding items would fire currentIndexChanged once or more. Blocking it
            // means the media are filled once, at the end, for the final selection.
            m_cats->blockSignals(true);
            m_cats->clear();
            classData data;
            m_cats->addItem(data.GetDataName(), 0);
            for (classCat *c = &data.GetCatFirst(); !data.GetCatEof(); c = &data.GetCatNext())
                m_cats->addItem(c->GetCatName(), c->GetCatId());
            m_cats->blockSignals(false);
            fillCds();
        }
        void setCategoryId(int32_t id) override
        {
            const int i = m_cats->findData(id);
            // An id with no item falls back to index 0, the whole catalogue.
            m_cats->setCurrentIndex(i < 0 ? 0 : i);
        }
        void setCdId(int32_t id) override
        {
            // An id of zero or below leaves the medium box as it is, "(all)" included.
            if (id <= 0)
                return;
            // Selecting index 0 emits currentIndexChanged, which refills the medium box before the
            // second lookup. If index 0 is already selected, nothing is emitted and the box stays
            // as it is.
            if (m_cds->findData(id) < 0) {
                // A medium outside the shown category: show the whole catalogue.
                m_cats->setCurrentIndex(0);
            }
            const int i = m_cds->findData(id);
            if (i >= 0)
                m_cds->setCurrentIndex(i);
        }
        std::vector<int32_t> GetCdIds() override
        {
            // The "(all)" item carries 0, so a result of 0 or below means every medium of the
            // category.
            const int32_t cd = m_cds->currentData().toInt();
            if (cd > 0)
                return { cd };
            std::vector<int32_t> ids;
            for (const CategoryCdItem &item : basClasses::GetCdsInCat(m_cats->currentData().toInt()).Items)
                ids.push_back(item.Id);
            return ids;
        }

    private:
        void fillCds()
        {
            m_cds->clear();
            // "(all)" always comes first with id 0; GetCdIds reads that id as the whole category.
            m_cds->addItem(QStringLiteral("(all)"), 0);
            for (const CategoryCdItem &item : basClasses::GetCdsInCat(m_cats->currentData().toInt()).Items)
                m_cds->addItem(item.Name, item.Id);
        }

        QGroupBox *m_box;
        QComboBox *m_cats;
        QComboBox *m_cds;
    };

} // namespace

void setCdPickerFactory(CdPickerFactory factory)
{
    g_factory = std::move(factory);
}

std::unique_ptr<ICdPicker> makeSimpleCdPicker(QWidget *parent)
{
    return std::make_unique<SimpleCdPicker>(parent);
}

std::unique_ptr<ICdPicker> makeCdPicker(QWidget *parent)
{
    // An empty std::function tests false, so the plain picker is used.
    return g_factory ? g_factory(parent) : makeSimpleCdPicker(parent);
}

} // namespace zz::exp
