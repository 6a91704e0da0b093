#pragma once

#include <QtCore/QString>

namespace zz::test {

// Media "Disc 0", "Disc 1", … of many files each, every 97th of them a
// "photo": a search reads many pages of it.
void makeSearchCatalogue(const QString &path, int media, int files);

} // namespace zz::test
