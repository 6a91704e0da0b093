// The category and medium picker: its two lists, their order, and what it
// hands the export and report dialogs.

#include "CatalogFixture.h"

#include "properties/CategoryLists.h"
#include "properties/ctrlCategoryCdSelect.h"

#include <QtWidgets/QComboBox>

using namespace zz::props;
using zz::test::CatalogFixture;

// Keys compare segment by segment, with numbers taken as numbers: "\T:9" sorts before "\T:10"
// though a plain text comparison would put "10" first. A key sorts before every key under it, and
// "\T:5\T:7" still sorts before "\T:50" because 5 < 50 at the first segment. The empty key sorts
// before all, and a key is never less than itself.
TEST(CategoryKeys, OrderByNumericSegmentsParentsFirst)
{
    const struct { const char *a, *b; bool less; } cases[] = {
        {"", "\\T:5", true},
        {"\\T:5", "\\T:5\\T:7", true},
        {"\\T:5\\T:7", "\\T:50", true},
        {"\\T:50", "\\T:5\\T:7", false},
        {"\\T:9", "\\T:10", true},
        {"\\T:5", "\\T:5", false},
    };
    // The failure message names both keys, so a broken case can be told from the others.
    for (const auto &c : cases)
        EXPECT_EQ(categoryKeyLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// Categories come in tree order after the "All Categories" entry at indent 0, and each level adds
// 2 to the indent. Work comes after the whole Music subtree, at row 3.
TEST_F(CatalogFixture, PickerListsCategoriesTreeOrderAndMediaByName)
{
    const PickerLists lists = readPickerLists();
    ASSERT_EQ(lists.categories.size(), 4u);
    EXPECT_EQ(lists.categories[0].text, "All Categories");
    EXPECT_EQ(lists.categories[0].indent, 0);
    EXPECT_EQ(lists.categories[1].tag, music);
    EXPECT_EQ(lists.categories[1].indent, 2);
    EXPECT_EQ(lists.categories[2].tag, jazz);
    // A sub-category's key carries its parent's segment first, then its own.
    EXPECT_EQ(lists.categories[2].key, QStringLiteral("\\T:%1\\T:%2").arg(music).arg(jazz));
    EXPECT_EQ(lists.categories[2].indent, 4);
    EXPECT_EQ(lists.categories[3].tag, work);
    ASSERT_EQ(lists.media.size(), 3u);
    EXPECT_EQ(lists.media[0].text, "Alpha");
    EXPECT_EQ(lists.media[1].text, "beta");
    EXPECT_EQ(lists.media[2].text, "gamma");
    // A medium's key is "C" followed by its id.
    EXPECT_EQ(lists.media[0].key, QStringLiteral("C%1").arg(audioCd));
}

TEST_F(CatalogFixture, PickerChoosesCategoryOrMediumNeverBoth)
{
    ctrlCategoryCdSelect picker;
    picker.setCaption("What To Export");
    // Once filled, the first category row is chosen and no medium is. GetCdIds then gives every
    // medium, in an order other than the list's, whose rows are sorted by name.
    picker.FillControl();
    EXPECT_EQ(picker.categoryList()->currentIndex(), 0);
    EXPECT_EQ(picker.cdList()->currentIndex(), -1);
    EXPECT_EQ(picker.GetCdIds(), (std::vector<int32_t>{dataCd, audioCd, looseCd}));

    std::vector<int32_t> cats, cds;
    QObject::connect(&picker, &ctrlCategoryCdSelect::catSelected, [&](int32_t id) { cats.push_back(id); });
    QObject::connect(&picker, &ctrlCategoryCdSelect::cdSelected, [&](int32_t id) { cds.push_back(id); });
    // Emitting activated acts as a user's choice: picking a medium clears the category list to -1
    // and makes CategoryId 0.
    emit picker.cdList()->activated(1); // "beta"
    EXPECT_EQ(picker.CdId(), dataCd);
    EXPECT_EQ(picker.CategoryId(), 0);
    EXPECT_EQ(picker.categoryList()->currentIndex(), -1);
    EXPECT_EQ(picker.GetCdIds(), std::vector<int32_t>{dataCd});
    // Picking a category clears the medium. GetCdIds then gathers the media of the category's
    // sub-categories too, so Music answers with Jazz's audio CD.
    emit picker.categoryList()->activated(1); // Music, holding Jazz's audio CD
    EXPECT_EQ(picker.CdId(), 0);
    EXPECT_EQ(picker.CategoryId(), music);
    EXPECT_EQ(picker.cdList()->currentIndex(), -1);
    EXPECT_EQ(picker.GetCdIds(), std::vector<int32_t>{audioCd});
    EXPECT_EQ(cds, std::vector<int32_t>{dataCd});
    EXPECT_EQ(cats, std::vector<int32_t>{music});

    picker.setCategoryId(work);
    // A medium id of 0 leaves the category chosen, and GetCdIds gives the media under Work.
    picker.setCdId(0);
    EXPECT_EQ(picker.CategoryId(), work);
    EXPECT_EQ(picker.GetCdIds(), std::vector<int32_t>{dataCd});
    // Setting a real medium drops the category to 0.
    picker.setCdId(looseCd);
    EXPECT_EQ(picker.CategoryId(), 0);
    EXPECT_EQ(picker.GetCdIds(), std::vector<int32_t>{looseCd});
    // An id that is not listed is kept and still answers.
    picker.setCdId(0);
    picker.setCategoryId(999999);
    EXPECT_EQ(picker.categoryList()->currentIndex(), -1);
    EXPECT_TRUE(picker.GetCdIds().empty());
}
