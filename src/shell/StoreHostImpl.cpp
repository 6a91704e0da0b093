#include "shell/StoreHostImpl.h"

#include "platform/MsgBox.h"
#include "platform/basError.h"
#include "services/basApiProgress.h"
#include "services/frmPassword.h"
#include "shellbase/CatalogueHold.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/WindowFunctions.h"
#include "store/CatalogFile.h"
#include "store/StoreHost.h"
#include "store/ViewPause.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace zz {

namespace {

class StoreHost : public store::IStoreHost
{
public:
    QString defaultFont() override { return ProgramSettings.DefaultFont; }
    bool askPassword(const QString &expected) override { return frmPassword::AskPassword(expected); }
    void statusPanel(const QString &text, int seconds) override
    {
        basCommon::cPanel(1, text, static_cast<int16_t>(seconds));
    }
    void progressShow(int32_t maximum) override { basApiProgress::ProgressShow(maximum); }
    void progressNext() override { basApiProgress::ProgressNext(); }
    void progressHide() override { basApiProgress::ProgressHide(); }
    // The store logs an error and then passes it on to its caller itself.
    void handleError(const QString &name, int action, const ZError &error) override
    {
        basError::HandleError(error, name, action == LogAndPassOn ? LogAndPassOn : LogOnly, QString());
    }
    void handleWriteError(const QString &name, const ZError &error) override
    {
        basError::HandleWriteError(error, name);
    }
    // Long walks keep the window alive, but not at the cost of the walk.
    // While the window runs its events no view holds its lock, so that
    // another window's change is never kept waiting by a walk here: a file
    // changed meanwhile is read afresh (the file's generation tells the
    // walk), and a view that cannot be had back refuses the walk's next
    // read with CatalogBusy: the yield's answer is not needed here.
    void yield() override
    {
        if (!m_clock.isValid() || m_clock.elapsed() >= 50) {
            ++m_yielding;
            struct Out
            {
                int &depth;
                ~Out() { --depth; }
            } out{m_yielding};
            static_cast<void>(store::LongRead().yield([] { QCoreApplication::processEvents(); }));
            m_clock.restart();
        }
    }
    // No events run while a change waits: the cursor and the status bar are
    // drawn at once instead.
    void waitingFor(const QString &path) override
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        basCommon::cPanel(1, waitingForReadersText(path), 0);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->repaint();
        m_waiting = true;
    }
    void waitingEnded() override
    {
        if (!m_waiting)
            return;
        m_waiting = false;
        QGuiApplication::restoreOverrideCursor();
        basCommon::cPanel(1, QString(), 0);
    }

    // Told from inside a store call, which may hold the change lock or a
    // view's lock until it returns: a message box waiting for the user
    // would keep every other window waiting too. Shown once the call has
    // returned, and not from inside a walk's yield (still inside the call).
    void notice(const QString &text) override
    {
        if (m_notices.contains(text))
            return;
        m_notices << text;
        QTimer::singleShot(0, qApp, [this] { showNotices(); });
    }

private:
    void showNotices()
    {
        if (m_notices.isEmpty())
            return;
        if (m_yielding > 0) {
            QTimer::singleShot(100, qApp, [this] { showNotices(); });
            return;
        }
        const QString text = m_notices.takeFirst();
        basMsgBox::uMsgBox(text, zz::OkOnly, 10);
        if (!m_notices.isEmpty())
            QTimer::singleShot(0, qApp, [this] { showNotices(); });
    }

    QStringList m_notices;
    int m_yielding = 0;
    QElapsedTimer m_clock;
    bool m_waiting = false;
};

} // namespace

void installStoreHost()
{
    static StoreHost host;
    store::setHost(&host);
}

} // namespace zz
