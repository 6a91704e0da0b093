#pragma once
// The scrambled form of the catalogue password in the header: random filler
// around the substituted characters, so the same password never stores the
// same way twice and the empty password stores as a non-empty text.

#include <QtCore/QString>

#include <cstdint>

namespace basCommon {

// Throws ZError (InvalidPassword) for characters outside codes 32..127.
QString CipherPassword(const QString &password);
// Throws ZError (CatalogCorrupt) when the stored form, read from `file`,
// does not decode: that file's damage.
QString DecipherPassword(const QString &stored, const QString &file);
// A random whole number from low to high inclusive.
int16_t getRandomNumber(int16_t low, int16_t high);

} // namespace basCommon

namespace zz::store::cipher {
// The scheme's constants; every catalogue shares them.
constexpr int kCountBase = 65;   // count character = 65 + 3k
constexpr int kCountStep = 3;
constexpr int kLeadMin = 2, kLeadMax = 6;
constexpr int kLengthBase = 48;  // length character = 48 + n
constexpr int kFixedFiller = 2;
constexpr int kTrailMin = 1, kTrailMax = 5;
constexpr int kFillerLow = 48, kFillerHigh = 122;
constexpr int kMaxPasswordLength = 200; // keeps the length character in one byte
// Self-inverse substitution mapping 32..127 onto itself.
constexpr int substitute(int code) { return 159 - code; }
} // namespace zz::store::cipher
