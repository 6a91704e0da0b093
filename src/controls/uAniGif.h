#pragma once
// Plays an animated GIF: every frame decoded once into a picture element,
// elements shown one after the other for their own delays by a timer. It can
// take a copy of its host's background under itself so the animation's
// see-through pixels show the host's picture.

#include "controls/GifPlayerModel.h"

#include <QtCore/QTimer>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <vector>

namespace zz
{

class uAniGif : public QWidget
{
    Q_OBJECT
public:
    explicit uAniGif(QWidget *parent = nullptr);

    // Loads the animation from a file or a resource path (":/..."); false when
    // there is no such file. A file that is no GIF raises error -100.
    bool LoadGif(const QString &sFIle);
    void Start();
    void Pause();
    // Copies the host's own background (not its child controls) from the
    // control's place, given in twips of the host, under the animation.
    void SetTransparentBackground(QWidget *host, int32_t xLeft, int32_t yTop);
    void SetTransparentBackground(const QPixmap &hostImage, int32_t xLeft, int32_t yTop);

    bool AutoResize() const { return m_autoResize; }
    void setAutoResize(bool lAutoResize);
    QString Filename() const { return m_filename; }
    void setFilename(const QString &lFilename);
    int16_t NumOfImages() const { return m_numOfImages; }
    int32_t ImageWidth() const { return m_model.ImageWidth; }
    int32_t ImageHeight() const { return m_model.ImageHeight; }

    const GifPlayerModel &model() const { return m_model; }
    const QPixmap &elementPicture(int32_t i) const { return m_pictures.at(size_t(i)); }
    QPoint elementPos(int32_t i) const { return m_positions.at(size_t(i)); }
    bool isPlaying() const { return m_timer.isActive(); }
    // One step of the frame clock, as a timer tick makes it.
    void tick();

    void WriteProperties(const QString &section) const;
    void ReadProperties(const QString &section);

signals:
    void PropertyChanged(const QString &name);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void applyKeptSize();
    int32_t createElement();
    void destroyExtraElements();

    GifPlayerModel m_model;
    std::vector<QPixmap> m_pictures;
    std::vector<QPoint> m_positions;
    QPixmap m_background;
    QTimer m_timer;
    bool m_autoResize = true;
    QString m_filename;
    int16_t m_numOfImages = 1;
    bool m_inResize = false;
};

} // namespace zz
