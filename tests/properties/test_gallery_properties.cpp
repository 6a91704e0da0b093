// With ZZ_GALLERY_DIR set, renders the properties, category and icon
// library dialogs to PNGs there (scripts/gallery); otherwise skipped.
#include "CatalogFixture.h"

#include "properties/frmCategorySelect.h"
#include "properties/frmIconSelect.h"
#include "properties/frmProperties.h"
#include "services/ModalRunner.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>

// Named for scripts/gallery's filter.
class GalleryProperties : public zz::test::CatalogFixture
{
};

namespace {
// Renders each properties kind, the category dialog and the icon library dialog to PNG files in
// the folder named by ZZ_GALLERY_DIR, and skips when that is unset. grabAs returns a modal driver
// that shows the dialog, runs pending events so the layout settles, saves a grab of it and hides
// it. No button is pressed, so no return value is checked.
zz::ModalDriver grabAs(const QString &path)
{
    return [path](QDialog &d) {
        d.show();
        QApplication::processEvents();
        EXPECT_TRUE(d.grab().save(path)) << path.toStdString();
        d.hide();
    };
}
} // namespace

TEST_F(GalleryProperties, Dialogs)
{
    const QString dir = qEnvironmentVariable("ZZ_GALLERY_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "ZZ_GALLERY_DIR not set";
    // mkpath creates the folder and any missing parents, and it succeeds when the folder already
    // exists.
    QDir().mkpath(dir);
    const struct { int16_t kind; int32_t id; const char *name; } items[] = {
        {0, 0, "catalogue"}, {2, dataCd, "medium"}, {5, dirId, "folder"}, {6, mp3, "mp3"},
        {4, audioCd, "audio-cd"}, {6, track, "track"}, {-1, zipEntry, "zip-entry"},
    };
    for (const auto &item : items) {
        zz::ScopedModalDriver driver(grabAs(dir + "/properties-" + item.name + ".png"));
        zz::props::frmProperties::ShowProperties(item.kind, item.id);
    }
    {
        zz::ScopedModalDriver driver(grabAs(dir + "/properties-category-dialog.png"));
        zz::props::frmCategorySelect::ShowCategory();
    }
    zz::ScopedModalDriver driver(grabAs(dir + "/properties-icon-library.png"));
    zz::props::frmIconSelect::SelectIcon("i_0027", "Close");
}
