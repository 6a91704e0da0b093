#include "shell/StoreHostImpl.h"

#include "platform/basError.h"
#include "services/basApiProgress.h"
#include "services/frmPassword.h"
#include "shell/StartUp.h"
#include "shellbase/CatalogueHold.h"
#include "shellbase/CommandState.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/WindowFunctions.h"
#include "store/CatalogChange.h"
#include "store/CatalogFile.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"

#include <QtCore/QHash>
#include <QtCore/QList>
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
        // What another program wrote over the catalogue that opens as none:
        // that program's doing, told in its words, never an error to send.
        if (writtenByOther(error))
            return;
        basError::HandleError(error, name, action == LogAndPassOn ? LogAndPassOn : LogOnly, QString());
    }
    // The store passes the error on itself (and may be in a destructor,
    // where nothing may leave): what the handler passes on stays here.
    void handleWriteError(const QString &name, const ZError &error) override
    {
        try {
            basError::HandleWriteError(error, name);
        } catch (const ZError &) {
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
    // returned.
    void notice(const store::StoreNotice &notice) override
    {
        const QString text = noticeText(notice);
        for (const Waiting &w : m_notices)
            if (w.text == text)
                return;
        using Kind = store::StoreNotice::Kind;
        const bool byOther = notice.kind == Kind::FileReplaced || notice.kind == Kind::FileCut;
        if (byOther)
            m_otherWrote[notice.path] = store::probeCatalogue(notice.path, true);
        m_notices.push_back({text, byOther ? notice.path : QString()});
        QTimer::singleShot(0, qApp, [this] { showNotices(); });
    }

private:
    // A damaged file the store found where it told, in the same reading,
    // that another program replaced or cut the catalogue, the file still as
    // it was then (read again and again by the views meanwhile).
    bool writtenByOther(const ZError &error) const
    {
        if (store::refusedReason(error) != store::Refused::Damaged)
            return false;
        const auto it = m_otherWrote.constFind(error.paths().value(2));
        if (it == m_otherWrote.constEnd())
            return false;
        using store::CatalogChange;
        const CatalogChange change = store::changeBetween(*it, store::probeCatalogue(it.key(), true));
        return change == CatalogChange::Same || change == CatalogChange::Light || change == CatalogChange::Unsure;
    }

    // A notice, and the catalogue whose other program's writing it tells
    // (empty for any other).
    struct Waiting
    {
        QString text, otherProgramAt;
    };

    void showNotices()
    {
        if (m_notices.isEmpty())
            return;
        // Another program's writing met under a command's dialog (an export,
        // a report, reading too) waits for the command's end: where the
        // command told it, its box is the one.
        if (!m_notices.front().otherProgramAt.isEmpty() && commandUnderWay() && QApplication::activeModalWidget()) {
            QTimer::singleShot(50, qApp, [this] { showNotices(); });
            return;
        }
        const Waiting next = m_notices.takeFirst();
        // In turn with what the start tells (a catalogue opened for viewing
        // and why): one box at a time, never one over another.
        if (next.otherProgramAt.isEmpty() || !store::takeToldOtherProgram(next.otherProgramAt))
            basCommon::tellOnceTheWindowIsUp(next.text);
        if (!m_notices.isEmpty())
            QTimer::singleShot(0, qApp, [this] { showNotices(); });
    }

    QList<Waiting> m_notices;
    // Each catalogue another program replaced or cut, as the store found it.
    QHash<QString, store::CatalogProbe> m_otherWrote;
    bool m_waiting = false;
};

} // namespace

void installStoreHost()
{
    static StoreHost host;
    store::setHost(&host);
}

} // namespace zz
