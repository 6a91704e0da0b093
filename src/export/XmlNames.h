#pragma once
// The characters of XML names beyond ASCII, as XML 1.0 has them up to its
// fourth edition (Appendix B: letters, digits, combining characters and
// extenders of the Basic Multilingual Plane). The fifth edition allows
// more; the older tables are what QXmlStreamReader applies, and no
// workbook part names anything outside ASCII.

#include <cstdint>

namespace zz::exp
{

// A character from U+0080 that may start a name.
bool isXmlNameStartBeyondAscii(uint32_t c);
// A character from U+0080 that may stand in a name after its first.
bool isXmlNameCharBeyondAscii(uint32_t c);

} // namespace zz::exp
