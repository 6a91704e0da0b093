/*
 * Loads tip-of-the-day texts from a file and shows a random one in a modal dialog with Next Tip
 * and OK buttons. TipList keeps the tips and a 1-based current index: LoadTips fills the list and
 * picks a first tip, DoNextTip picks another, and the dialog reads currentText. The checkbox
 * writes the startup setting as soon as it is toggled.
 */
#include "shell/frmTip.h"

#include "platform/Settings.h"
#include "platform/TextCodec.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("Options");
const QString kKey = QStringLiteral("Show Tips at Startup");
} // namespace

// Returns false and leaves the list alone for an empty path or a file that is missing or cannot be
// opened. Each line becomes one tip, and a trailing carriage return is removed so CRLF files load
// the same. Blank lines inside the file stay as empty tips.
bool TipList::LoadTips(const QString &path)
{
    if (path.isEmpty())
        return false;
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = f.readAll();
    QList<QByteArray> lines = all.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the end of the last line, not an empty tip
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        m_tips << zz::decodeText(line);
    }
    DoNextTip();
    return true;
}

void TipList::DoNextTip()
{
    if (m_tips.isEmpty())
        return;
    const double r = random ? random() : QRandomGenerator::global()->generateDouble();
    // Maps r in [0, 1) to 1..count: with 5 tips, r = 0 gives 1 and r = 0.99 gives 5. The clamp
    // keeps an injected random that returns 1.0 on the last tip. The same tip can come up twice in
    // a row.
    m_current = static_cast<int>(r * m_tips.size()) + 1;
    m_current = std::clamp(m_current, 1, static_cast<int>(m_tips.size()));
}

QString TipList::currentText() const
{
    if (m_current < 1 || m_current > m_tips.size())
        return {};
    return m_tips.at(m_current - 1);
}

frmTip::frmTip(const QString &tipFilePath, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTip"));
    setWindowTitle(QStringLiteral("Tip of the Day"));
    auto *outer = new QVBoxLayout(this);
    auto *Label1 = new QLabel(QStringLiteral("Did you know..."), this);
    QFont hf = Label1->font();
    hf.setPointSize(14);
    hf.setBold(true);
    Label1->setFont(hf);
    outer->addWidget(Label1);
    lblTipText = new QLabel(this);
    lblTipText->setTextFormat(Qt::PlainText);
    lblTipText->setWordWrap(true);
    lblTipText->setMinimumSize(380, 90);
    lblTipText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblTipText->setFrameShape(QFrame::StyledPanel);
    lblTipText->setMargin(10);
    outer->addWidget(lblTipText, 1);

    auto *row = new QHBoxLayout;
    chkLoadTipsAtStartup = new QCheckBox(QStringLiteral("Show tips at startup"), this);
    // The box is checked before the toggled connection exists, so this starting state writes
    // nothing to the settings.
    chkLoadTipsAtStartup->setChecked(true);
    connect(chkLoadTipsAtStartup, &QCheckBox::toggled, this, [](bool on) {
        zz::settings().save(kSection, kKey, on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    row->addWidget(chkLoadTipsAtStartup);
    row->addStretch(1);
    auto *cmdNextTip = new QPushButton(QStringLiteral("&Next Tip"), this);
    auto *cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    connect(cmdNextTip, &QPushButton::clicked, this, [this] {
        m_tips.DoNextTip();
        DisplayCurrentTip();
    });
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(cmdNextTip);
    row->addWidget(cmdOK);
    outer->addLayout(row);
    m_tips.LoadTips(tipFilePath);
}

void frmTip::DisplayCurrentTip()
{
    if (m_tips.count() > 0)
        lblTipText->setText(m_tips.currentText());
}

bool frmTip::showAtStartup()
{
    // A missing key reads as 1, so tips show at startup until the user unticks the box.
    return zz::settings().getInt(kSection, kKey, 1) != 0;
}

bool frmTip::ShowTipOfTheDay(bool forced, const QString &tipFilePath, QWidget *parent)
{
    // Returns whether the dialog was shown; forced shows it even when the setting is off.
    if (!forced && !showAtStartup())
        return false;
    frmTip w(tipFilePath, parent);
    w.DisplayCurrentTip();
    w.exec();
    return true;
}
