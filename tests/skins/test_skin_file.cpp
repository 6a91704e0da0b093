// The skin file: the built-in skins' values, round trips, damaged files.

#include "support/TestSupport.h"

#include "platform/ZError.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/ShellGlobals.h"
#include "skins/basSkin.h"
#include "skins/cSkinDefinition.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

namespace {

// This uses EXPECT and not ASSERT because gtest's ASSERT needs a function returning void. On
// failure it still returns the possibly empty skin, so the test goes on and reports what it can.
cSkinDefinition loadBuiltIn(const char *name)
{
    cSkinDefinition skin;
    EXPECT_TRUE(skin.LoadSkinFromData(basSkin::builtInSkinData(QString::fromLatin1(name))));
    return skin;
}

// Opening with WriteOnly truncates any file already there, so a path can be reused. QFile closes
// when it goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Writes a 32-bit little-endian value in place. The caller must keep offset + 4 within the array.
void poke32(QByteArray &bytes, int offset, int32_t value) { qToLittleEndian(value, bytes.data() + offset); }

} // namespace

TEST(SkinFile, BuiltInSkinsCarryTheirValues)
{
    // Each built-in key must load from the built-in data, with every value read out of the stored
    // records.
    cSkinDefinition sky = loadBuiltIn("____1111____");
    EXPECT_EQ(sky.skinName(), QStringLiteral("Zozivo Sky Blue"));
    EXPECT_EQ(sky.CaptionFont().family(), QStringLiteral("Arial"));
    EXPECT_EQ(sky.CaptionFont().pointSize(), 9);
    EXPECT_FALSE(sky.CaptionFont().bold());
    // The caption font is not bold, but the menu font is bold, and its weight must agree.
    EXPECT_TRUE(sky.MenuFont().bold());
    EXPECT_EQ(sky.MenuFont().weight(), QFont::Bold);
    EXPECT_EQ(sky.CaptionPosX(), 5);
    EXPECT_EQ(sky.CaptionPosY(), 16);
    EXPECT_EQ(sky.MenuPosX(), -15);
    EXPECT_EQ(sky.MenuPosY(), 32);
    EXPECT_EQ(std::make_pair(sky.btnMinX(), sky.btnMinY()), std::make_pair(50, 5));
    EXPECT_EQ(std::make_pair(sky.btnMaxX(), sky.btnMaxY()), std::make_pair(71, 5));
    EXPECT_EQ(std::make_pair(sky.btnCloseX(), sky.btnCloseY()), std::make_pair(92, 5));
    EXPECT_EQ(sky.SizingBorderWidth(), 5);
    EXPECT_EQ(sky.BorderWidthLeftRight(), 20);
    EXPECT_EQ(sky.BorderHeightTopBottom(), 67);
    EXPECT_EQ(sky.MenuColorBackground(), 0xF7F7B0);
    EXPECT_EQ(sky.GetPicture(15).size(), QSize(19, 21));

    cSkinDefinition mac = loadBuiltIn("____2222____");
    EXPECT_EQ(mac.skinName(), QStringLiteral("Zozivo Mac"));
    EXPECT_EQ(mac.BorderWidthLeftRight(), 7);
    EXPECT_EQ(mac.BorderHeightTopBottom(), 48);
    EXPECT_EQ(std::make_pair(mac.btnMinX(), mac.btnMinY()), std::make_pair(6, 3));
    EXPECT_EQ(std::make_pair(mac.btnCloseX(), mac.btnCloseY()), std::make_pair(46, 3));
    EXPECT_EQ(mac.GetPicture(8).size(), QSize(49, 5));

    cSkinDefinition green = loadBuiltIn("____3333____");
    EXPECT_EQ(green.skinName(), QStringLiteral("Zozivo Green"));
    EXPECT_EQ(green.BorderHeightTopBottom(), 67);
    EXPECT_EQ(green.GetPicture(8).size(), QSize(28, 16));
}

// A definition that has loaded nothing gives zero sizes and empty pictures for slots 0 to 23. Slot
// 24 and slot -1 are rejected with a ZError rather than given back empty.
TEST(SkinFile, EmptyDefinitionAndUnusedSlots)
{
    cSkinDefinition skin;
    EXPECT_EQ(skin.BorderWidthLeftRight(), 0);
    EXPECT_TRUE(skin.GetPicture(21).isNull());
    EXPECT_EQ(skin.GetPictureWithDC(23)->Width(), 0);
    EXPECT_THROW(skin.GetPicture(24), zz::ZError);
    EXPECT_THROW(skin.GetPictureWithDC(-1), zz::ZError);
}

TEST(SkinFile, SaveThenLoadRoundTrips)
{
    zz::test::SandboxDir dir;
    cSkinDefinition original = loadBuiltIn("____1111____");
    // With an empty name, the two 32-bit fields at offsets 4 and 8 must both be zero. The reads
    // below check exactly that.
    original.setSkinName(QString());       // an empty name is stored as (0, 0)
    // The accented and euro characters check that text keeps characters beyond ASCII through save
    // and load.
    original.setDescription(QStringLiteral("Café € skin"));
    original.setVersion(1);
    const QString path = dir.file(QStringLiteral("copy.skc"));
    original.SaveSkin(path);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(qFromLittleEndian<int32_t>(bytes.constData() + 4), 0);
    EXPECT_EQ(qFromLittleEndian<int32_t>(bytes.constData() + 8), 0);

    cSkinDefinition copy;
    ASSERT_TRUE(copy.LoadSkin(path));
    EXPECT_EQ(copy.skinName(), QString());
    EXPECT_EQ(copy.Description(), QStringLiteral("Café € skin"));
    EXPECT_EQ(copy.Developer(), original.Developer());
    EXPECT_EQ(copy.MenuPosX(), -15);
    EXPECT_EQ(copy.btnCloseX(), 92);
    EXPECT_TRUE(copy.MenuFont().bold());
    // Pictures are compared in RGB32 so that a different stored pixel format cannot fail an
    // otherwise equal image.
    for (int slot = 0; slot < zz::skin::kUsedSlots; ++slot)
        EXPECT_EQ(copy.GetPicture(slot).convertToFormat(QImage::Format_RGB32),
                  original.GetPicture(slot).convertToFormat(QImage::Format_RGB32))
            << "slot " << slot;
}

// The stored weight decides boldness, not the separate bold flag. A weight of 400 with the flag
// still 1 loads as not bold.
TEST(SkinFile, StoredWeightDecidesBoldness)
{
    zz::test::SandboxDir dir;
    QByteArray bytes = basSkin::builtInSkinData(QStringLiteral("____1111____"));
    // Menu font record at 66: Bold at +10 stays 1, Weight at +18 becomes 400.
    qToLittleEndian<int16_t>(400, bytes.data() + 66 + 18);
    cSkinDefinition skin;
    ASSERT_TRUE(skin.LoadSkinFromData(bytes));
    EXPECT_FALSE(skin.MenuFont().bold());
}

// Each case damages a fresh copy of a good file. Loading it must return false rather than throw or
// read past the data.
TEST(SkinFile, DamagedFilesAreRefusedWithoutHarm)
{
    zz::test::SandboxDir dir;
    const QByteArray good = basSkin::builtInSkinData(QStringLiteral("____2222____"));
    struct Case {
        const char *what;
        std::function<void(QByteArray &)> damage;
    };
    const Case cases[] = {
        {"cut inside the header", [](QByteArray &b) { b.truncate(200); }},
        {"cut inside the bitmaps", [](QByteArray &b) { b.truncate(b.size() / 2); }},
        {"bitmap offset past the end", [](QByteArray &b) { poke32(b, 112 + 8 * 6, int32_t(b.size()) + 10); }},
        {"bitmap length 0x7FFFFFFF", [](QByteArray &b) { poke32(b, 112 + 8 * 6 + 4, 0x7FFFFFFF); }},
        {"negative bitmap offset", [](QByteArray &b) { poke32(b, 112, -5); }},
        {"text length 0x7FFFFFFF", [](QByteArray &b) { poke32(b, 8, 0x7FFFFFFF); }},
        {"font name position 0", [](QByteArray &b) { poke32(b, 28, 0); }},
        {"bitmap bytes that are no picture",
         [](QByteArray &b) {
             // Finds where the first picture's bytes start and overwrites the next 40 with 'x'.
             // The data stays within bounds but can no longer be decoded.
             const int32_t off = qFromLittleEndian<int32_t>(b.constData() + 112);
             std::fill(b.begin() + off, b.begin() + off + 40, 'x');
         }},
    };
    for (const Case &c : cases) {
        QByteArray bytes = good;
        c.damage(bytes);
        // The same path serves every case, since writeFile truncates what the case before left.
        const QString path = dir.file(QStringLiteral("bad.skc"));
        writeFile(path, bytes);
        cSkinDefinition skin;
        EXPECT_FALSE(skin.LoadSkin(path)) << c.what;
    }

    // Through the skin loader: the user is told, and no skin counts as loaded.
    zz::test::ScriptedMsgBox box;
    // The skins folder may not exist yet in the sandbox, so it is created before the cut file is
    // written.
    QDir().mkpath(zz::SkinsFolder());
    writeFile(QDir(zz::SkinsFolder()).filePath(QStringLiteral("bad.skc")), good.left(100));
    QString name = QStringLiteral("bad.skc");
    // Loading by name shows exactly one message and leaves SkinLoaded false, rather than half a
    // skin.
    EXPECT_FALSE(basSkin::LoadSkin(name));
    ASSERT_EQ(box.asked.size(), 1u);
    EXPECT_EQ(box.asked[0].prompt, QStringLiteral("Error loading skin!!"));
    EXPECT_FALSE(zz::ProgramSettings.SkinLoaded);
}
