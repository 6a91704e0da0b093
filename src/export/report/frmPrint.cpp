/*
 * Builds and runs the print options dialog: a printer frame, a page-selection frame and a copies
 * frame, filled from the flags and page counts inside an error trap. The three page options fill
 * the start and end fields, and focusing either field picks the range option. Print turns the
 * choice into page start and end, copies and collation, and accepts the dialog; Cancel rejects it
 * with nothing to print. Toggling collation redraws the copies picture.
 */
#include "export/report/frmPrint.h"

#include "platform/MsgBox.h"
#include "platform/basError.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinterInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace zz::report {

namespace {
// The decimal value of a field, 0 when it is not a number.
int16_t numberOf(const QLineEdit *field)
{
    // Text that is not an integer, is negative, or lies past 32767 (the int16_t range) gives 0,
    // which callers read as invalid; " 12 " gives 12 because of the trim, and "40000" gives 0.
    bool ok = false;
    const int v = field->text().trimmed().toInt(&ok);
    return ok && v >= 0 && v <= 32767 ? int16_t(v) : int16_t(0);
}
} // namespace

frmPrint::frmPrint(int32_t flags, int16_t pageCurrent, int16_t pageMax, QWidget *parent)
    : QDialog(parent), m_pageCurrent(pageCurrent), m_pageMax(pageMax)
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(QStringLiteral("Print Options"));
    QFont f = font();
    f.setFamily(QStringLiteral("Tahoma"));
    setFont(f);

    m_fraPrinter = new QGroupBox(QStringLiteral("Printer"), this);
    m_cboPrinter = new QComboBox(m_fraPrinter);
    m_cboPrinter->setObjectName(QStringLiteral("cboPrinter"));
    auto *pl = new QHBoxLayout(m_fraPrinter);
    pl->addWidget(new QLabel(QStringLiteral("Name:"), m_fraPrinter));
    pl->addWidget(m_cboPrinter, 1);

    m_fraOptions = new QGroupBox(QStringLiteral("Page Selection"), this);
    auto *og = new QGridLayout(m_fraOptions);
    const char *const captions[3] = {"Current Page", "All Pages", "Page Range"};
    for (int i = 0; i < 3; ++i) {
        // Index 0 is the current page, 1 all pages and 2 the range: optPrint_Click and
        // cmdPrint_Click rely on this order.
        m_opt[size_t(i)] = new QRadioButton(QString::fromLatin1(captions[i]), m_fraOptions);
        m_opt[size_t(i)]->setObjectName(QStringLiteral("optPrint(%1)").arg(i));
        og->addWidget(m_opt[size_t(i)], i, 0, 1, 2);
        connect(m_opt[size_t(i)], &QRadioButton::clicked, this, [this, i] { optPrint_Click(i); });
    }
    m_txtStart = new QLineEdit(m_fraOptions);
    m_txtStart->setObjectName(QStringLiteral("txtStart"));
    m_txtEnd = new QLineEdit(m_fraOptions);
    m_txtEnd->setObjectName(QStringLiteral("txtEnd"));
    og->addWidget(new QLabel(QStringLiteral("Start:"), m_fraOptions), 3, 0);
    og->addWidget(m_txtStart, 3, 1);
    og->addWidget(new QLabel(QStringLiteral("End:"), m_fraOptions), 4, 0);
    og->addWidget(m_txtEnd, 4, 1);
    m_lblPages = new QLabel(m_fraOptions);
    m_lblPages->setObjectName(QStringLiteral("lblPages"));
    og->addWidget(new QLabel(QStringLiteral("Page:"), m_fraOptions), 5, 0);
    og->addWidget(m_lblPages, 5, 1);
    // The filter lets focus on either range field choose the range option (see eventFilter).
    for (QLineEdit *e : {m_txtStart, m_txtEnd})
        e->installEventFilter(this);

    m_fraCopies = new QGroupBox(QStringLiteral("Copies"), this);
    // One copy is the starting value, so Print passes the copies check unless the user changes it.
    m_txtCopies = new QLineEdit(QStringLiteral("1"), m_fraCopies);
    m_txtCopies->setObjectName(QStringLiteral("txtCopies"));
    m_chkCollate = new QCheckBox(QStringLiteral("Collate"), m_fraCopies);
    m_chkCollate->setObjectName(QStringLiteral("chkCollate"));
    m_picCopies = new QLabel(m_fraCopies);
    m_picCopies->setObjectName(QStringLiteral("picCopies"));
    auto *cl = new QGridLayout(m_fraCopies);
    cl->addWidget(m_txtCopies, 0, 0);
    cl->addWidget(m_chkCollate, 1, 0);
    cl->addWidget(m_picCopies, 0, 1, 2, 1);
    // m_collate follows the check box, because Copies_ShowImage reads the field rather than the
    // control.
    connect(m_chkCollate, &QCheckBox::toggled, this, [this](bool on) {
        m_collate = on;
        Copies_ShowImage();
    });

    auto *cmdPrint = new QPushButton(QStringLiteral("&Print"), this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdPrint->setDefault(true);
    auto *cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8); // 120 twips between the frames
    layout->addWidget(m_fraPrinter);
    layout->addWidget(m_fraOptions);
    layout->addWidget(m_fraCopies);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    basError::trap("frmPrint.Form_Load", zz::LogOnly, {}, [&] {
        // Flag bit 1 shows the printer frame and bit 2 the copies frame; a hidden frame's controls
        // are still read by cmdPrint_Click.
        m_fraPrinter->setVisible(flags & 1);
        if (flags & 1) {
            const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
            const QPrinterInfo def = QPrinterInfo::defaultPrinter();
            for (int i = 0; i < printers.size(); ++i) {
                // No ports here: the printer's location stands in, when it has one.
                QString line = printers[i].printerName();
                if (!printers[i].location().isEmpty())
                    line += QStringLiteral(" on ") + printers[i].location();
                // The item data is the printer's index in availablePrinters(), which PrinterNumber
                // reports. When there is no default printer or none matches, m_printerNumber stays
                // 0.
                m_cboPrinter->addItem(line, i);
                if (!def.isNull() && printers[i].printerName() == def.printerName()) {
                    m_cboPrinter->setCurrentIndex(i);
                    m_printerNumber = int16_t(i);
                }
            }
            // This is connected only after the list is filled. m_loading also keeps any change
            // before the end of the load from setting the number.
            connect(m_cboPrinter, &QComboBox::currentIndexChanged, this, [this](int i) {
                if (i >= 0 && !m_loading)
                    m_printerNumber = int16_t(m_cboPrinter->itemData(i).toInt());
            });
        }
        m_opt[0]->setChecked(true);
        // With fewer than two pages only the current page can be chosen; the fields are still
        // preset to 1 and pageMax.
        const bool several = m_pageMax >= 2;
        m_opt[1]->setEnabled(several);
        m_opt[2]->setEnabled(several);
        m_lblPages->setText(QString::number(m_pageCurrent) + QStringLiteral(" / ") + QString::number(m_pageMax));
        m_txtStart->setEnabled(several);
        m_txtEnd->setEnabled(several);
        m_txtStart->setText(QStringLiteral("1"));
        m_txtEnd->setText(QString::number(m_pageMax));
        m_fraCopies->setVisible(flags & 2);
        if (flags & 2) {
            m_chkCollate->setChecked(true);
            m_collate = true;
            Copies_ShowImage();
        }
        adjustSize();
        m_loading = false;
    });
}

void frmPrint::optPrint_Click(int index)
{
    // Only the range option leaves the fields editable. For page 3 of 10, Current Page fills 3 to
    // 3 and All Pages fills 1 to 10.
    m_txtStart->setEnabled(index == 2);
    m_txtEnd->setEnabled(index == 2);
    if (index == 0) {
        m_txtStart->setText(QString::number(m_pageCurrent));
        m_txtEnd->setText(QString::number(m_pageCurrent));
    } else {
        m_txtStart->setText(QStringLiteral("1"));
        m_txtEnd->setText(QString::number(m_pageMax));
    }
}

bool frmPrint::eventFilter(QObject *watched, QEvent *event)
{
    // setChecked emits no clicked signal, so optPrint_Click does not run and the field text is
    // kept as typed.
    if (event->type() == QEvent::FocusIn && (watched == m_txtStart || watched == m_txtEnd) && m_opt[2]->isEnabled()) {
        m_opt[2]->setChecked(true);
        // Queued, the select-all runs after the line edit's own focus handling, which would
        // otherwise set the selection again.
        QMetaObject::invokeMethod(static_cast<QLineEdit *>(watched), &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

void frmPrint::cmdPrint_Click()
{
    basError::trap("frmPrint.cmdPrint_Click", zz::LogOnly, {}, [&] {
        const int16_t start = numberOf(m_txtStart), end = numberOf(m_txtEnd);
        // A range needs both numbers nonzero and start no later than end: 5 to 2 fails, and so
        // does empty text. The other two options are valid whatever the fields hold.
        bool valid = start != 0 && end != 0 && start <= end;
        if (m_opt[0]->isChecked()) {
            m_pageStart = m_pageEnd = m_pageCurrent;
            valid = true;
        } else if (m_opt[1]->isChecked()) {
            m_pageStart = 1;
            m_pageEnd = m_pageMax;
            valid = true;
        } else {
            m_pageStart = start;
            m_pageEnd = end;
        }
        // The count is read even when the copies frame is hidden; it is checked only when the
        // frame is shown.
        m_copies = numberOf(m_txtCopies);
        if (!valid) {
            basMsgBox::uMsgBox(QStringLiteral("Please enter a valid page range."), zz::OkOnly);
            m_printDoc = false;
            return;
        }
        // A copy count that is not a number would print nothing.
        if (m_fraCopies->isVisibleTo(this) && m_copies < 1) {
            basMsgBox::uMsgBox(QStringLiteral("Please enter a valid number of copies."), zz::OkOnly);
            m_printDoc = false;
            return;
        }
        m_printDoc = true;
        hide();
        accept();
    });
}

void frmPrint::cmdCancel_Click()
{
    m_printDoc = false;
    reject();
}

void frmPrint::Copies_ShowImage()
{
    // Drawn in twips at 15 twips to a pixel: the 1800 by 1000 twip area becomes a 120 by 66 pixel
    // image, and each sheet is 300 by 420 twips with its number near the bottom right.
    QPixmap pic(int(1800 / 15.0), int(1000 / 15.0));
    pic.fill(Qt::transparent);
    QPainter p(&pic);
    p.scale(1 / 15.0, 1 / 15.0); // twips
    QFont f = font();

    f.setPixelSize(160);
    p.setFont(f);
    auto sheet = [&](double x, double y, int n) {
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(x, y, 300, 420));
        const QString t = QString::number(n);
        const double w = p.fontMetrics().horizontalAdvance(t);
        p.drawText(QPointF(x + 300 - 60 - w, y + 420 - 40), t);
    };
    // Collated gives two sets fanned down and to the left, each set 400 twips left of the one
    // before. Set 0 puts sheet 3 at (1400,0), sheet 2 at (1250,210) and sheet 1 at (1100,420).
    if (m_collate) {
        for (int set = 0; set < 2; ++set) {
            double x = 1400 - set * 400, y = 0;
            for (int n = 3; n >= 1; --n, x -= 150, y += 210)
                sheet(x, y, n);
        }
    } else {
        for (int stack = 0; stack < 3; ++stack) {
            // Uncollated gives three stacks of two same-numbered sheets, 3 on the right and 1 on
            // the left, starting 105 twips lower so the picture stays vertically centred.
            double x = 1400 - stack * 400, y = 105;
            for (int s = 0; s < 2; ++s, x -= 150, y += 210)
                sheet(x, y, 3 - stack);
        }
    }
    p.end();
    m_picCopies->setPixmap(pic);
}

} // namespace zz::report
