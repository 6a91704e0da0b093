#pragma once
// The category and medium picker of the report options, behind a small
// interface: the program plugs in its category picker at start-up; until
// then a plain list of the catalogue's media stands in.

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace zz::report {

class IReportPicker
{
public:
    virtual ~IReportPicker() = default;
    virtual QWidget *widget() = 0;
    virtual void setCaption(const QString &caption) = 0;
    virtual void FillControl() = 0;
    virtual int32_t CategoryId() const = 0;
    virtual void setCategoryId(int32_t id) = 0;
    virtual int32_t CdId() const = 0;
    virtual void setCdId(int32_t id) = 0;
    // The chosen media, in catalogue order.
    virtual std::vector<int32_t> GetCdIds() = 0;

    std::function<void(int32_t categoryId)> catSelected;
    std::function<void(int32_t cdId)> cdSelected;
};

using ReportPickerFactory = std::function<std::unique_ptr<IReportPicker>(QWidget *parent)>;
void setReportPickerFactory(ReportPickerFactory factory);
std::unique_ptr<IReportPicker> makeReportPicker(QWidget *parent);

} // namespace zz::report
