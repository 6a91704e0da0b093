/*
 * Keeps the main window's face, through which cPanel sets status-bar text and CenterForm asks
 * whether the main window is visible, and keeps a list's default column widths in twips as a
 * property on its header. SaveListViewSettings and RestoreListViewSettings use those defaults,
 * writing and reading each column's width in twips and its 1-based display position under the
 * "Defaults" section. CenterForm places a window over the recorded main-window centre or on the
 * primary screen.
 */
#include "shellbase/WindowFunctions.h"

#include "platform/OleTypes.h"
#include "platform/Settings.h"
#include "platform/ZError.h"
#include "platform/basError.h"
#include "shellbase/ShellGlobals.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QWidget>

namespace zz {

namespace {
// Null until the main window calls setMainWindowFace; cPanel then sends nothing and CenterForm
// uses the screen.
IMainWindowFace *g_face = nullptr;
const char *const kTagsProperty = "zzColumnTags";
const QString kDefaults = QStringLiteral("Defaults");

// Settings key of one column, counted from 1: list "Files", column 2, "width" gives
// "Files_col2_width".
QString key(const QString &list, int column, const char *what)
{
    return QStringLiteral("%1_col%2_%3").arg(list).arg(column).arg(QLatin1String(what));
}

// A rounded value outside -32768..32767 throws error 6, so a width kept as int16 never wraps.
int16_t toInt16(double v)
{
    const int64_t r = roundHalfEven(v);
    if (r < -32768 || r > 32767)
        throw ZError(6, QStringLiteral("Overflow"));
    return static_cast<int16_t>(r);
}
} // namespace

void setMainWindowFace(IMainWindowFace *face)
{
    g_face = face;
}

IMainWindowFace *mainWindowFace()
{
    return g_face;
}

void setColumnTags(QHeaderView *header, const QList<int> &twips)
{
    QVariantList v;
    for (int t : twips)
        v << t;
    header->setProperty(kTagsProperty, v);
}

QList<int> columnTags(const QHeaderView *header)
{
    QList<int> out;
    for (const QVariant &v : header->property(kTagsProperty).toList())
        out << v.toInt();
    return out;
}

} // namespace zz

namespace basCommon {

void cPanel(int16_t panel, const QString &text, int16_t seconds)
{
    basError::trap("basCommon.cPanel", zz::LogAndPassOn, QString(), [&] {
        int interval = 0;
        // Zero or negative seconds leave the interval at 0, which disables clearing; 32 seconds
        // gives 32000 ms, 33 seconds throws.
        if (seconds >= 1) {
            // The interval was a 16-bit product: more than 32 seconds overflows.
            if (seconds * 1000 > 32767)
                throw zz::ZError(6, QStringLiteral("Overflow"));
            interval = seconds * 1000;
        }
        if (zz::IMainWindowFace *face = zz::mainWindowFace())
            face->setPanelText(text, interval);
    });
}

void SaveListViewSettings(QHeaderView *header, const QString &listName)
{
    basError::trap("basCommon.SaveListViewSettings", zz::LogAndPassOn, QString(), [&] {
        const QList<int> tags = zz::columnTags(header);
        for (int i = 0; i < header->count(); ++i) {
            int16_t width = zz::toInt16(zz::pixelsToTwips(header->sectionSize(i)));
            // A column at width 0 or hidden saves its tag width instead, so the next restore does
            // not bring it back collapsed.
            if (width == 0 || header->isSectionHidden(i))
                width = zz::toInt16(tags.value(i));
            zz::settings().save(zz::kDefaults, zz::key(listName, i + 1, "width"), QString::number(width));
            zz::settings().save(zz::kDefaults, zz::key(listName, i + 1, "order"),
                                QString::number(header->visualIndex(i) + 1));
        }
    });
}

void RestoreListViewSettings(QHeaderView *header, const QString &listName)
{
    basError::trap("basCommon.RestoreListViewSettings", zz::LogAndPassOn, QString(), [&] {
        const QList<int> tags = zz::columnTags(header);
        for (int i = 0; i < header->count(); ++i) {
            const QString w = zz::settings().get(zz::kDefaults, zz::key(listName, i + 1, "width"),
                                                 QString::number(tags.value(i)));
            bool ok = false;
            // A saved width that is not a number throws error 13; a missing key falls back to the
            // tag width, or 0 when the header has no tags.
            const double twips = w.trimmed().toDouble(&ok);
            if (!ok)
                throw zz::ZError(13, QStringLiteral("Type mismatch"));
            header->resizeSection(i, zz::twipsToPixels(twips));

            const QString o = zz::settings().get(zz::kDefaults, zz::key(listName, i + 1, "order"),
                                                 QString::number(i + 1));
            const int order = o.trimmed().toInt(&ok);
            if (!ok)
                throw zz::ZError(13, QStringLiteral("Type mismatch"));
            // Order 0 or below goes first, and an order past the count goes last.
            const int target = std::clamp(order - 1, 0, header->count() - 1);
            header->moveSection(header->visualIndex(i), target);
        }
    });
}

void CenterForm(QWidget *form)
{
    if (!form)
        return;
    const QSize size = form->frameGeometry().size();
    const zz::IMainWindowFace *face = zz::mainWindowFace();
    int left = 0;
    int top = 0;
    // The recorded centre is used only while the face is installed, the main window is visible and
    // both coordinates are non-zero.
    if (face && face->mainWindowVisible() && zz::MainWindowCenterX != 0 && zz::MainWindowCenterY != 0) {
        left = zz::twipsToPixels(zz::MainWindowCenterX) - size.width() / 2;
        top = zz::twipsToPixels(zz::MainWindowCenterY) - size.height() / 2;
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        // Example: available area at 0,0 sized 1920x1040 and a 400x300 frame give left 760, top
        // 370; with no screen the form goes to 0,0.
        left = r.x() + (r.width() - size.width()) / 2;
        top = r.y() + (r.height() - size.height()) / 2;
    }
    form->move(left, top);
}

} // namespace basCommon
