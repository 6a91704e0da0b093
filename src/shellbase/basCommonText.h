#pragma once
// Values turned into the texts the windows show (sizes, attribute words,
// one-line notes, file names) and the file-name filter test of the scan.

#include <QtCore/QString>

#include <cstdint>

namespace basCommon {

// |size| as "#,##0" with the locale's grouping, right-aligned in 16.
QString formatSize(double size);
// Blanks in front up to width. A longer text is kept whole: a size must
// never lose its leading digits.
QString Padl(const QString &text, int16_t width);
// " directory-hidden-readonly-system-archive " for the bits 16, 2, 1, 4, 32.
QString FormatAttr(int32_t attr);
// CR becomes "_", LF goes: a note on one line.
QString RemoveCrLf(const QString &text);
// 1: the list holds "*.*;"; 0: it holds "*." + extension + ";" (any case);
// 2: neither. Lists end every entry with ";".
int16_t IsFileMatched(const QString &fileName, const QString &patternList);
// The text after the last separator.
QString NoPath(const QString &path);

} // namespace basCommon
