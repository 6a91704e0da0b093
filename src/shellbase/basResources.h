#pragma once
// The program's string table: ids 10001 to 10054, the captions of the error
// handler. "||" in a stored text stands for a line break.

#include <QtCore/QString>

#include <cstdint>

namespace basResources {

// The stored text of an id as it stands ("||" kept); an unknown id raises
// error 326.
QString LoadResString(int32_t id);
// The text with every "||" replaced by CR LF.
QString LoadResStringMod(int32_t id);

} // namespace basResources
