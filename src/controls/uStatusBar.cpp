/*
 * Shows a caption panel and a progress panel side by side, each a Panel child that paints a cached
 * pixmap. resizeEvent asks StatusBarModel for both rectangles in twips and converts them to
 * pixels. Redraw then paints each panel's background and keeps a plain copy of the text panel's
 * background in m_savedText, and RedrawCaption writes the caption afresh onto that copy. Each
 * progress call updates the model first, then syncBar copies the model's range, value and
 * visibility onto the QProgressBar inside the progress panel.
 */
#include "controls/uStatusBar.h"

#include "services/ImageSupport.h"
#include "platform/OleTypes.h"
#include "platform/gui/OleColors.h"

#include <QtGui/QPainter>
#include <QtWidgets/QProgressBar>

#include <cstdlib>

// A panel shows its persistent image.
class uStatusBar::Panel : public QWidget
{
public:
    using QWidget::QWidget;
    QPixmap image;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawPixmap(0, 0, image);
    }
};

namespace
{

// Each edge is converted on its own and the size is taken as the difference, so two rectangles
// that meet in twips also meet in pixels. A negative width or height becomes 0.
QRect toPixels(const zz::TwipRect &r)
{
    const int left = zz::twipsToPixels(r.left);
    const int top = zz::twipsToPixels(r.top);
    const int right = zz::twipsToPixels(r.left + r.width);
    const int bottom = zz::twipsToPixels(r.top + r.height);
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

} // namespace

uStatusBar::uStatusBar(QWidget *parent)
    : QWidget(parent)
{
    m_font = QFont(QStringLiteral("Arial"), 10);
    m_text = new Panel(this);
    m_progressPanel = new Panel(this);
    m_bar = new QProgressBar(m_progressPanel);
    m_bar->setTextVisible(false);
    m_bar->hide();
    // The starting size is given in twips: 6000 wide and 330 high.
    resize(zz::twipsToPixels(6000), zz::twipsToPixels(330));
}

uStatusBar::~uStatusBar() = default;

void uStatusBar::setFont(const QFont &v)
{
    m_font = v;
    RedrawCaption();
}

void uStatusBar::setForeColor(uint32_t v)
{
    m_foreColor = v;
    RedrawCaption();
}

void uStatusBar::setPanelProgressWidth(int32_t v)
{
    m_panelProgressWidth = v;
    Redraw();
}

void uStatusBar::setBackgroundColor(uint32_t v)
{
    m_backgroundColor = v;
    Redraw();
}

void uStatusBar::setBackgroundEnable(bool v)
{
    m_backgroundEnable = v;
    Redraw();
}

void uStatusBar::setBackgroundPicture(const zz::Picture &v)
{
    m_backgroundPicture = v;
    Redraw();
}

void uStatusBar::setCaption1(const QString &v)
{
    m_caption = v;
    RedrawCaption();
}

void uStatusBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const auto l = zz::StatusBarModel::layout(
        zz::pixelsToTwips(width()), zz::pixelsToTwips(height()), m_panelProgressWidth);
    m_text->setGeometry(toPixels(l.text));
    m_progressPanel->setGeometry(toPixels(l.progress));
    m_bar->setGeometry(m_progressPanel->rect());
    Redraw();
}

void uStatusBar::Redraw()
{
    const bool tiled = m_backgroundPicture.hasImage() && m_backgroundEnable;
    for (Panel *panel : { m_text, m_progressPanel }) {
        // A panel of zero width or height still gets a 1 by 1 pixmap, so the fill or tiling always
        // has a target.
        const QSize size = panel->size().expandedTo(QSize(1, 1));
        QPixmap img(size);
        // A picture is tiled only when one is set and BackgroundEnable is on. Otherwise the panel
        // is filled with the background colour.
        if (tiled)
            img = QPixmap::fromImage(basImageSupport::TiledImage(m_backgroundPicture.pixmap().toImage(), size));
        else
            img.fill(zz::oleToColor(m_backgroundColor));
        panel->image = img;
        panel->update();
    }
    // The text panel's background is kept without any text, so each caption is drawn onto a clean
    // copy and never over the previous caption.
    m_savedText = m_text->image;
    RedrawCaption();
}

void uStatusBar::RedrawCaption()
{
    // Before the first Redraw no background has been saved, so the text panel is filled with the
    // background colour instead.
    QPixmap img = m_savedText.isNull() ? QPixmap(m_text->size().expandedTo(QSize(1, 1))) : m_savedText;
    if (m_savedText.isNull())
        img.fill(zz::oleToColor(m_backgroundColor));
    // The caption colour gives way where it would vanish against the panel,
    // such as black over the dark face of a dark desktop.
    const QColor ground
        = img.toImage().scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixelColor(0, 0);
    QColor text = zz::oleToColor(m_foreColor);
    // When the caption's lightness is within 96 of the ground's, black or white is used instead,
    // chosen by the ground's lightness. For example, a black caption (lightness 0) on a ground of
    // 60 differs by 60, and since 60 is below 128 the caption becomes white.
    if (std::abs(text.lightness() - ground.lightness()) < 96)
        text = ground.lightness() >= 128 ? QColor(Qt::black) : QColor(Qt::white);
    {
        QPainter p(&img);
        p.setFont(m_font);
        p.setPen(text);
        const QFontMetrics fm(m_font);
        const int32_t top = zz::StatusBarModel::captionTop(
            zz::pixelsToTwips(m_text->height()), zz::pixelsToTwips(fm.height()));
        // The caption is placed kCaptionLeft twips from the left edge, at the top that the model
        // computes from the panel height and font height.
        const QPoint at(zz::twipsToPixels(zz::StatusBarModel::kCaptionLeft), zz::twipsToPixels(top));
        p.drawText(
            QRect(at, QSize(img.width() - at.x(), fm.height())), Qt::AlignLeft | Qt::AlignTop, m_caption);
    }
    m_text->image = img;
    m_text->update();
}

void uStatusBar::syncBar()
{
    m_bar->setRange(int(m_model.min()), int(m_model.max()));
    m_bar->setValue(int(m_model.value()));
    m_bar->setVisible(m_model.visible());
}

void uStatusBar::ProgressShow(int32_t Maximum)
{
    m_model.progressShow(Maximum);
    syncBar();
}

void uStatusBar::ProgressHide()
{
    m_model.progressHide();
    syncBar();
}

void uStatusBar::ProgressNext()
{
    m_model.progressNext();
    syncBar();
}

void uStatusBar::ProgressAdvance(int32_t steps)
{
    // A zero or negative count takes no steps but still syncs the bar. The bar is updated once,
    // after all the steps.
    for (int32_t i = 0; i < steps; ++i)
        m_model.progressNext();
    syncBar();
}

void uStatusBar::ProgressLoop()
{
    m_model.progressLoop();
    syncBar();
}

QWidget *uStatusBar::textPanel() const
{
    return m_text;
}

QWidget *uStatusBar::progressPanel() const
{
    return m_progressPanel;
}
