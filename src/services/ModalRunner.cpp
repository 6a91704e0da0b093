#include "services/ModalRunner.h"

#include <QtWidgets/QDialog>

namespace zz {

namespace {
ModalDriver &driverSlot()
{
    static ModalDriver driver;
    return driver;
}
} // namespace

void setModalDriver(ModalDriver driver)
{
    driverSlot() = std::move(driver);
}

bool hasModalDriver()
{
    return static_cast<bool>(driverSlot());
}

int runModal(QDialog &dialog)
{
    ModalDriver driver = driverSlot();
    if (!driver)
        return dialog.exec();
    dialog.setResult(0);
    dialog.show();
    driver(dialog);
    if (dialog.isVisible())
        dialog.close();
    return dialog.result();
}

ScopedModalDriver::ScopedModalDriver(ModalDriver driver) : m_previous(driverSlot())
{
    driverSlot() = std::move(driver);
}

ScopedModalDriver::~ScopedModalDriver()
{
    driverSlot() = std::move(m_previous);
}

} // namespace zz
