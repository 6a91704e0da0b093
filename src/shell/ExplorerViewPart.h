#pragma once
// The explorer view (frmBrowse2) as the main window sees it.

#include "shell/ShellInterfaces.h"

#include <memory>

class QWidget;

namespace zz {
std::unique_ptr<shell::IExplorerView> makeExplorerView(QWidget *mainWindow);
}
