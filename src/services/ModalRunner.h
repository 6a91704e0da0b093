#pragma once
// Every modal window of the services is shown through runModal, so tests and
// scripted runs can drive the open window without a display or an event loop.

#include <functional>

class QDialog;

namespace zz {

// Receives the shown dialog and works it (types, clicks) synchronously.
using ModalDriver = std::function<void(QDialog &)>;

// Installs a driver; an empty one restores the real nested event loop.
void setModalDriver(ModalDriver driver);
bool hasModalDriver();

// Shows the dialog modally and returns QDialog::result() once it has closed.
// A driven dialog that the driver leaves open is closed as if by its frame.
int runModal(QDialog &dialog);

// Installs a driver for the lifetime of the object (tests).
class ScopedModalDriver
{
public:
    explicit ScopedModalDriver(ModalDriver driver);
    ~ScopedModalDriver();

private:
    ModalDriver m_previous;
};

} // namespace zz
