#pragma once
// The category and medium picker of the export dialog, behind a small
// interface: the properties subsystem provides the real picker and plugs
// its factory at start-up; until then a plain one over two combo boxes
// serves.

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace zz::exp
{

class ICdPicker
{
public:
    virtual ~ICdPicker() = default;
    virtual QWidget *widget() = 0;
    virtual void setCaption(const QString &caption) = 0;
    virtual void FillControl() = 0;
    virtual void setCategoryId(int32_t id) = 0;
    virtual void setCdId(int32_t id) = 0;
    // The chosen medium, or every medium of the chosen category and the
    // categories below it, in medium chain order.
    virtual std::vector<int32_t> GetCdIds() = 0;
};

using CdPickerFactory = std::function<std::unique_ptr<ICdPicker>(QWidget *parent)>;
// An empty factory restores the plain picker.
void setCdPickerFactory(CdPickerFactory factory);
std::unique_ptr<ICdPicker> makeCdPicker(QWidget *parent);
std::unique_ptr<ICdPicker> makeSimpleCdPicker(QWidget *parent);

} // namespace zz::exp
