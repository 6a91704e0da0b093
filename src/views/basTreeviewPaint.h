#pragma once
// Trees drawn over the window's background picture. cTreeView watches one
// tree's viewport: while a background is chosen (CurrentBackground 1 or
// more) each paint lays the tree, drawn with its window colour as the key
// colour, over the background tile from the cache's origin, in one copy;
// scrolling repaints the whole viewport so the picture stays aligned with
// the control. With no background the tree paints as any other.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractItemView>

#include <cstdint>

class QPaintEvent;

namespace basTreeviewPaint {

// Draws the source rectangle over the destination, leaving the destination
// wherever the source has the key colour (an OLE colour).
void PaintTransparentDC(QImage &destination, int32_t x, int32_t y, int32_t width, int32_t height,
                        const QImage &source, int32_t sourceX, int32_t sourceY, uint32_t keyColour);
// An OLE colour (system colours resolved) as RGB 0x00BBGGRR.
uint32_t TranslateColor(uint32_t oleColour);
// The composite of one paint: the background tile's top-left width x height
// with the tree image laid over it, key colour transparent.
QImage composeOverBackground(const QImage &tree, const QImage &backTile, uint32_t keyColour);

} // namespace basTreeviewPaint

class cTreeView : public QObject
{
    Q_OBJECT
public:
    explicit cTreeView(QObject *parent = nullptr);
    ~cTreeView() override;

    QAbstractItemView *Tree() const { return m_tree; }
    void setTree(QAbstractItemView *tree);
    // Detaches first; then watches the tree's paints and scrolls.
    void Attach(QAbstractItemView *tree);
    void Detach();
    bool attached() const { return m_attached; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool paintOverBackground(QPaintEvent *event);
    void keepTextReadable(const QImage &tile);

    QPointer<QAbstractItemView> m_tree;
    bool m_attached = false;
    qint64 m_tileKey = 0;
    bool m_tileLight = true;
    QList<QMetaObject::Connection> m_connections;
};
