#pragma once
// A label that prints one line of text turned by 0, 90, 180 or 270 degrees at
// the largest font size that fits its area. PlaceTextOnControl serves any
// painter as well (a thumbnail, a printed page).

#include "controls/AngleTextPlacer.h"

#include <QtGui/QFont>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <cstdint>

class QPainter;

namespace zz
{

class ctrlAngleLabel : public QWidget
{
    Q_OBJECT
public:
    explicit ctrlAngleLabel(QWidget *parent = nullptr);

    QString Text() const { return m_text; }
    void setText(const QString &v);
    QFont Font() const { return font(); }
    void setFont(const QFont &f);
    int32_t TextColor() const { return m_textColor; }
    void setTextColor(int32_t v);
    int32_t backColor() const { return m_backColor; }
    void setbackColor(int32_t v);
    int16_t TextAngle() const { return m_placer.angle; }
    void setTextAngle(int16_t v);
    int16_t FillPercentage() const;
    void setFillPercentage(int16_t v);
    int16_t FontSizeMax() const { return m_placer.sizeMax; }
    void setFontSizeMax(int16_t v);
    int16_t FontSizeMin() const { return m_placer.sizeMin; }
    void setFontSizeMin(int16_t v);
    // What the last redraw printed.
    const QPixmap &picture() const { return m_picture; }

    // Prints the text into the area (twips of the painter's device) in the
    // painter's pen colour; the device's resolution gives the twips per pixel.
    // Returns the size used, 0 when nothing was printed.
    int16_t PlaceTextOnControl(QPainter &target, int32_t left, int32_t top, int32_t width, int32_t height);
    void xxPlaceTextOnControl(QPainter &target);

    void WriteProperties(const QString &section) const;
    void ReadProperties(const QString &section);

signals:
    void PropertyChanged(const QString &name);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void RedrawLabel();
    void changed(const char *name) { emit PropertyChanged(QString::fromLatin1(name)); }

    QString m_text;
    int32_t m_textColor = int32_t(0x80000012u);
    int32_t m_backColor = int32_t(0x8080FF);
    AngleTextPlacer m_placer;
    QPixmap m_picture;
};

} // namespace zz
