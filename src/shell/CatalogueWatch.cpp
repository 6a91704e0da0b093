// The main window beside another window that changes its catalogue: the
// checks and the first fill put off while a change is being written, the
// status bar saying why, and the views built again from the file once it
// was changed or replaced there.
#include "shell/frmMenu.h"

#include "platform/MsgBox.h"
#include "platform/basError.h"
#include "shell/ShellInterfaces.h"
#include "shell/StartUp.h"
#include "shellbase/CatalogueHold.h"
#include "shellbase/CommandState.h"
#include "shellbase/ShellGlobals.h"
#include "store/CatalogChange.h"
#include "store/CatalogFile.h"
#include "store/StoreErrors.h"
#include "store/StoreHost.h"

#include <QtCore/QPointer>
#include <QtCore/QScopedValueRollback>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Whether the file changed since the window last built its views from it,
// as the store decides it for every reader.
bool changedSince(const zz::store::CatalogProbe &seen, const zz::store::CatalogProbe &now)
{
    const zz::store::CatalogChange change = zz::store::changeBetween(seen, now);
    return change != zz::store::CatalogChange::Same && change != zz::store::CatalogChange::Light;
}

// Whether the file this process holds by the name `path` (the window's
// catalogue, by its lock's device and inode) still stands under it; true
// when none is held by it. A name that cannot be looked at is not taken to.
bool heldFileStillNamed(const QString &path)
{
    try {
        return !zz::store::WriterLock::heldUnderAnotherName(zz::store::CatalogFile::realPath(path));
    } catch (const zz::ZError &) {
        return false;
    }
}

// The user's clicks and keys on the main window, before they are answered.
class InputLook : public QObject
{
public:
    InputLook(QWidget *window, std::function<void()> look) : QObject(window), m_window(window), m_look(std::move(look))
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::ContextMenu:
            if (watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == m_window)
                m_look();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_look;
};

} // namespace

bool frmMenu::viewingCatalogue() const
{
    return zz::CatalogReadOnly && !zz::CatalogPath.isEmpty();
}

bool frmMenu::verifyCatalogue(QString *refusal, bool *putOff)
{
    const int busyBefore = m_busyMet;
    auto metChange = [&] {
        *putOff = m_busyMet != busyBefore;
        return *putOff;
    };
    *putOff = false;
    // Nothing is read while a change is being written: the reads would be
    // refused, and the checks with them.
    if (viewingCatalogue() && zz::store::probeCatalogue(zz::CatalogPath).beingChanged) {
        *putOff = true;
        return false;
    }
    bool upgraded = false;
    try {
        upgraded = VerifyUpgrade();
    } catch (...) {
        // A refusal of the store (a journal that cannot be read, what is no
        // file under a name) is told in its own words; a fault was logged
        // by the step itself.
        const zz::ZError error = zz::currentError();
        if (zz::isRefusal(error)) {
            *refusal = zz::userText(error);
            return false;
        }
        upgraded = false;
    }
    if (metChange())
        return false;
    if (!upgraded) {
        *refusal = QStringLiteral("Upgrade Cancelled!!") + kCrLf + QStringLiteral("Nothing To Display?");
        return false;
    }
    // An older file that was not upgraded is not read any further: the
    // integrity check and the password belong to the current format.
    auto *maintenance = zz::shell::subsystems().maintenance;
    const bool sound = maintenance ? maintenance->VerifyDataIntegrity() : true;
    if (metChange())
        return false;
    if (!sound) {
        *refusal = QStringLiteral("Recovery Cancelled!!") + kCrLf + QStringLiteral("Nothing To Display?");
        return false;
    }
    const bool allowed = VerifyPassword();
    if (metChange())
        return false;
    if (!allowed) {
        *refusal = QStringLiteral("Logon Denied!!");
        return false;
    }
    basCommon::StampOwedDate();
    return true;
}

void frmMenu::finishOpening()
{
    const zz::store::CatalogProbe before = zz::store::probeCatalogue(zz::CatalogPath, true);
    QString refusal;
    bool putOff = false;
    const bool opened = verifyCatalogue(&refusal, &putOff);
    if (putOff)
        return putOffOpening();
    m_openPending = false;
    setEnabled(true);
    if (!opened) {
        showRefusal(refusal);
        basCommon::MenuState(zz::StateNoCatalog);
        forgetCatalogue();
        ForcePaint();
        return;
    }
    noteSeen(before);
    m_rebuildWanted.clear();
    qApp->setProperty(zz::kViewsToRebuildProperty, false);
    m_followed.clear();
    // The file is looked at before the user's clicks and keys are answered.
    if (!m_inputLook) {
        m_inputLook = new InputLook(this, [this] { lookBeforeInput(); });
        qApp->installEventFilter(m_inputLook);
    }
    basError::trap("frmMenu.MenuStart", zz::LogOnly, {}, [&] { UpdateHistoryMenus(); });
    if (isExplorerChosen())
        mnuViewExplorer_Click();
    else
        mnuViewPanels_Click();
    basCommon::MenuState(zz::StateBrowsing);
    if (viewingCatalogue())
        m_watchTimer.start();
}

void frmMenu::noteSeen(const zz::store::CatalogProbe &probe)
{
    m_seen = probe;
    m_seenValid = true;
}

void frmMenu::putOffOpening()
{
    // The window is there at once and says why it is empty (unless the
    // other window's change only waits, and may yet be given up); the timer
    // opens the catalogue once the change is written.
    m_openPending = true;
    setEnabled(true);
    basCommon::MenuState(zz::StateNoCatalog);
    if (zz::store::probeCatalogue(zz::CatalogPath).beingChanged) {
        showViewingNote(zz::beingChangedText(zz::CatalogPath));
        m_busyShown = true;
    }
    m_watchTimer.start();
    ForcePaint();
}

void frmMenu::rebuildViews(bool replaced, bool recordsMoved)
{
    // A file put in the catalogue's place (compacted, saved over) or cut
    // shorter holds its records under other ids: the search's rows go. A
    // change in place (an edit, a medium added) leaves every id it lists
    // readable.
    if (m_search && replaced && m_search->CatalogueChanged())
        showViewingNote(zz::searchAgainText());
    RebuildActiveView(recordsMoved);
}

void frmMenu::forgetSearchRows()
{
    if (m_search && m_search->CatalogueChanged())
        SetPanelText(zz::compactedSearchAgainText(), 0);
}

void frmMenu::RebuildActiveView(bool recordsMoved)
{
    // Both views hold record ids of the file they were filled from: the one
    // on view is built again now, the other when it is shown next.
    zz::lRefillBrowse1 = true;
    zz::lRefillBrowse2 = true;
    zz::shell::IBrowseView *view = isExplorerChosen() ? static_cast<zz::shell::IBrowseView *>(m_explorer.get())
                                                      : static_cast<zz::shell::IBrowseView *>(m_standard.get());
    if (!view)
        return;
    if (view->window()->isVisible()) {
        view->Rebuild(recordsMoved);
        return;
    }
    // A viewing window's view hid itself when its file held no catalogue:
    // once the file reads as one again (another program put a catalogue
    // back), it shows again what it holds. A view hidden otherwise stays so,
    // as does a writing window's, which reads on through the file it holds.
    if (!viewingCatalogue() || zz::CatalogPath.isEmpty() || zz::currentCommandState() != zz::StateNoCatalog)
        return;
    view->Rebuild(recordsMoved);
    if (zz::currentCommandState() != zz::StateNoCatalog)
        showDocument(view->window());
}

void frmMenu::watchCatalogue()
{
    if (!viewingCatalogue()) {
        m_watchTimer.stop();
        return;
    }
    const zz::store::CatalogProbe now = zz::store::probeCatalogue(zz::CatalogPath, true);
    if (now.beingChanged) {
        // Kept while it lasts, whatever else the bar said meanwhile.
        showViewingNote(zz::beingChangedText(zz::CatalogPath));
        m_busyShown = true;
        return;
    }
    if (!now.exists)
        return; // a file being put in place; looked at again next time
    if (m_busyShown) {
        m_busyShown = false;
        SetPanelText(QString(), 0);
    }
    // The views are not built again under an operation of this window (a
    // fill that lets events run, a dialog): the next look does it.
    if (m_watching || basError::trapDepth() > 0 || QApplication::activeModalWidget() || zz::commandUnderWay())
        return;
    // Building the views again is a command of its own: a close meanwhile
    // waits for it.
    const zz::CommandUnderWay underWay;
    struct Watching
    {
        bool &on;
        explicit Watching(bool &b) : on(b) { on = true; }
        ~Watching() { on = false; }
    } watching{m_watching};
    using Change = zz::store::CatalogChange;
    const Change change = m_seenValid ? zz::store::changeBetween(m_seen, now) : Change::Replaced;
    bool changed = change != Change::Same && change != Change::Light;
    // Times that could not show a change made within their grain of the
    // last look: the views are built once more when the grain has passed.
    if (change == Change::Unsure)
        changed = !zz::store::withinTimeGrain(std::max(now.mtimeNs, now.ctimeNs), now.takenNs);
    // Another window's opening changes nothing on view.
    if (change == Change::Light)
        noteSeen(now);
    if (!changed && !m_refillWanted && !m_openPending)
        return;
    m_refillWanted = false;
    if (m_openPending) {
        finishOpening();
        return;
    }
    const bool replaced = change == Change::Rewritten || change == Change::Replaced || change == Change::Cut;
    // Only this program's changes in place leave every record where it was;
    // whatever else, or a look whose header could not be read, may have put
    // other records under the ids.
    const bool inPlace = (change == Change::Same || change == Change::Edited || change == Change::Unsure)
        && m_seenValid && m_seen.headerRead && now.headerRead;
    noteSeen(now);
    rebuildViews(replaced, !inPlace);
}

bool frmMenu::catalogueMoved(const zz::ZError &error)
{
    if (error.number() == zz::err::CatalogBusy) {
        // A change of this window refused because another window reads the
        // catalogue, or a file another window is changing read from a
        // window that does not view it (a merge's source): the user asked
        // for it, and is told.
        const zz::store::Held why = zz::store::heldReason(error);
        if ((why != zz::store::Held::BeingChanged && why != zz::store::Held::AboutToChange) || !viewingCatalogue()) {
            tellLater(zz::userText(error));
            return true;
        }
        ++m_busyMet;
        m_refillWanted = true;
        // A change that only waits for views may yet be given up: the timer
        // asks again without a word.
        if (why == zz::store::Held::BeingChanged) {
            showViewingNote(zz::userText(error));
            m_busyShown = true;
        }
        m_watchTimer.start();
        return true;
    }
    // Another program cut the catalogue under this window or wrote over it
    // (another file copied over it in place): one event, however many reads
    // and handlers meet it, told once in its words (nothing was written),
    // never as an error to send; the views are built again from what is
    // there now. Met at an operation's work file (told by the words the user
    // knows it by), or where the file this window holds no longer stands
    // under its name (renamed, moved, deleted, another put there), it is
    // told and the views stay: they read on through the open file, never
    // from whatever the name leads to now.
    using zz::store::Refused;
    const Refused why = zz::store::refusedReason(error);
    const bool byOther = why == Refused::Overwritten;
    if (byOther && error.paths().value(2).isEmpty()) {
        const QString path = error.paths().value(0);
        // Met again by the views being built again from what that program
        // is still writing: the same event, told already; they are built
        // again once more.
        if (m_rebuildingAfterOther && path == m_followed) {
            m_rebuildWanted = path;
            return true;
        }
        // One event, whether the file held is still under the name when the
        // first reader meets it or only once the window took the file now
        // there.
        tellLater(zz::userText(error), QStringLiteral("another program at ") + path);
        if (!heldFileStillNamed(path))
            return true;
        if (viewingCatalogue()) {
            m_refillWanted = true;
            m_watchTimer.start();
        } else {
            m_rebuildWanted = path;
            qApp->setProperty(zz::kViewsToRebuildProperty, true);
            QTimer::singleShot(0, this, [this] { rebuildAfterOther(); });
        }
        return true;
    }
    if (byOther) {
        tellLater(zz::userText(error));
        return true;
    }
    // A record id of the views that the file, changed since they were
    // built, no longer holds: the views are stale, the file is not damaged.
    if (error.number() == zz::store::err::CatalogCorrupt && viewingCatalogue() && m_seenValid
        && changedSince(m_seen, zz::store::probeCatalogue(zz::CatalogPath, true))) {
        m_refillWanted = true;
        m_watchTimer.start();
        return true;
    }
    return false;
}

void frmMenu::rebuildAfterOther()
{
    if (m_rebuildWanted.isEmpty())
        return;
    // Never from inside the command that met it, nor behind a box: looked
    // at again at once while a command runs, less often while a box waits
    // for the user (the box telling it looks again as it closes).
    if (basError::trapDepth() > 0 || QApplication::activeModalWidget() || zz::commandUnderWay()) {
        QTimer::singleShot(QApplication::activeModalWidget() ? 50 : 0, this, [this] { rebuildAfterOther(); });
        return;
    }
    const QString path = std::exchange(m_rebuildWanted, QString());
    // Met again by a later command (a change refused as that program's):
    // the views show that state already, and keep what the user chose.
    if (m_followed != path || changedSince(m_builtFrom, zz::store::CatalogFile::probe(path)))
        buildAgainFrom(path);
    qApp->setProperty(zz::kViewsToRebuildProperty, false);
}

void frmMenu::buildAgainFrom(const QString &path)
{
    const zz::CommandUnderWay underWay;
    m_followed = path;
    // Built again while the views' reading met that program once more, or
    // the file changed under it; a copy still being written is followed at
    // the next click or key.
    for (int tries = 0; tries < 3; ++tries) {
        const zz::store::CatalogProbe before = zz::store::CatalogFile::probe(path);
        {
            const QScopedValueRollback<bool> rebuilding(m_rebuildingAfterOther, true);
            RebuildActiveView();
        }
        // Built from no later state than the one before it: a state that
        // came during the rebuild is built again from, at the latest before
        // the next click.
        m_builtFrom = before;
        const bool metAgain = !std::exchange(m_rebuildWanted, QString()).isEmpty();
        if (!metAgain && !changedSince(before, zz::store::CatalogFile::probe(path)))
            break;
    }
}

void frmMenu::lookBeforeInput()
{
    // A viewing window looks as its watch does; the views of one that
    // holds the catalogue follow another program's writing once it met it.
    if (viewingCatalogue()) {
        if (!m_openPending && !m_watching)
            watchCatalogue();
        return;
    }
    followOther();
}

void frmMenu::followOther()
{
    if (m_followed.isEmpty() || m_rebuildingAfterOther || !m_rebuildWanted.isEmpty())
        return;
    if (m_followed != zz::CatalogPath) {
        m_followed.clear();
        return;
    }
    if (basError::trapDepth() > 0 || QApplication::activeModalWidget() || zz::commandUnderWay())
        return;
    if (!changedSince(m_builtFrom, zz::store::CatalogFile::probe(m_followed)) || !heldFileStillNamed(m_followed))
        return;
    buildAgainFrom(m_followed);
}

void frmMenu::tellRefusal(const zz::ZError &error)
{
    tellLater(zz::userText(error));
}

void frmMenu::forgetToldOnceIdle(const QString &event)
{
    if (!m_toldClosed.contains(event))
        m_toldClosed << event;
    forgetToldClosedOnceIdle(event);
}

void frmMenu::forgetToldClosedOnceIdle(const QString &event)
{
    // Forgotten already when a command began since.
    if (!m_toldClosed.contains(event))
        return;
    if (basError::trapDepth() == 0) {
        m_toldClosed.removeOne(event);
        m_toldLater.removeOne(event);
        return;
    }
    QTimer::singleShot(100, this, [this, event] { forgetToldClosedOnceIdle(event); });
}

void frmMenu::forgetToldBoxesClosed()
{
    if (basError::trapDepth() != 0)
        return;
    for (const QString &event : std::exchange(m_toldClosed, {}))
        m_toldLater.removeOne(event);
}

void frmMenu::tellLater(const QString &text, const QString &event)
{
    const QString told = event.isEmpty() ? text : event;
    if (m_toldLater.contains(told))
        return;
    m_toldLater << told;
    // The same event met again while the box is open, or by the command
    // under way that met it (which may tell it once more where it stops),
    // is that box's.
    QTimer::singleShot(0, this, [this, text, told] {
        const QPointer<frmMenu> self(this); // the box may outlive the window at the program's end
        basMsgBox::uMsgBox(text, zz::OkOnly, 10);
        if (!self)
            return;
        // The views built again meet the event no more; if they did, the
        // box told it.
        rebuildAfterOther();
        forgetToldOnceIdle(told);
    });
}
