/*
 * Supplies the report's medium picker through a replaceable factory. makeReportPicker uses the
 * factory given to setReportPickerFactory when there is one; otherwise it builds MediaListPicker.
 * MediaListPicker is a group box holding a combo box whose item data are medium ids, with 0 for
 * "All Media". FillControl fills the list from the catalogue, and a choice is reported through
 * cdSelected or catSelected.
 */
#include "export/report/ReportPicker.h"

#include "store/classCd.h"
#include "store/classData.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QVBoxLayout>

namespace zz::report {

namespace {

ReportPickerFactory &factory()
{
    // A function-local static is built on first use, so the setter and makeReportPicker share the
    // one factory.
    static ReportPickerFactory f;
    return f;
}

// "All Media" and then every medium by name.
class MediaListPicker : public IReportPicker
{
public:
    explicit MediaListPicker(QWidget *parent)
    {
        m_box = new QGroupBox(parent);
        m_box->setObjectName(QStringLiteral("ctrlCategoryCdSelect1"));
        m_list = new QComboBox(m_box);
        m_list->setObjectName(QStringLiteral("cboMedia"));
        auto *layout = new QVBoxLayout(m_box);
        layout->addWidget(m_list);
        layout->addStretch(1);
        // This runs only on a user's choice. A positive id goes to cdSelected; the "All Media"
        // entry (0) goes to catSelected(0). A callback left unset is simply skipped.
        QObject::connect(m_list, &QComboBox::activated, m_box, [this](int) {
            const int32_t cd = CdId();
            if (cd > 0) {
                if (cdSelected)
                    cdSelected(cd);
            } else if (catSelected) {
                catSelected(0);
            }
        });
    }
    QWidget *widget() override { return m_box; }
    void setCaption(const QString &caption) override { m_box->setTitle(caption); }
    void FillControl() override
    {
        m_list->clear();
        m_list->addItem(QStringLiteral("All Media"), 0);
        classData data;
        // The catalogue is walked from GetCdFirst with GetCdNext until GetCdEof. Each medium's
        // name is listed with its id as data, after the "All Media" entry at index 0.
        for (classCd *cd = &data.GetCdFirst(); !data.GetCdEof(); cd = &data.GetCdNext())
            m_list->addItem(cd->GetCdName(), cd->GetCdId());
    }
    // This picker has no categories: it always reports 0 and ignores a category that is set.
    int32_t CategoryId() const override { return 0; }
    void setCategoryId(int32_t) override {}
    // With no current item, the data is empty and toInt gives 0, which reads as all media.
    int32_t CdId() const override { return m_list->currentData().toInt(); }
    void setCdId(int32_t id) override
    {
        // An id that is not in the list leaves the current choice unchanged.
        const int i = m_list->findData(id);
        if (i >= 0)
            m_list->setCurrentIndex(i);
    }
    std::vector<int32_t> GetCdIds() override
    {
        std::vector<int32_t> ids;
        // A chosen medium gives just its own id. Otherwise every id from index 1 on is returned in
        // list order, skipping "All Media". An empty catalogue gives an empty vector.
        if (CdId() > 0) {
            ids.push_back(CdId());
            return ids;
        }
        for (int i = 1; i < m_list->count(); ++i)
            ids.push_back(m_list->itemData(i).toInt());
        return ids;
    }

private:
    QGroupBox *m_box;
    QComboBox *m_list;
};

} // namespace

void setReportPickerFactory(ReportPickerFactory f) { factory() = std::move(f); }

std::unique_ptr<IReportPicker> makeReportPicker(QWidget *parent)
{
    // An empty std::function tests false, so the built-in picker is used until a factory is set.
    if (factory())
        return factory()(parent);
    return std::make_unique<MediaListPicker>(parent);
}

} // namespace zz::report
