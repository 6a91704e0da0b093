/*
 * Runs the search window: two tab pages collect the criteria, and btnOk_Click runs a SearchRun to
 * its end while a Sink batches the hits into the results model and lets events in at each yield.
 * Because events flow during a run, the window can be closed or its controls used mid-run, so the
 * Sink and btnOk_Click check a QPointer before touching the window. The program-wide
 * searchWindowState() carries the stop flag, hit following and first-hit display, the sort column
 * and the Hit* ids of the chosen row. extractListItemInfo must run before the list's commands read
 * those ids. Host services go through ISearchHost, with a shared default when none is given.
 */
#include "search/frmSearch.h"

#include "controls/DrawSupport.h"
#include "controls/uTabStrip.h"
#include "platform/MsgBox.h"
#include "platform/NodeKeys.h"
#include "platform/OleTypes.h"
#include "platform/gui/OleColors.h"
#include "platform/basError.h"
#include "search/SearchReport.h"
#include "search/SearchResultsModel.h"
#include "search/basSearch.h"
#include "services/ImageSupport.h"
#include "services/ToolTip.h"
#include "services/basApiProgress.h"
#include "shellbase/CommandState.h"
#include "shellbase/ProgramSettings.h"
#include "shellbase/WindowFunctions.h"
#include "shellbase/basLaunch.h"
#include "store/StoreHost.h"
#include "store/basClasses.h"
#include "store/classData.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QShortcutEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeView>

namespace zz::search {

namespace {

// Roles on each category combo item: the category id (0 for "All"), the sort key (category path,
// "\T:" and the id), and the plain name without the indent spaces the item text carries.
constexpr int kRoleTag = Qt::UserRole;
constexpr int kRoleKey = Qt::UserRole + 1;
constexpr int kRoleName = Qt::UserRole + 2;
// The designed width of a result column; RestoreDefaults also stores it as the column's tag, which
// fitColumns reads as that column's least width.
constexpr int kDefaultColumnTwips = 1500;
// The designed button size, which Form_Resize only ever enlarges, and the fixed height of the tab
// strip.
constexpr int kButtonWidth = 90, kButtonHeight = 25, kStripHeight = 170;
// A fitted result column stops at about this many characters (long paths
// would otherwise push the others out of sight); the text never touches
// the column's edge.
constexpr int kMostColumnChars = 60, kColumnSlack = 8;

// One default host is shared by every window made without one, so m_host is never null and no call
// through it needs a check.
ISearchHost &fallbackHost()
{
    static ISearchHost host;
    return host;
}

int px(int twips)
{
    return zz::twipsToPixels(twips);
}

// A label that toggles its check box when clicked.
QLabel *clickLabel(const QString &text, QWidget *parent, QCheckBox *box, QObject *filter)
{
    // The buddy lets the label's mnemonic reach the box; the filter and the "toggles" property let
    // eventFilter flip the box on a mouse press on the label.
    auto *l = new QLabel(text, parent);
    l->setBuddy(box);
    l->installEventFilter(filter);
    l->setProperty("toggles", QVariant::fromValue<QObject *>(box));
    return l;
}

} // namespace

// One state for the whole program, read and written by every frmSearch and by its Sink alike.
SearchWindowState &searchWindowState()
{
    static SearchWindowState state;
    return state;
}

// The lines are joined with CR-LF; Form_Load shows the result as the search field's tool tip.
QString searchTipText()
{
    return QStringList {QStringLiteral("Please enter any search expression"),
                        QStringLiteral("Use wildcards like '*' and '&' in the positions you want."),
                        QStringLiteral("You can also use logical operators like AND or OR"),
                        QStringLiteral(" or use brackets () to group conditions."),
                        QStringLiteral("    eg: Game* AND *Car* AND *Fast"),
                        QStringLiteral("to search for all files having all above words"),
                        QStringLiteral("in the selected search locations.")}
        .join(QStringLiteral("\r\n"));
}

// Collects the hits of a run and hands them to the list in batches, at
// every yield and at the end.
class frmSearch::Sink : public ISearchSink
{
public:
    // m_self turns null if the window is destroyed inside processEvents; m_w is used only after
    // m_self has been checked.
    Sink(frmSearch &w, SearchRun &run) : m_w(w), m_self(&w), m_run(run) {}
    void hit(SearchHit &&h) override
    {
        if (!m_self)
            return;
        // Rows wait in m_pending until the next yield or finish(); only the first hit of an
        // interactive run is flushed at once, because flushHits then clears FirstHitPending.
        m_pending.push_back(SearchResultsModel::makeRow(std::move(h)));
        // The first hit of an interactive run shows the list at once.
        if (searchWindowState().FirstHitPending && zz::ProgramSettings.lInteractiveSearch)
            m_w.flushHits(m_pending);
    }
    void progressShow(int32_t m) override { zz::statusProgress()->ProgressShow(m); }
    void progressNext() override { zz::statusProgress()->ProgressNext(); }
    // The run reports its records in batches: the bar is set once per batch,
    // not once per file.
    void progressAdvance(int32_t steps) override { zz::statusProgress()->ProgressAdvance(steps); }
    void progressHide() override { zz::statusProgress()->ProgressHide(); }
    void yield() override
    {
        if (!m_self)
            return;
        // Flushing before processEvents lets the rows found so far appear while the user can
        // scroll or press Stop.
        m_w.flushHits(m_pending);
        QCoreApplication::processEvents();
        // The window may have been closed meanwhile: the run ends quietly.
        if (!m_self || searchWindowState().StopSearch)
            m_run.stop();
    }
    // Pending rows belong to the abandoned pass and are dropped even when the window is gone;
    // clearing the model and setting FirstHitPending again lets the new pass show its first hit at
    // once.
    void restarted() override
    {
        m_pending.clear();
        if (!m_self)
            return;
        m_w.m_model->clear();
        searchWindowState().FirstHitPending = true;
        basCommon::cPanel(1,
                          QStringLiteral("The catalog was changed in another Zozivo window: the search started again."),
                          10);
    }
    // Reads the check box live, so ticking or clearing it during a run takes effect; once the
    // window is gone the run keeps the value it passed in.
    bool searchZip(bool initial) override { return m_self ? m_w.chkZip->isChecked() : initial; }
    // Called by btnOk_Click after run() returns, for the rows found since the last yield.
    void finish()
    {
        if (m_self)
            m_w.flushHits(m_pending);
    }

private:
    frmSearch &m_w;
    QPointer<frmSearch> m_self;
    SearchRun &m_run;
    std::vector<ResultRow> m_pending;
};

// The panels exist before buildPages, which places the page controls on them; Form_Load comes last
// because it uses every widget made here.
frmSearch::frmSearch(ISearchHost *host, QWidget *parent) : QWidget(parent), m_host(host ? host : &fallbackHost())
{
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral("Search"));
    uTabStrip1 = new zz::uTabStrip(this);
    uTabStrip1->setObjectName(QStringLiteral("uTabStrip1"));
    for (int i = 0; i < 2; ++i) {
        picPanel[size_t(i)] = new QWidget(this);
        picPanel[size_t(i)]->setObjectName(QStringLiteral("picPanel%1").arg(i));
        picPanel[size_t(i)]->installEventFilter(this);
    }
    buildPages();

    // setAutoDefault(false) keeps btnOK the only button that Enter presses.
    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        b->resize(kButtonWidth, kButtonHeight);
        return b;
    };
    btnOK = button("btnOK", QStringLiteral("&Search"));
    btnOK->setDefault(true);
    // Stop shares Search's place and Alt+S; ControlStatus shows only one of the two at a time.
    btnStop = button("btnStop", QStringLiteral("&Stop"));
    btnCancel = button("btnCancel", QStringLiteral("&Close"));
    btnPreview = button("btnPreview", QStringLiteral("&Print"));
    btnExport = button("btnExport", QStringLiteral("E&xport Results"));
    btnStop->setToolTip(QStringLiteral("Ends the search; the rows found so far stay"));
    // A letter of the main window's menus opens that menu: the mnemonics
    // here yield to it (see eventFilter).
    for (QWidget *w : std::initializer_list<QWidget *> {btnOK, btnStop, btnCancel, btnPreview, btnExport})
        w->installEventFilter(this);
    // The commands of the window pass the main window's one gate; Stop and
    // Close are the search's own and act at once.
    connect(btnOK, &QPushButton::clicked, this, [this] { zz::runCommand(this, [this] { btnOk_Click(); }); });
    connect(btnStop, &QPushButton::clicked, this, [this] { btnStop_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
    connect(btnPreview, &QPushButton::clicked, this,
            [this] { zz::runCommand(this, [this] { btnPreview_Click(); }); });
    connect(btnExport, &QPushButton::clicked, this, [this] { zz::runCommand(this, [this] { btnExport_Click(); }); });
    // Enter while a run is under way would start a second run inside the first one's
    // processEvents; m_running refuses it.
    connect(fldSearchFor, &QLineEdit::returnPressed, this, [this] {
        zz::runCommand(this, [this] {
            if (!m_running)
                btnOk_Click();
        });
    });

    // Shown by ControlStatus(false) for the length of a run; Form_Resize then puts it between the
    // tab strip and the list.
    lblStopHint = new QLabel(QStringLiteral("Searching... Click Stop (Alt+S) to end the search; the rows found so "
                                            "far stay."),
                             this);
    lblStopHint->setObjectName(QStringLiteral("lblStopHint"));
    lblStopHint->hide();

    ListView1 = new QTreeView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    m_model = new SearchResultsModel(this);
    // Each row's icon key is resolved through the host when the model asks for it.
    m_model->setIconProvider([this](const QString &key) { return m_host->icon(key); });
    ListView1->setModel(m_model);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setWordWrap(false);
    // Right clicks reach ListView1_MouseDown through eventFilter instead, which opens the host's
    // search menu.
    ListView1->setContextMenuPolicy(Qt::NoContextMenu);
    ListView1->header()->setSectionsMovable(true);
    ListView1->header()->setSectionsClickable(true);
    ListView1->header()->setSectionResizeMode(QHeaderView::Interactive);
    ListView1->header()->setStretchLastSection(false);
    // The viewport's filter handles mouse presses (row choice and popup menu); the view's filter
    // handles key presses, which end the following of new hits.
    ListView1->viewport()->installEventFilter(this);
    ListView1->installEventFilter(this);
    // Sorting is done by the model through ListView1_ColumnClick; the view's own sorting is not
    // switched on.
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, [this](int c) { ListView1_ColumnClick(c); });
    connect(ListView1, &QTreeView::doubleClicked, this,
            [this] { zz::runCommand(this, [this] { ListView1_DblClick(); }); });

    Form_Load();
}

// Setting StopSearch and stopping the run ends a run whose btnOk_Click is still on the stack; that
// call sees its QPointer null and returns without touching the window.
frmSearch::~frmSearch()
{
    // Unloading ends a run that is still walking.
    searchWindowState().StopSearch = true;
    if (m_run)
        m_run->stop();
}

// The positions are designed places; layoutPages later moves the fields right of the wider label
// when a larger font needs the room.
void frmSearch::buildPages()
{
    QWidget *p0 = picPanel[0];
    auto *label1 = new QLabel(QStringLiteral("Search &For"), p0);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->move(8, 10);
    fldSearchFor = new QLineEdit(p0);
    fldSearchFor->setObjectName(QStringLiteral("fldSearchFor"));
    fldSearchFor->move(130, 6);
    label1->setBuddy(fldSearchFor);
    // The filter lets a shortcut on this label open the main window's menu of the same letter
    // instead.
    label1->installEventFilter(this);
    auto *label2 = new QLabel(QStringLiteral("Search &Category"), p0);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->move(8, 42);
    cboCategory = new QComboBox(p0);
    cboCategory->setObjectName(QStringLiteral("cboCategory"));
    cboCategory->move(130, 38);
    label2->setBuddy(cboCategory);
    label2->installEventFilter(this);
    chkZip = new QCheckBox(p0);
    chkZip->setObjectName(QStringLiteral("chkZip"));
    chkZip->move(130, 72);
    QLabel *lblZip = clickLabel(QStringLiteral("Search Within Zip Files"), p0, chkZip, this);
    lblZip->setObjectName(QStringLiteral("lblZip"));
    lblZip->move(150, 72);

    QWidget *p1 = picPanel[1];
    auto *label3 = new QLabel(QStringLiteral("Search Criteria"), p1);
    label3->setObjectName(QStringLiteral("Label3"));
    label3->move(8, 6);
    const char *const optionLabels[] = {" Whole Word", " Beginning", " Anywhere"};
    // The index of each option is the match mode btnOk_Click sends: 0 whole word, 1 beginning, 2
    // anywhere, the values of SearchMatchMode.
    for (int i = 0; i < 3; ++i) {
        auto *o = new QRadioButton(p1);
        o->setObjectName(QStringLiteral("Option1(%1)").arg(i));
        o->move(10, 28 + 22 * i);
        Option1[size_t(i)] = o;
        (new QLabel(QLatin1String(optionLabels[i]), p1))->move(30, 28 + 22 * i);
    }
    // Anywhere is the mode a fresh window starts with.
    Option1[2]->setChecked(true);
    // Each entry writes the box it creates into the member it points at; the boxes stand 20 pixels
    // apart, so the six fill y 6 to 106.
    const struct
    {
        QCheckBox **box;
        const char *name;
        const char *label;
        bool checked;
    } boxes[] = {
        {&chkCDNames, "chkCDNames", "Search CD Names", true},
        {&chkPathNames, "chkPathNames", "Search Path Names", true},
        {&chkFileNames, "chkFileNames", "Search Filenames", true},
        {&chkComments, "chkComments", "Search Comments", true},
        {&chkExtra, "chkExtra", "Search Additional Attributes", true},
        {&chkCaseSensitive, "chkCaseSensitive", "Case Sensitive", false},
    };
    int y = 6;
    for (const auto &b : boxes) {
        auto *c = new QCheckBox(p1);
        c->setObjectName(QLatin1String(b.name));
        c->setChecked(b.checked);
        c->move(200, y);
        clickLabel(QLatin1String(b.label), p1, c, this)->move(220, y);
        *b.box = c;
        y += 20;
    }
}

// Finds by object name among all descendants, so it returns null when no check box bears the name.
QCheckBox *frmSearch::check(const QString &name) const
{
    return findChild<QCheckBox *>(name);
}

QPushButton *frmSearch::button(const QString &name) const
{
    return findChild<QPushButton *>(name);
}

// ---------------------------------------------------------------------------
// Loading, activation, layout

void frmSearch::Form_Load()
{
    // LogOnly: a failure here is logged and the window still opens. RestoreDefaults comes before
    // RestoreSettings so that saved widths override the designed ones; ControlStatus(true) leaves
    // Search shown and Stop hidden.
    basError::trap("frmSearch.Form_Load", zz::LogOnly, QString(), [&] {
        fldSearchFor->clear();
        ResetFonts();
        uTabStrip1->setBorderGap(5);
        uTabStrip1->setTabHeight(22);
        btnExport->setVisible(true);
        btnExport->setEnabled(false);
        btnPreview->setVisible(true);
        btnPreview->setEnabled(false);
        ListView1->setVisible(false);
        SearchTip = std::make_unique<cToolTip>();
        SearchTip->setStyle(2);
        SearchTip->setBkColor(0xC0FFFF);
        SearchTip->setTxtColor(0x800000);
        SearchTip->setVisibleTime(5000);
        SearchTip->SetToolTipObj(fldSearchFor, searchTipText(), false);
        SetTabs(QStringLiteral("Search"), QStringLiteral("Options"));
        RestoreDefaults();
        RestoreSettings();
        btnStop->move(btnOK->pos());
        ControlStatus(true);
        KeepPageTextReadable();
    });
    // The starting size, which Form_Resize lays the controls out from.
    resize(760, 480);
}

void frmSearch::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Form_Activate();
}

// Called on every show, but m_categoriesLoaded makes the body run once; SetStartupCategory calls
// it before a first show so the combo is filled.
void frmSearch::Form_Activate()
{
    basError::trap("frmSearch.Form_Activate", zz::LogOnly, QString(), [&] {
        if (m_categoriesLoaded)
            return;
        basCommon::MenuState(zz::StateSearch);
        FillCategories();
        // Focuses the text field only when the tab strip is on the tab SetTabs selects.
        if (uTabStrip1->SelectedTab() == 1)
            fldSearchFor->setFocus();
    });
}

void frmSearch::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A progress bar left over from a run or a report is hidden when the window is hidden.
    basError::trap("frmSearch.Form_Deactivate", zz::LogOnly, QString(), [] { zz::statusProgress()->ProgressHide(); });
}

void frmSearch::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

// Worked case with designed button sizes and width 760: left = 760 - 108 = 652, Search at y 8,
// Close at 8 + 25 + 6 = 39, strip 7 to 645 wide 638, Export at 7 + 170 - 25 = 152, Print at 127.
// Any exception is swallowed.
void frmSearch::Form_Resize()
{
    // A window smaller than its layout simply shows less.
    try {
        RefillBackgrounds();
        const int w = width(), h = height();
        // The designed size is the least: a larger font or a roomier style
        // widens the whole column to the caption that needs most.
        QSize button(kButtonWidth, kButtonHeight);
        for (QPushButton *b : {btnOK, btnStop, btnCancel, btnPreview, btnExport})
            button = button.expandedTo(b->sizeHint());
        for (QPushButton *b : {btnOK, btnStop, btnCancel, btnPreview, btnExport})
            b->resize(button);
        const int left = w - int(1.2 * btnOK->width());
        btnOK->move(left, 8);
        btnCancel->move(left, 8 + button.height() + 6);
        btnStop->move(btnOK->pos());
        uTabStrip1->setGeometry(7, 7, std::max(0, left - 14), kStripHeight);
        btnExport->move(left, 7 + kStripHeight - btnExport->height());
        btnPreview->move(left, btnExport->y() - btnPreview->height());
        // The list starts 3 pixels under the strip (y 180 here), and lower by the hint's height
        // plus 3 while the stop hint shows; std::max keeps every size from going negative.
        int top = uTabStrip1->y() + uTabStrip1->height() + 3;
        if (!lblStopHint->isHidden()) {
            const int hintHeight = lblStopHint->sizeHint().height();
            lblStopHint->setGeometry(uTabStrip1->x(), top, std::max(0, w - uTabStrip1->x() - 7), hintHeight);
            top += hintHeight + 3;
        }
        ListView1->setGeometry(uTabStrip1->x(), top, std::max(0, w - uTabStrip1->x() - 7), std::max(0, h - top));
        // The strip is redrawn last, after its geometry and the buttons around it have settled.
        uTabStrip1->DrawTab();
    } catch (...) {
    }
}

// Worked case: a label at x 8 whose text needs 100 pixels gives 8 + 100 + 8 = 116, less than 130,
// so the fields stay at 130; the field width is the panel's width less the left edge and 7, but at
// least 60.
void frmSearch::layoutPages()
{
    basError::trap("frmSearch.picPanel_Resize", zz::LogOnly, QString(), [&] {
        // The fields stand right of the wider label: the designed place
        // unless a larger font needs more room.
        QWidget *p0 = picPanel[0];
        int labels = 0;
        for (const char *name : {"Label1", "Label2"})
            if (auto *l = p0->findChild<QLabel *>(QLatin1String(name))) {
                l->resize(l->sizeHint());
                labels = std::max(labels, l->x() + l->width() + 8);
            }
        const int fieldLeft = std::max(130, labels);
        fldSearchFor->move(fieldLeft, fldSearchFor->y());
        cboCategory->move(fieldLeft, cboCategory->y());
        chkZip->move(fieldLeft, chkZip->y());
        if (auto *l = p0->findChild<QLabel *>(QStringLiteral("lblZip"))) {
            l->resize(l->sizeHint());
            l->move(fieldLeft + 20, l->y());
        }
        const int width = std::max(60, p0->width() - fieldLeft - 7);
        fldSearchFor->resize(width, fldSearchFor->sizeHint().height());
        cboCategory->resize(width, cboCategory->sizeHint().height());
    });
}

// Only works when the window is embedded (its top-level window is another): it searches the
// visible menu bars directly under that window for an enabled action with a menu whose mnemonic
// equals the key, and opens it. A standalone window returns false and keeps its own shortcut.
bool frmSearch::openMenuOfLetter(const QKeySequence &key)
{
    QWidget *top = window();
    if (top == this)
        return false;
    for (QMenuBar *bar : top->findChildren<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!bar->isVisible())
            continue;
        for (QAction *a : bar->actions())
            if (a->isVisible() && a->isEnabled() && a->menu() && QKeySequence::mnemonic(a->text()) == key) {
                bar->setActiveAction(a);
                return true;
            }
    }
    return false;
}

bool frmSearch::eventFilter(QObject *watched, QEvent *event)
{
    // picPanel[0] is the only panel whose resize relays the page out.
    if (watched == picPanel[0] && event->type() == QEvent::Resize)
        layoutPages();
    // "Search &For" and "&File" share Alt+F (and "&Close", "&CD" Alt+C):
    // the menus keep their letters, as everywhere else in the program.
    if (event->type() == QEvent::Shortcut && openMenuOfLetter(static_cast<QShortcutEvent *>(event)->key()))
        return true;
    if (event->type() == QEvent::MouseButtonPress) {
        // Objects without the "toggles" property give a null pointer here, so only the labels made
        // by clickLabel flip a box.
        if (auto *box = qobject_cast<QCheckBox *>(watched->property("toggles").value<QObject *>())) {
            box->setChecked(!box->isChecked());
            return true;
        }
        if (watched == ListView1->viewport()) {
            auto *m = static_cast<QMouseEvent *>(event);
            // The press selects the row first; the menu then acts on it.
            const QModelIndex at = ListView1->indexAt(m->position().toPoint());
            if (at.isValid())
                ListView1->setCurrentIndex(at);
            ListView1_MouseDown(m->button(), m->globalPosition().toPoint());
            // Only a right press is eaten, so the view does not act on it; a left press goes on to
            // the view for its usual selection.
            return m->button() == Qt::RightButton;
        }
    }
    // Any key in the list stops flushHits from moving the current row to each new batch, so the
    // user's choice is kept.
    if (watched == ListView1 && event->type() == QEvent::KeyPress)
        searchWindowState().FollowHits = false;
    return QWidget::eventFilter(watched, event);
}

void frmSearch::SetTabs(const QString &first, const QString &second)
{
    // LogAndPassOn: a failure is logged and passed to the caller's trap (Form_Load's). An empty
    // caption adds no tab.
    basError::trap("frmSearch.SetTabs", zz::LogAndPassOn, QString(), [&] {
        uTabStrip1->Clear();
        const auto tabWidth = [&](const QString &caption) { return uTabStrip1->FittedTabWidth(60, caption); };
        if (!first.isEmpty())
            uTabStrip1->AddTab(tabWidth(first), QStringLiteral("tab1"), first, QPixmap(), picPanel[0], false);
        if (!second.isEmpty())
            uTabStrip1->AddTab(tabWidth(second), QStringLiteral("tab2"), second, QPixmap(), picPanel[1], false);
        uTabStrip1->setSelectedTab(1);
        uTabStrip1->DrawTab();
    });
}

// Only the family changes; each widget keeps its own size and style. With no UI font set the
// widgets keep their defaults.
void frmSearch::ResetFonts()
{
    basError::trap("frmSearch.ResetFonts", zz::LogAndPassOn, QString(), [&] {
        if (zz::UiFontName.isEmpty())
            return;
        for (QWidget *w : std::initializer_list<QWidget *> {fldSearchFor, cboCategory, ListView1}) {
            QFont f = w->font();
            f.setFamily(zz::UiFontName);
            w->setFont(f);
        }
    });
}

// The date column gets width 0 and is hidden; its zero tag also makes fitColumns skip it.
void frmSearch::RestoreDefaults()
{
    basError::trap("frmSearch.RestoreDefaults", zz::LogOnly, QString(), [&] {
        QHeaderView *h = ListView1->header();
        QList<int> tags;
        for (int c = 0; c < ResultColumnCount; ++c) {
            const int twips = c == ColInternalDate ? 0 : kDefaultColumnTwips;
            h->resizeSection(c, px(twips));
            tags << twips;
        }
        h->setSectionHidden(ColInternalDate, true);
        zz::setColumnTags(h, tags);
    });
}

void frmSearch::SaveSettings()
{
    // Saved under "search", the same name RestoreSettings reads.
    basError::trap("frmSearch.SaveSettings", zz::LogAndPassOn, QString(),
                   [&] { basCommon::SaveListViewSettings(ListView1->header(), QStringLiteral("search")); });
}

void frmSearch::RestoreSettings()
{
    basError::trap("frmSearch.RestoreSettings", zz::LogAndPassOn, QString(), [&] {
        basCommon::RestoreListViewSettings(ListView1->header(), QStringLiteral("search"));
        // The saved layout may show the date column, so it is hidden again after restoring.
        ListView1->header()->setSectionHidden(ColInternalDate, true);
    });
}

void frmSearch::RefillBackgrounds()
{
    // The window is tiled only when the background setting is on; the pages' text colour is
    // refreshed either way.
    basError::trap("frmSearch.RefillBackgrounds", zz::LogAndPassOn, QString(), [&] {
        if (zz::ProgramSettings.BackgroundList)
            basImageSupport::TileBackground(this);
        KeepPageTextReadable();
    });
}

void frmSearch::KeepPageTextReadable()
{
    // The pages stand on the tab strip's face, not on the window's picture,
    // whose text colour they would take: black on a dark desktop's face.
    const QColor ground = zz::oleToColor(uint32_t(uTabStrip1->BackColor()));
    const QPalette desktop = QApplication::palette(this);
    const QColor text = zz::readableOn(desktop.color(QPalette::WindowText), ground, desktop);
    // Both pages get the same text colour, since both stand on the same tab strip face.
    for (QWidget *page : picPanel) {
        QPalette pal = page->palette();
        pal.setColor(QPalette::WindowText, text);
        page->setPalette(pal);
    }
}

// ---------------------------------------------------------------------------
// Criteria and run

void frmSearch::ControlStatus(bool enabled)
{
    basError::trap("frmSearch.ControlStatus", zz::LogAndPassOn, QString(), [&] {
        for (QWidget *w : std::initializer_list<QWidget *> {fldSearchFor, chkCDNames, chkComments, chkExtra, chkZip,
                                                            chkFileNames, chkPathNames, Option1[0], Option1[1],
                                                            Option1[2]})
            w->setEnabled(enabled);
        btnOK->setVisible(enabled);
        btnStop->setVisible(!enabled);
        btnStop->raise();
        lblStopHint->setVisible(!enabled);
        Form_Resize();
        searchWindowState().StopSearch = false;
    });
}

// "All" goes in first with tag 0 and an empty key, which compares below every other key, so it
// stays at the top. Each category is inserted before the first item whose key compares greater
// (or, for an equal key, whose name does); a key holding two backslashes is indented by four
// spaces.
void frmSearch::FillCategories()
{
    basError::trap("frmSearch.FillCategories", zz::LogOnly, QString(), [&] {
        cboCategory->clear();
        cboCategory->addItem(m_host->icon(basClasses::GetCatIconKey(0)), QStringLiteral("All"));
        cboCategory->setItemData(0, 0, kRoleTag);
        cboCategory->setItemData(0, QString(), kRoleKey);
        cboCategory->setItemData(0, QStringLiteral("All"), kRoleName);
        classData data;
        for (classCat &c = data.GetCatFirst(); !c.isEof(); data.GetCatNext()) {
            const QString name = c.GetCatName();
            const QString key = c.GetCategoryPath() + QStringLiteral("\\T:") + QString::number(c.GetCatId());
            int at = 0;
            for (; at < cboCategory->count(); ++at) {
                const QString k = cboCategory->itemData(at, kRoleKey).toString();
                if (QString::compare(k, key, Qt::CaseSensitive) > 0
                    || (k == key && QString::compare(cboCategory->itemData(at, kRoleName).toString(), name) > 0))
                    break;
            }
            const int indent = 2 * int(key.count(u'\\'));
            cboCategory->insertItem(at, m_host->icon(c.GetCatIconKey()), QString(indent, u' ') + name);
            cboCategory->setItemData(at, c.GetCatId(), kRoleTag);
            cboCategory->setItemData(at, key, kRoleKey);
            cboCategory->setItemData(at, name, kRoleName);
        }
        cboCategory->setCurrentIndex(0);
        m_categoriesLoaded = true;
    });
}

// Fills the combo first if it never was; an id found in no item leaves the choice as it was.
void frmSearch::SetStartupCategory(int32_t id)
{
    basError::trap("frmSearch.SetStartupCategory", zz::LogOnly, QString(), [&] {
        if (!m_categoriesLoaded)
            Form_Activate();
        for (int i = 0; i < cboCategory->count(); ++i)
            if (cboCategory->itemData(i, kRoleTag).toInt() == id) {
                cboCategory->setCurrentIndex(i);
                return;
            }
    });
}

// The flag is also read by Sink::yield, which stops the run at its next yield even when m_run is
// null.
void frmSearch::btnStop_Click()
{
    searchWindowState().StopSearch = true;
    if (m_run)
        m_run->stop();
}

// Close stops any run and sends the window behind the others rather than destroying it.
void frmSearch::btnCancel_Click()
{
    basError::trap("frmSearch.btnCancel_Click", zz::LogOnly, QString(), [&] {
        btnStop_Click();
        m_host->sendBehind(this);
    });
}

void frmSearch::btnOk_Click()
{
    // The search lets events in as it runs: the window's close waits for it.
    const zz::CommandUnderWay underWay;
    // The criteria are read and checked before anything on screen changes, so a refused search
    // leaves the window as it was.
    SearchCriteria c;
    c.text = fldSearchFor->text();
    c.caseSensitive = chkCaseSensitive->isChecked();
    c.cdNames = chkCDNames->isChecked();
    c.pathNames = chkPathNames->isChecked();
    c.fileNames = chkFileNames->isChecked();
    c.comments = chkComments->isChecked();
    c.extra = chkExtra->isChecked();
    c.zip = chkZip->isChecked();
    const QString refusal = SearchRun::check(c);
    if (!refusal.isEmpty()) {
        basMsgBox::uMsgBox(refusal, zz::OkOnly, 14);
        return;
    }
    SearchWindowState &s = searchWindowState();
    btnExport->setEnabled(false);
    btnPreview->setEnabled(false);
    btnCancel->setEnabled(false);
    s.FollowHits = true;
    s.FirstHitPending = true;
    ControlStatus(false);
    basCommon::MenuState(zz::StateBusy);
    // Starts at 0 and takes the index of a checked option, so with none checked the mode is whole
    // word.
    c.matchMode = 0;
    for (int i = 0; i < 3; ++i)
        if (Option1[size_t(i)]->isChecked())
            c.matchMode = i;
    btnExport->setVisible(true);
    btnPreview->setVisible(true);
    ListView1->setVisible(false);
    m_model->clear();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // A combo with no current item (index -1) is read as item 0, "All"; categoryText is the name
    // without the indent.
    const int item = std::max(0, cboCategory->currentIndex());
    c.categoryId = cboCategory->itemData(item, kRoleTag).toInt();
    c.categoryText = cboCategory->itemData(item, kRoleName).toString();

    // The run lives on this stack frame; m_run points at it only while run() is under way, for
    // Stop and the destructor.
    SearchRun run;
    m_run = &run;
    m_running = true;
    QPointer<frmSearch> self(this);
    Sink sink(*this, run);
    const SearchRun::Outcome outcome = run.run(c, sink);
    // The cursor is restored before the QPointer check, so it is put back even when the window was
    // destroyed during the run.
    QGuiApplication::restoreOverrideCursor();
    if (!self)
        return;
    sink.finish();
    m_running = false;
    m_run = nullptr;

    // Without interactive search the list stays hidden through the run and is shown only here,
    // after the last rows are in.
    if (!zz::ProgramSettings.lInteractiveSearch)
        showRows();
    fitColumns();
    ControlStatus(true);
    btnExport->setEnabled(true);
    btnPreview->setEnabled(true);
    btnCancel->setEnabled(true);
    basCommon::MenuState(zz::StateSearch);
    // Only a refused, too complex or failed run shows its message; a run that was stopped or found
    // nothing shows none.
    if ((outcome == SearchRun::Outcome::Refused || outcome == SearchRun::Outcome::TooComplex
         || outcome == SearchRun::Outcome::Failed)
        && !run.message().isEmpty())
        basMsgBox::uMsgBox(run.message(), zz::OkOnly, 14);
}

// Returns false while a run is under way (the run restarts itself and clears the rows through
// Sink::restarted) or when no rows are shown; otherwise it drops the rows and disables Export and
// Print.
bool frmSearch::CatalogueChanged()
{
    if (m_running || m_model->rowCount() == 0)
        return false;
    m_model->clear();
    btnExport->setEnabled(false);
    btnPreview->setEnabled(false);
    return true;
}

void frmSearch::showRows()
{
    ListView1->setVisible(true);
    ListView1->setFocus();
}

// Worked case: an average character of 7 pixels gives most = 420; with least 100 and texts needing
// 250, want = 258 and the column takes 258; texts needing 500 are cut to 420. When most is below
// least the column keeps least.
void frmSearch::fitColumns()
{
    basError::trap("frmSearch.fitColumns", zz::LogOnly, QString(), [&] {
        QHeaderView *h = ListView1->header();
        const QList<int> tags = zz::columnTags(h);
        const int most = ListView1->fontMetrics().averageCharWidth() * kMostColumnChars;
        for (int c = 0; c < ResultColumnCount; ++c) {
            const int least = px(tags.value(c));
            if (h->isSectionHidden(c) || least <= 0)
                continue;
            // Only a width the program gave (the default or the last fit) is
            // the program's to change: one the user dragged or saved stays.
            const int now = h->sectionSize(c);
            if (now != least && now != m_fittedWidth[size_t(c)])
                continue;
            const int texts = static_cast<QAbstractItemView *>(ListView1)->sizeHintForColumn(c);
            const int want = std::max(texts, h->sectionSizeHint(c)) + kColumnSlack;
            const int width = std::clamp(want, least, std::max(least, most));
            h->resizeSection(c, width);
            m_fittedWidth[size_t(c)] = width;
        }
    });
}

// appendRows gives the newest row's place after the model has put it; pending is cleared after the
// move so the Sink can fill it again.
void frmSearch::flushHits(std::vector<ResultRow> &pending)
{
    if (pending.empty())
        return;
    const int newestRow = m_model->appendRows(std::move(pending));
    pending.clear();
    SearchWindowState &s = searchWindowState();
    if (s.FollowHits) {
        // Follows the newest hit, once per batch rather than once per row;
        // in a sorted list it stands where the sort put it, not last.
        const QModelIndex newest = m_model->index(newestRow, 0);
        ListView1->setCurrentIndex(newest);
        ListView1->scrollTo(newest);
    }
    if (zz::ProgramSettings.lInteractiveSearch && s.FirstHitPending) {
        showRows();
        s.FirstHitPending = false;
    }
}

// ---------------------------------------------------------------------------
// Results

void frmSearch::selectRow(int row)
{
    ListView1->setCurrentIndex(m_model->index(row, 0));
}

// The current index can be valid with nothing selected, so both are required; text is the row's
// file name column.
bool frmSearch::selectedRowKey(QString &key, QString &text) const
{
    const QModelIndex i = ListView1->currentIndex();
    if (!i.isValid() || !ListView1->selectionModel()->isRowSelected(i.row(), {}))
        return false;
    key = m_model->row(i.row()).key;
    text = m_model->row(i.row()).texts[ColFileName];
    return true;
}

// Worked cases: "a.ZIP" is true, "zip" (no dot) and "a." (nothing after the dot) are false.
bool frmSearch::hasZipExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && dot < name.size() - 1 && name.mid(dot + 1).compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0;
}

// When no row is chosen or its key cannot be parsed, the Hit* values from before stay in place.
void frmSearch::extractListItemInfo()
{
    basError::trap("frmSearch.extractListItemInfo", zz::LogAndPassOn, QString(), [&] {
        QString key, text;
        ResultLocation loc;
        if (!selectedRowKey(key, text) || !parseResultRowKey(key, loc))
            return;
        SearchWindowState &s = searchWindowState();
        s.HitCatId = loc.catId;
        s.HitCdId = loc.cdId;
        s.HitDirId = loc.dirId;
        s.HitFileId = loc.fileId;
        s.HitZipId = loc.zipId;
        s.HitKind = loc.kind;
    });
}

// The indicator shows the column and order the model sorted by, not the header's own idea of them.
void frmSearch::ShowColumnHeaderIcon()
{
    basError::trap("frmBrowse2.ShowColumnHeaderIcon", zz::LogAndPassOn, QString(), [&] {
        QHeaderView *h = ListView1->header();
        h->setSortIndicatorShown(true);
        h->setSortIndicator(searchWindowState().SortColumn, m_model->sortOrder());
    });
}

// Clicking the column the model is already sorted by turns the order round; any other column, or
// an unsorted list, sorts ascending.
void frmSearch::ListView1_ColumnClick(int column)
{
    basError::trap("frmSearch.ListView1_ColumnClick", zz::LogOnly, QString(), [&] {
        SearchWindowState &s = searchWindowState();
        Qt::SortOrder order = Qt::AscendingOrder;
        if (m_model->sortedColumn() >= 0 && column == s.SortColumn)
            order = m_model->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        s.SortColumn = int16_t(column);
        m_model->sortRows(column, order);
        // The chosen row moved with the sort: keep it in sight.
        if (const QModelIndex current = ListView1->currentIndex(); current.isValid())
            ListView1->scrollTo(current);
        ShowColumnHeaderIcon();
        // The header flips its own indicator after the click; ours stands.
        QTimer::singleShot(0, this, [this] { ShowColumnHeaderIcon(); });
    });
}

// Only file rows open; a file whose name ends in ".zip" is opened as a zip and the rest as
// ordinary files. A file id of 0 or less opens nothing.
void frmSearch::ListView1_DblClick()
{
    basError::trap("frmSearch.ListView1_DblClick", zz::LogOnly, QString(), [&] {
        QString key, text;
        if (!selectedRowKey(key, text) || basCommon::GetNodeTypeBasedOnKey(key) != zz::NodeFile)
            return;
        extractListItemInfo();
        const SearchWindowState &s = searchWindowState();
        if (s.HitFileId <= 0)
            return;
        if (hasZipExtension(text))
            basCommon::ExecuteZip(s.HitFileId);
        else
            basCommon::ExecuteFile(s.HitFileId);
    });
}

// Called for every press on the list. Launch is offered for directories and files; the zip viewer
// for zip files and for zip entries. Any press ends the following of new hits.
void frmSearch::ListView1_MouseDown(Qt::MouseButton button, const QPoint &globalPos)
{
    try {
        if (button == Qt::RightButton) {
            QString key, text;
            extractListItemInfo();
            bool launch = false, viewZip = false;
            if (selectedRowKey(key, text)) {
                const int32_t kind = searchWindowState().HitKind;
                launch = kind == zz::NodeDirectory || kind == zz::NodeFile;
                // A zip entry's commands act on the zip it lies in.
                viewZip = (kind == zz::NodeFile && hasZipExtension(text)) || kind == KindZipEntry;
            }
            m_host->popupSearchMenu(globalPos, launch, viewZip);
        }
    } catch (...) {
        basError::HandleError(QStringLiteral("frmSearch.ListView1_MouseDown"), zz::LogOnly, QString());
    }
    searchWindowState().FollowHits = false;
}

// A zip entry opens the zip it lies in, through HitFileId, the same as a zip file does.
void frmSearch::popSearchLaunch_Click()
{
    basError::trap("frmSearch.popSearchLaunch_Click", zz::LogOnly, QString(), [&] {
        QString key, text;
        if (!selectedRowKey(key, text))
            return;
        extractListItemInfo();
        const SearchWindowState &s = searchWindowState();
        if (s.HitKind == zz::NodeDirectory)
            basCommon::ExecuteDir(s.HitDirId);
        else if (s.HitKind == zz::NodeFile && hasZipExtension(text))
            zz::launchHost().ShowZip(s.HitFileId);
        else if (s.HitKind == zz::NodeFile)
            basCommon::ExecuteFile(s.HitFileId);
        else if (s.HitKind == KindZipEntry)
            zz::launchHost().ShowZip(s.HitFileId);
    });
}

// Each kind passes the id of its own level; kind 0 is shown as a CD. Other kinds do nothing.
void frmSearch::popSearchProperties_Click()
{
    basError::trap("frmSearch.popSearchProperties_Click", zz::LogOnly, QString(), [&] {
        extractListItemInfo();
        const SearchWindowState &s = searchWindowState();
        switch (s.HitKind) {
        case zz::NodeCategory:
            m_host->showProperties(int16_t(s.HitKind), s.HitCatId);
            break;
        case 0:
        case zz::NodeCd:
        case zz::NodeFolder:
        case zz::NodeAudioCd:
            m_host->showProperties(int16_t(s.HitKind), s.HitCdId);
            break;
        case zz::NodeDirectory:
            m_host->showProperties(int16_t(s.HitKind), s.HitDirId);
            break;
        case zz::NodeFile:
            m_host->showProperties(int16_t(s.HitKind), s.HitFileId);
            break;
        case KindZipEntry:
            m_host->showProperties(int16_t(KindZipEntry), s.HitZipId);
            break;
        default:
            break;
        }
    });
}

// The host's chosen browser decides which view to highlight in; the window is sent behind only
// when the highlight succeeded.
void frmSearch::popSearchSyncDefault_Click()
{
    basError::trap("frmSearch.popSearchSyncDefault_Click", zz::LogOnly, QString(), [&] {
        QString key, text;
        if (!selectedRowKey(key, text))
            return;
        extractListItemInfo();
        const SearchWindowState &s = searchWindowState();
        const bool done = m_host->explorerChosen()
            ? m_host->highlightInExplorer(s.HitCatId, s.HitCdId, s.HitDirId, s.HitFileId, false, false)
            : m_host->highlightInStandard(s.HitCdId, s.HitDirId, s.HitFileId, false, false);
        if (done)
            m_host->sendBehind(this);
    });
}

void frmSearch::popSearchSyncExplorer_Click()
{
    basError::trap("frmSearch.popSearchSyncExplorer_Click", zz::LogOnly, QString(), [&] {
        extractListItemInfo();
        const SearchWindowState &s = searchWindowState();
        m_host->highlightInExplorer(s.HitCatId, s.HitCdId, s.HitDirId, s.HitFileId, true, true);
    });
}

void frmSearch::popSearchSyncTraditional_Click()
{
    basError::trap("frmSearch.popSearchSyncTraditional_Click", zz::LogOnly, QString(), [&] {
        extractListItemInfo();
        const SearchWindowState &s = searchWindowState();
        m_host->highlightInStandard(s.HitCdId, s.HitDirId, s.HitFileId, true, true);
    });
}

void frmSearch::popSearchViewZip_Click()
{
    basError::trap("frmSearch.popSearchViewZip_Click", zz::LogOnly, QString(),
                   [&] { zz::launchHost().ShowZip(searchWindowState().HitFileId); });
}

// The export dialog gets the model itself, so it sees the rows in their current order.
void frmSearch::btnExport_Click()
{
    const zz::CommandUnderWay underWay;
    if (m_model->rowCount() == 0) {
        basMsgBox::uMsgBox(QStringLiteral("Nothing to Export!!"), zz::OkOnly, 14);
        return;
    }
    m_host->showSearchExport(m_model);
}

// ---------------------------------------------------------------------------
// Report

void frmSearch::btnPreview_Click()
{
    const zz::CommandUnderWay underWay;
    if (m_model->rowCount() == 0) {
        basMsgBox::uMsgBox(QStringLiteral("Nothing to Print!!"), zz::OkOnly, 14);
        return;
    }
    // No report preview available ends with a notice instead of a report.
    if (!reportPreview()) {
        notAvailable(QStringLiteral("The report preview"));
        return;
    }
    PreviewList();
}

// The guard's cleanup runs only when the report building threw: on the normal path the same steps
// run inline and set done first. done is set before PrintEnd, so a failure inside PrintEnd does
// not restore a second time.
void frmSearch::PreviewList()
{
    // Whatever happens while the report is built, the main window comes back.
    struct Restore
    {
        ISearchHost *host;
        bool done = false;
        ~Restore()
        {
            if (done)
                return;
            basCommon::cPanel(1, QString(), 0);
            zz::statusProgress()->ProgressHide();
            host->setMainWindowEnabled(true);
            QGuiApplication::restoreOverrideCursor();
            basCommon::MenuState(zz::StateSearch);
        }
    } restore {m_host};
    basError::trap("frmSearch.PreviewList", zz::LogAndPassOn, QString(), [&] {
        ISearchReportPreview *preview = reportPreview();
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Events are let in so the wait cursor, and then the status text, are drawn before the
        // report is built.
        QCoreApplication::processEvents();
        basCommon::cPanel(1, QStringLiteral("Creating Search Results Report"), 0);
        basCommon::MenuState(zz::StateBusy);
        QCoreApplication::processEvents();
        writeSearchReport(*preview, *m_model, basSearch::parameters());
        basCommon::cPanel(1, QString(), 0);
        zz::statusProgress()->ProgressHide();
        m_host->setMainWindowEnabled(true);
        QGuiApplication::restoreOverrideCursor();
        restore.done = true;
        // The preview shows in front; the search window and its results stay
        // where they are, to be printed again or used further.
        preview->PrintEnd();
    });
}

} // namespace zz::search
