#pragma once
// Divides its area between two controls on either side of a bar the user
// drags; the split is kept as a fraction so the panes keep their proportion
// when the host is resized. A pane may itself be another SplitPanel.

#include "controls/SplitModel.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class SplitPanel : public QWidget
{
    Q_OBJECT
public:
    explicit SplitPanel(QWidget *parent = nullptr);
    ~SplitPanel() override;

    bool HorizontalSplit() const { return m_model.horizontal; }
    void setHorizontalSplit(bool v);
    // The panes become children of the panel.
    QWidget *Control1() const { return m_control1; }
    void setControl1(QWidget *v);
    QWidget *Control2() const { return m_control2; }
    void setControl2(QWidget *v);
    uint8_t SplitPercent() const { return m_model.splitPercent(); }
    // Values above 100 are taken as 100.
    void setSplitPercent(int v);

    QWidget *splitter() const { return m_bar; }
    const zz::SplitModel &model() const { return m_model; }

signals:
    void Resizing();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutPanes();
    void adopt(QWidget *pane);

    zz::SplitModel m_model;
    QPointer<QWidget> m_control1;
    QPointer<QWidget> m_control2;
    QWidget *m_bar = nullptr;
};

namespace zz
{
// The hosts keep their split in the settings section "Defaults" under their
// own key ("browse1_split1", "browse2_split", ...).
void restoreSplitPercent(SplitPanel &panel, const QString &key);
void saveSplitPercent(const SplitPanel &panel, const QString &key);
} // namespace zz
