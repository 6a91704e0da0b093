#pragma once
// A pie chart of two sizes: the first part (`FreeSpace`) in red pulled out
// toward the upper right, the second (`TotalSize`) in blue toward the lower
// left, each labelled in its colour where that colour reads on the ground
// under it (else in the palette's text colour). The chart is kept as an
// image and only computed again on a resize, a change of its values or of
// the palette.

#include "controls/GraphModel.h"
#include "controls/Picture.h"

#include <QtGui/QFont>
#include <QtWidgets/QWidget>

class ctrlGraph : public QWidget
{
    Q_OBJECT
public:
    explicit ctrlGraph(QWidget *parent = nullptr);
    ~ctrlGraph() override;

    zz::Picture BackPicture() const { return m_backPicture; }
    void setBackPicture(const zz::Picture &v) { m_backPicture = v; }
    uint32_t backColor() const { return m_backColor; }
    void setBackColor(uint32_t v);
    uint32_t ForeColor() const { return m_foreColor; }
    void setForeColor(uint32_t v);
    bool Enabled() const { return isEnabled(); }
    void setEnabled(bool v);
    QFont Font() const { return font(); }
    void setFont(const QFont &v);
    int16_t BackStyle() const { return m_backStyle; }
    void setBackStyle(int16_t v);
    int16_t BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(int16_t v);
    // Shows the kept image again without computing the chart.
    void Refresh() { update(); }
    double FreeSpace() const { return m_freeSpace; }
    void setFreeSpace(double v);
    double TotalSize() const { return m_totalSize; }
    void setTotalSize(double v);
    QString CaptionFree() const { return m_captionFree; }
    void setCaptionFree(const QString &v);
    QString CaptionUsed() const { return m_captionUsed; }
    void setCaptionUsed(const QString &v);

    const zz::GraphGeometry &geometry() const { return m_geometry; }
    const QPixmap &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void draw();
    QRect inner() const;
    // The colour of a caption at `at` (widget coordinates).
    QColor captionColour(const QColor &wedge, const QRect &at) const;

    zz::Picture m_backPicture;
    QPixmap m_windowPicture;
    QPixmap m_image; // the kept drawing
    zz::GraphGeometry m_geometry;
    uint32_t m_backColor = 0x8000000F;
    uint32_t m_foreColor = 0x80000012;
    int16_t m_backStyle = 1;
    int16_t m_borderStyle = 0;
    double m_freeSpace = 0;
    double m_totalSize = 0;
    QString m_captionFree = QStringLiteral("Free Space");
    QString m_captionUsed = QStringLiteral("Used Space");
};
