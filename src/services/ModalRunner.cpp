#include "services/ModalRunner.h"

#include "store/ViewPause.h"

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
    // A view open in this process lets go of its lock while the dialog
    // waits for the user, so that another window's change never waits on
    // an unanswered box; it is taken back (and the file read afresh when it
    // changed) once the dialog has closed.
    zz::store::ViewPause pause;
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
