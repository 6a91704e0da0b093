/*
 * Turns a password into its stored scrambled text and back, both walking one layout: a count
 * character giving k, k leading fillers, a length character giving n, two fixed fillers, each
 * substituted character followed by one filler, then trailing fillers. CipherPassword trims and
 * validates before writing that layout with random k and trailing count; DecipherPassword reads k,
 * then n, then every second character from the first one, and throws on any index or code out of
 * range. All randomness comes from getRandomNumber's shared generator.
 */
#include "store/PasswordCipher.h"

#include "platform/Password.h"
#include "store/StoreErrors.h"

#include <QtCore/QRandomGenerator>

namespace basCommon {

using namespace zz::store::cipher;

int16_t getRandomNumber(int16_t low, int16_t high)
{
    // One well-seeded generator: reseeding from the clock before every draw
    // repeats the same number within one clock tick.
    if (high < low)
        std::swap(low, high);
    // The generator's upper bound is exclusive, hence the + 1 to make `high` reachable.
    return int16_t(QRandomGenerator::global()->bounded(int(low), int(high) + 1));
}

namespace {
QChar filler() { return QChar(char16_t(getRandomNumber(kFillerLow, kFillerHigh))); }
} // namespace

QString CipherPassword(const QString &password)
{
    // Only spaces are removed at both ends.
    qsizetype b = 0, e = password.size();
    while (b < e && password[b] == u' ')
        ++b;
    while (e > b && password[e - 1] == u' ')
        --e;
    const QString p = password.mid(b, e - b);
    if (!zz::isValidPassword(p) || p.size() > kMaxPasswordLength)
        zz::store::throwRefused(zz::store::Refused::BadPassword, zz::store::err::InvalidPassword,
                                {QString::number(kMaxPasswordLength)}, QStringLiteral("classData.Cipher"));
    QString out;
    const int k = getRandomNumber(kLeadMin, kLeadMax);
    // For example k = 2 gives code 65 + 6 = 71.
    out += QChar(char16_t(kCountBase + kCountStep * k));
    for (int i = 0; i < k; ++i)
        out += filler();
    out += QChar(char16_t(kLengthBase + p.size()));
    for (int i = 0; i < kFixedFiller; ++i)
        out += filler();
    for (QChar c : p) {
        out += QChar(char16_t(substitute(c.unicode())));
        out += filler();
    }
    const int m = getRandomNumber(kTrailMin, kTrailMax);
    for (int i = 0; i < m; ++i)
        out += filler();
    return out;
}

QString DecipherPassword(const QString &stored, const QString &file)
{
    auto bad = [&file] {
        zz::store::throwCorrupt(QStringLiteral("the catalog password field does not decode"), -1, file);
    };
    if (stored.isEmpty())
        bad();
    // Rounding recovers k from the count code: 71 gives (71 - 65) / 3 = 2.
    const double kd = double(stored[0].unicode() - kCountBase) / kCountStep;
    const qsizetype k = qsizetype(std::nearbyint(kd));
    if (k < 0 || 1 + k >= stored.size())
        bad();
    const qsizetype n = qsizetype(stored[1 + k].unicode()) - kLengthBase;
    // Skips the count character, k fillers, the length character and the fixed fillers: with k =
    // 2, first = 6.
    const qsizetype first = 1 + k + 1 + kFixedFiller;
    // The last character sits at first + 2(n - 1) and must lie inside the text.
    if (n < 0 || (n > 0 && first + 2 * (n - 1) >= stored.size()))
        bad();
    QString p;
    p.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const int c = substitute(stored[first + 2 * i].unicode());
        // A decoded code outside 32..127 was never written by CipherPassword, so the field is
        // damaged.
        if (c < 32 || c > 127)
            bad();
        p += QChar(char16_t(c));
    }
    return p;
}

} // namespace basCommon
