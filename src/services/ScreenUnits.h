#pragma once
// Twips per pixel of the screen, each direction rounded to a whole number
// (halves to even), as the forms measured them: 15 on a 96-dpi screen.

#include <cstdint>

namespace zz::screen {

int32_t twipsPerPixelX();
int32_t twipsPerPixelY();

} // namespace zz::screen
