/*
 * Builds the splash window and the About box from text labels set beside a logo, and paints the
 * splash itself. The splash fills its rows with a fade taken from splashGradientReds and clips
 * itself to a rounded shape on each resize. From construction on it filters the events of the
 * whole application, so it can hide itself the first time another top-level window is shown. Both
 * windows use the same logo and label helpers and the same requirements text.
 */
#include "shell/frmSplash.h"

#include "services/ImageSupport.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace {

// Renders the SVG into a pixmap twice the requested size and marks it with a device pixel ratio of
// 2, so the label shows it at size by size logical pixels. For size 96 the pixmap is 192 by 192.
QLabel *logoLabel(int size, QWidget *parent)
{
    QSvgRenderer svg(QStringLiteral(":/images/zozivo.svg"));
    QPixmap pm(size * 2, size * 2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    svg.render(&p);
    p.end();
    pm.setDevicePixelRatio(2.0);
    auto *l = new QLabel(parent);
    l->setPixmap(pm);
    l->setFixedSize(size, size);
    return l;
}

// The splash's logo: the SVG drawn at twice its size (for screens of two
// device pixels a point), kept as a stored drawing rather than drawn at
// every start, where it cost more than all the rest of the splash; a test
// keeps it equal to the SVG. Drawn afresh if it is missing.
QLabel *splashLogo(QWidget *parent)
{
    constexpr int size = 128;
    QImage stored = basImageSupport::ReadStoredDrawing(QStringLiteral(":/images/zozivo-splash.png"));
    // Any image other than exactly 256 by 256, an empty one included, falls back to drawing the
    // SVG, so a stored drawing of the wrong size is never shown stretched.
    if (stored.size() != QSize(size * 2, size * 2))
        return logoLabel(size, parent);
    // Handed to the pixmap whole, without a copy.
    stored.setDevicePixelRatio(2.0);
    auto *l = new QLabel(parent);
    l->setPixmap(QPixmap::fromImage(std::move(stored)));
    l->setFixedSize(size, size);
    return l;
}

// Plain text keeps characters such as < in a version or web address from being read as markup.
QLabel *textLabel(const QString &text, int pointSize, bool bold, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

} // namespace

// Returns height + 1 values, one for each row 0..height, stepping down by 120 / height and
// rounding. For height 4 the step is 30, giving 240, 210, 180, 150, 120. A height of zero or less
// gives the single value 240 instead of dividing by zero.
QList<int> splashGradientReds(int height)
{
    QList<int> reds;
    if (height <= 0)
        return {240};
    float r = 240.0f;
    const float step = 120.0f / static_cast<float>(height);
    for (int y = 0; y <= height; ++y) {
        reds << static_cast<int>(std::nearbyint(r));
        r -= step;
    }
    return reds;
}

frmSplash::frmSplash(const QString &programVersion, const QString &webAddress, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setFixedSize(460, 250);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(28, 24, 28, 20);
    outer->setSpacing(22);
    outer->addWidget(splashLogo(this), 0, Qt::AlignTop);

    auto *col = new QVBoxLayout;
    col->setSpacing(12); // the wrapped requirements' second line needs the room
    lblProductName = textLabel(QStringLiteral("Zozivo"), 30, true, this);
    lblVersion = textLabel(QStringLiteral("Version : ") + programVersion, 11, false, this);
    lblPlatform = textLabel(programRequirements(), 9, false, this);
    lblPlatform->setWordWrap(true); // wider than the column beside the logo
    lblCompanyProduct = textLabel(QStringLiteral("Keldamar"), 10, true, this);
    lblCompany = textLabel(webAddress, 9, false, this);
    col->addWidget(lblProductName);
    col->addWidget(lblVersion);
    col->addStretch(1);
    col->addWidget(lblPlatform);
    col->addWidget(lblCompanyProduct);
    col->addWidget(lblCompany);
    outer->addLayout(col, 1);
    for (QLabel *l : {lblProductName, lblVersion, lblPlatform, lblCompanyProduct, lblCompany})
        l->setStyleSheet(QStringLiteral("color: #1d2433; background: transparent;"));
    // Sees the events of every object in the application until the filter removes itself after
    // hiding the splash.
    qApp->installEventFilter(this);
}

bool frmSplash::eventFilter(QObject *watched, QEvent *event)
{
    // Only the Show of another widget that is a top-level dialog, window or sheet counts; child
    // widgets, popups, tooltips and the splash's own Show pass by.
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        const Qt::WindowType type = w->windowType();
        if (w->isWindow() && (type == Qt::Dialog || type == Qt::Window || type == Qt::Sheet)) {
            qApp->removeEventFilter(this);
            hide();
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString programRequirements()
{
    return QStringLiteral("Linux with Qt 6 and an X11 or Wayland desktop");
}

void frmSplash::paintEvent(QPaintEvent *)
{
    // Rows fade from a warm pink at the top to a cool violet at the bottom.
    QPainter p(this);
    // Each row paints a band three pixels tall around it, so neighbouring bands overlap and no
    // unpainted line is left between rows.
    const QList<int> reds = splashGradientReds(height());
    for (int y = 0; y < reds.size(); ++y)
        p.fillRect(QRect(-1, y - 1, width() + 1, 3), QColor(reds[y], 160, 180));
}

void frmSplash::resizeEvent(QResizeEvent *)
{
    QPainterPath path;
    // The mask depends on the size, so it is rebuilt on every resize. The rounded path is
    // flattened to a polygon because the region takes integer points.
    path.addRoundedRect(QRectF(rect()), 13, 13); // 200 twips
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

frmAbout::frmAbout(const QString &programVersion, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Zozivo"));
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->setSpacing(18);
    top->addWidget(logoLabel(96, this), 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    // The major version is the text before the first dot: 3.1.7 gives 3, and a version without a
    // dot is used whole.
    const QString major = programVersion.section(QLatin1Char('.'), 0, 0);
    lblProductName = textLabel(QStringLiteral("Zozivo ") + major, 20, true, this);
    lblVersion = textLabel(QStringLiteral("Version ") + programVersion, 10, false, this);
    lblPlatform = textLabel(programRequirements(), 9, false, this);
    lblCompanyProduct = textLabel(QStringLiteral("Keldamar"), 10, true, this);
    col->addWidget(lblProductName);
    col->addWidget(lblVersion);
    col->addWidget(lblPlatform);
    col->addWidget(lblCompanyProduct);
    col->addStretch(1);
    top->addLayout(col, 1);
    outer->addLayout(top);
    lblWarning = textLabel(QStringLiteral("System Requirements : ") + programRequirements()
                               + QStringLiteral("; a web connection only for the update check"),
                           8, false, this);
    lblWarning->setWordWrap(true);
    outer->addWidget(lblWarning);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(cmdOK);
    outer->addLayout(row);
    setMinimumWidth(420);
}
