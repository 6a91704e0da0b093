#pragma once
// Window functions many windows share: a short status-bar message that
// clears itself, list columns kept between runs, and centring a dialog on
// the main window.

#include <QtCore/QList>
#include <QtCore/QString>

#include <cstdint>

class QHeaderView;
class QWidget;

namespace zz {

// The main window's status bar and the window itself, as these functions
// need them; the main window installs itself.
class IMainWindowFace
{
public:
    virtual ~IMainWindowFace() = default;
    // Text panel 1; seconds >= 1 arms the clearing timer, 0 disables it.
    virtual void setPanelText(const QString &text, int intervalMs) = 0;
    virtual bool mainWindowVisible() const = 0;
};
void setMainWindowFace(IMainWindowFace *face);
IMainWindowFace *mainWindowFace();

// Default column widths (twips) of a list, the role the column headers'
// tags play: the width saved for a collapsed column and the default.
void setColumnTags(QHeaderView *header, const QList<int> &twips);
QList<int> columnTags(const QHeaderView *header);

} // namespace zz

namespace basCommon {

void cPanel(int16_t panel, const QString &text, int16_t seconds);
void SaveListViewSettings(QHeaderView *header, const QString &listName);
void RestoreListViewSettings(QHeaderView *header, const QString &listName);
void CenterForm(QWidget *form);

} // namespace basCommon
