/*
 * A modal list of server lines. Select or a double-click records the 1-based row and accepts, and
 * GetSelection wraps construction, exec and the result in one call. The dialog opens where
 * uFreeDb's shared chooser position says.
 */
#include "scan/cd/frmFreeDbServers.h"

#include "scan/cd/uFreeDb.h"
#include "platform/OleTypes.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

frmFreeDbServers::frmFreeDbServers(const QStringList &lines, QWidget *parent)
    : QDialog(parent), m_list(new QListWidget(this)), m_select(new QPushButton(QStringLiteral("Select"), this))
{
    setWindowTitle(QStringLiteral("Please select freedb server to use..."));
    setObjectName(QStringLiteral("frmFreeDbServers"));
    m_list->setObjectName(QStringLiteral("lstList"));
    m_select->setObjectName(QStringLiteral("cmdSelect"));
    m_list->addItems(lines);
    // Preselecting the first line makes a plain Select pick it.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_select, 0, Qt::AlignRight);
    resize(480, 240);
    connect(m_select, &QPushButton::clicked, this, &frmFreeDbServers::cmdSelect_Click);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &frmFreeDbServers::cmdSelect_Click);
    // Placed after resize so that centring uses the 480 by 240 size.
    move(loadPosition());
}

QPoint frmFreeDbServers::loadPosition() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen a 1024 by 768 area is assumed.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const int top = uFreeDb::PopUpLocTop();
    const int left = uFreeDb::PopUpLocLeft();
    // For example, with top 0 on a screen 768 pixels high, y = 384 − 120 = 264. A nonzero top is
    // taken as twips and converted.
    const int y = top == 0 ? area.height() / 2 - height() / 2 : zz::twipsToPixels(top);
    const int x = left == 0 ? area.width() / 2 - width() / 2 : zz::twipsToPixels(left);
    return {x, y};
}

void frmFreeDbServers::cmdSelect_Click()
{
    const int row = m_list->currentRow();
    // No current row gives 1, row 0 gives 1 and row 2 gives 3.
    m_chosen = static_cast<int16_t>(row < 0 ? 1 : row + 1);
    accept();
}

int16_t frmFreeDbServers::GetSelection(const QStringList &lines)
{
    frmFreeDbServers dialog(lines);
    dialog.exec();
    return dialog.chosenIndex();
}
