#pragma once
// Tip of the day: a random line of the tips file beside the program.

#include <QtWidgets/QDialog>

#include <functional>

class QCheckBox;
class QLabel;

// The tips and the one shown; the random source is injectable for tests.
class TipList
{
public:
    bool LoadTips(const QString &path);
    void DoNextTip();
    int count() const { return static_cast<int>(m_tips.size()); }
    int CurrentTip() const { return m_current; }
    QString currentText() const;
    std::function<double()> random; // [0, 1)

private:
    QStringList m_tips;
    int m_current = 0;
};

class frmTip : public QDialog
{
    Q_OBJECT
public:
    explicit frmTip(const QString &tipFilePath, QWidget *parent = nullptr);

    // Shows the window modally; unless forced, only when the setting allows.
    // Returns false when nothing was shown.
    static bool ShowTipOfTheDay(bool forced, const QString &tipFilePath, QWidget *parent = nullptr);
    static bool showAtStartup();

    void DisplayCurrentTip();
    TipList &tips() { return m_tips; }
    QLabel *lblTipText;
    QCheckBox *chkLoadTipsAtStartup;

private:
    TipList m_tips;
};
