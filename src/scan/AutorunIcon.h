#pragma once
// The medium's own icon named by autorun.inf at its root.

#include <QtCore/QString>

namespace zz::scan
{

// Finds the icon named by base/autorun.inf, stores it as an .ico file in the
// icon library's folder, registers it and returns its key ("f_" + file name);
// empty when there is no usable icon. The icon path is resolved on the medium
// only (no ".." or absolute paths), and the stored name is a plain file name.
QString PrepareIcon(const QString &basePath);

} // namespace zz::scan
