// The fax list window's layout: its tool bar, grid, legend, status bar,
// menus and shortcut menu, and the commands they share.

#include "TFaxForm.h"

#include "ConsoleIcons.h"
#include "FaxGrid.h"
#include "FaxListModel.h"
#include "Help.h"
#include "QtTrayIcon.h"
#include "SortOrder.h"
#include "Table.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Button = ConsoleIcons::Button;

namespace {

// Passed as the icon of commands that appear only in menus. The command function tests for it
// before casting the number to a Button, so it must stay outside the values of that enumeration.
constexpr int NoIcon = -1;

} // namespace

// ---- layout ----------------------------------------------------------------

QAction* TFaxForm::command(const QString& name, const QString& text, const QString& hint, int icon,
                           bool enabled)
{
    // The window is the parent and so deletes the action; the tool bar and the menus only refer to
    // it.
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    // Hints show as tool tips; the status bar's text pane is for progress.
    a->setToolTip(hint);
    if (icon != NoIcon)
        a->setIcon(ConsoleIcons::themedButton(Button(icon)));
    a->setEnabled(enabled);
    // The name is the key under which the menus, the grid's signals and the purge's icon change
    // find the action again. A second command of the same name would take the first one's place
    // here.
    m_actions.insert(name, a);
    return a;
}

// Needs m_session set, because the model is built on its list. It must run before buildMenus,
// which takes most of its entries out of the actions registered here.
void TFaxForm::buildWindow()
{
    auto* bar = addToolBar(u"Commands"_s);
    bar->setObjectName(u"ToolBar"_s);
    bar->setMovable(false);
    bar->setIconSize(QSize(ConsoleIcons::kButtonSize - 4, ConsoleIcons::kButtonSize - 4));
    QAction* view = command(u"ViewBtn"_s, u"&View/Dispatch..."_s, u"View/Dispatch Selected Fax"_s,
                            int(Button::ViewDispatch), true);
    connect(view, &QAction::triggered, this, &TFaxForm::ViewBtnClick);
    bar->addAction(view);
    // Printing a fax needs both platform services, while the printer setup in buildMenus needs the
    // printers alone. Without either of them the command is still shown, but disabled.
    const bool canPrint = m_platform.printers && m_platform.programs;
    QAction* print =
        command(u"PrintBtn"_s, u"&Print Fax..."_s, u"Print Selected Fax"_s, int(Button::Print), canPrint);
    connect(print, &QAction::triggered, this, &TFaxForm::PrintBtnClick);
    bar->addAction(print);
    QAction* del = command(u"DeleteBtn"_s, u"Delete Selected Fax"_s, u"Mark Fax as Deleted"_s,
                           int(Button::Delete), true);
    connect(del, &QAction::triggered, this, &TFaxForm::DeleteBtnClick);
    bar->addAction(del);
    QAction* info =
        command(u"InfoBtn"_s, u"Fax &Information..."_s, u"Fax Information"_s, int(Button::Information), true);
    // A status tip appears as a temporary message of the status bar while the pointer rests on the
    // command, hiding the text pane for that time.
    info->setStatusTip(u"Fax routing history"_s);
    connect(info, &QAction::triggered, this, &TFaxForm::InfoBtnClick);
    bar->addAction(info);
    bar->addSeparator();
    QAction* sort =
        command(u"SortBtn"_s, u"&Toggle Sort Order"_s, u"Toggle Sort Order"_s, int(Button::Sort), true);
    connect(sort, &QAction::triggered, this, &TFaxForm::SortBtnClick);
    bar->addAction(sort);
    bar->addSeparator();
    QAction* find = command(u"FindBtn"_s, u"&Find..."_s, u"Find"_s, int(Button::Find), true);
    connect(find, &QAction::triggered, this, &TFaxForm::FindBtnClick);
    bar->addAction(find);
    QAction* findNext =
        command(u"FindNextBtn"_s, u"Find &Next"_s, u"Find Next"_s, int(Button::FindNext), true);
    findNext->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(findNext, &QAction::triggered, this, &TFaxForm::FindNextBtnClick);
    bar->addAction(findNext);
    bar->addSeparator();
    // Enabled by the configuration's AUTOROUTE (applySettings).
    QAction* autoRoute = command(u"AutoRouteBtn"_s, u"&ZidaVovadodi Configuration..."_s,
                                 u"ZidaVovadodi Configuration"_s, int(Button::ZidaVovadodi), false);
    connect(autoRoute, &QAction::triggered, this, &TFaxForm::AutoRouteBtnClick);
    bar->addAction(autoRoute);
    QAction* personnel = command(u"PersonnelBtn"_s, u"Personnel &Database..."_s, u"Personnel Database"_s,
                                 int(Button::Personnel), true);
    connect(personnel, &QAction::triggered, this, &TFaxForm::PersonnelBtnClick);
    bar->addAction(personnel);
    bar->addSeparator();
    QAction* config = command(u"ConfigBtn"_s, u"Dorvex &Configuration..."_s, u"Dorvex Configuration"_s,
                              int(Button::Configuration), true);
    connect(config, &QAction::triggered, this, &TFaxForm::ConfigBtnClick);
    bar->addAction(config);
    bar->addSeparator();
    QAction* user = command(u"UserBtn"_s, u"User Configuration"_s, u"User Configuration"_s,
                            int(Button::UserOptions), true);
    connect(user, &QAction::triggered, this, &TFaxForm::UserBtnClick);
    bar->addAction(user);
    bar->addSeparator();
    // Starts with the empty icon. The purge swaps it through setPurgeFull, which looks the action
    // up by this name.
    QAction* purge = command(u"PurgeBtn"_s, u"Pur&ge Deleted Faxes"_s, u"Purge Deleted Faxes"_s,
                             int(Button::PurgeEmpty), true);
    purge->setStatusTip(u"Purge deleted faxes from system"_s);
    connect(purge, &QAction::triggered, this, &TFaxForm::PurgeBtnClick);
    bar->addAction(purge);
    bar->addSeparator();
    QAction* minimize =
        command(u"MinimizeBtn"_s, u"&Minimize Dorvex"_s, u"Minimize Dorvex"_s, int(Button::Minimize), true);
    connect(minimize, &QAction::triggered, this, &TFaxForm::MinimizeBtnClick);
    bar->addAction(minimize);
    bar->addSeparator();

    auto* panel = new QWidget(this);
    panel->setObjectName(u"GridPanel"_s);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(6, 6, 6, 6);
    m_grid = new FaxGrid(panel);
    // The model works on the session's own list table, the one the delete and purge commands act
    // on too, so the row highlighted here is the record they find.
    m_model = new FaxListModel(*m_session->list, this);
    m_model->setColours(m_session->colours);
    m_grid->setFaxModel(m_model);
    // Columns are hidden rather than left out: the model keeps every field, and the column numbers
    // stay the same for both model and grid.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_grid->setColumnHidden(c, !FaxListModel::isVisibleColumn(m_model->fieldAt(c)));
    m_grid->installEventFilter(this);
    // Only faxes of status A, B or C open on a double click; on other rows it does nothing. Going
    // through the action rather than calling ViewBtnClick means that a disabled command stays
    // without effect here too.
    connect(m_grid, &FaxGrid::rowDoubleClicked, this, [this](int row) {
        const QString status = m_model->statusAt(row);
        if (status == u"A"_s || status == u"B"_s || status == u"C"_s)
            m_actions.value(u"ViewBtn"_s)->trigger();
    });
    // The key takes the same path as the tool bar button, including the action's enabled state.
    connect(m_grid, &FaxGrid::deletePressed, this, [this] { m_actions.value(u"DeleteBtn"_s)->trigger(); });
    connect(m_grid, &FaxGrid::readFailed, this, &TFaxForm::listReadFailed);
    auto* gridRow = new QHBoxLayout;
    gridRow->setSpacing(0);
    gridRow->addWidget(m_grid, 1);
    // The position bar is a widget of its own beside the grid; the row's spacing of zero makes it
    // sit against the grid like an ordinary scroll bar.
    gridRow->addWidget(m_grid->positionBar());
    column->addLayout(gridRow, 1);

    m_legend = new QGroupBox(u"Status Colors"_s, panel);
    m_legend->setObjectName(u"ColorGroup"_s);
    auto* legend = new QHBoxLayout(m_legend);
    auto makeLabel = [&](const QString& name, const QString& text, const QString& hint) {
        auto* l = new QLabel(text, m_legend);
        l->setObjectName(name);
        l->setToolTip(hint);
        l->setAlignment(Qt::AlignCenter);
        l->setFixedSize(65, 17);
        // A label does not paint its background by itself; without this a colour set in its
        // palette would not show. No colour is set here.
        l->setAutoFillBackground(true);
        // QLabel has no signals for mouse clicks, so the window watches the label's events itself.
        l->installEventFilter(this);
        legend->addWidget(l);
        return l;
    };
    m_newLabel = makeLabel(u"NewLabel"_s, u"New"_s, u"Unread Faxes"_s);
    m_dispatchedLabel = makeLabel(u"DispatchedLabel"_s, u"Dispatched"_s, u"Read Faxes"_s);
    m_deletedLabel = makeLabel(u"DeletedLabel"_s, u"Deleted"_s, u"Deleted Faxes"_s);
    legend->addStretch(1);
    // The group box is watched as well as its labels, since events on the space between them go to
    // the box.
    m_legend->installEventFilter(this);
    column->addWidget(m_legend);
    setCentralWidget(panel);

    m_statusPane = new QLabel(this);
    m_statusPane->setObjectName(u"StatusPane"_s);
    // The stretch of 1 gives this pane the width the others leave. The permanent widgets that
    // follow stand at the right, in the order they are added, and temporary messages do not cover
    // them.
    statusBar()->addWidget(m_statusPane, 1);
    m_resources = new QProgressBar(this);
    m_resources->setObjectName(u"ResourcesGauge"_s);
    // The gauge takes a percentage, 0 to 100.
    m_resources->setRange(0, 100);
    m_resources->setFixedWidth(80);
    m_resources->setToolTip(u"Memory available"_s);
    statusBar()->addPermanentWidget(m_resources);
    m_newFaxesPane = new QLabel(this);
    m_newFaxesPane->setObjectName(u"NewFaxesPane"_s);
    m_newFaxesPane->setToolTip(u"Double-Click to jump to new faxes"_s);
    m_newFaxesPane->installEventFilter(this);
    m_newFaxesPane->setMinimumWidth(60);
    m_newFaxesGlyph = new QLabel(this);
    m_newFaxesGlyph->setPixmap(ConsoleIcons::newFaxesGlyph());
    // Glyph and pane act as one target: same tip, same event filter. The tip is copied, so the
    // pane's must be set before this line.
    m_newFaxesGlyph->setToolTip(m_newFaxesPane->toolTip());
    m_newFaxesGlyph->installEventFilter(this);
    statusBar()->addPermanentWidget(m_newFaxesGlyph);
    statusBar()->addPermanentWidget(m_newFaxesPane);
    m_scrollLockPane = new QLabel(u"SCRL"_s, this);
    m_scrollLockPane->setObjectName(u"ScrollLockPane"_s);
    statusBar()->addPermanentWidget(m_scrollLockPane);
    m_clockPane = new QLabel(this);
    m_clockPane->setObjectName(u"ClockPane"_s);
    statusBar()->addPermanentWidget(m_clockPane);

    // Only created and connected here, without an interval or a start, unlike the clock's timer
    // below.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setObjectName(u"RefreshTimer"_s);
    connect(m_refreshTimer, &QTimer::timeout, this, &TFaxForm::RefreshTimerTimer);
    m_clockTimer = new QTimer(this);
    m_clockTimer->setObjectName(u"ClockTimer"_s);
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &TFaxForm::tickClock);
    m_clockTimer->start();
    // The first timeout comes a full second after the start; this call does the first tick at
    // once.
    tickClock();

    m_trayMenu = new QMenu(this);
    // The tray entries call the window's slots directly and are not registered in m_actions, so
    // enabling or disabling a command does not reach them.
    connect(m_trayMenu->addAction(u"&View Dispatch Screen"_s), &QAction::triggered, this,
            &TFaxForm::RestoreFromTray);
    connect(m_trayMenu->addAction(u"&About Dorvex"_s), &QAction::triggered, this, &TFaxForm::AboutClick);
    connect(m_trayMenu->addAction(u"&Shutdown"_s), &QAction::triggered, this, &TFaxForm::ShutDownClick);
    m_tray = new QtTrayIcon(this);
    m_tray->setMenu(m_trayMenu);
    m_tray->setHint(NewFaxCheck::idleHint());
    connect(m_tray, &QtTrayIcon::doubleClicked, this, &TFaxForm::RestoreFromTray);

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    resize(571, 461);
    // Must follow the resize, because rect() supplies the half size to subtract. On an available
    // area of 1920 by 1040 at the origin the centres are (959, 519) and (285, 230), which puts the
    // window at (674, 289).
    move(screen.center() - rect().center());
}

// Runs after buildWindow. The menu bar shows the very same action objects as the tool bar, so
// text, icon and enabled state change in both places together.
void TFaxForm::buildMenus()
{
    QMenu* file = menuBar()->addMenu(u"&File"_s);
    QAction* printerSetup = command(u"PrinterSetupItem"_s, u"&Printer Setup..."_s, u"Printer Setup"_s, NoIcon,
                                    m_platform.printers != nullptr);
    connect(printerSetup, &QAction::triggered, this, &TFaxForm::PrinterSetupClick);
    file->addAction(printerSetup);
    file->addAction(m_actions.value(u"MinimizeBtn"_s));
    QAction* shut = command(u"ShutDownItem"_s, u"&Shut Down Dorvex"_s, u"Shut Down Dorvex"_s, NoIcon, true);
    shut->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    connect(shut, &QAction::triggered, this, &TFaxForm::ShutDownClick);
    file->addAction(shut);

    QMenu* search = menuBar()->addMenu(u"&Search"_s);
    search->addAction(m_actions.value(u"FindBtn"_s));
    search->addAction(m_actions.value(u"FindNextBtn"_s));

    QMenu* fax = menuBar()->addMenu(u"Fa&x"_s);
    // These are keys of m_actions and must match the names given in buildWindow exactly; a
    // misspelt one yields a null action.
    for (const char* name : {"PrintBtn", "ViewBtn", "InfoBtn", "ConfigBtn", "AutoRouteBtn", "PersonnelBtn",
                             "PurgeBtn", "SortBtn"})
        fax->addAction(m_actions.value(QString::fromLatin1(name)));

    QMenu* help = menuBar()->addMenu(u"&Help"_s);
    QAction* contents = command(u"ContentsItem"_s, u"&Contents"_s, u"Help Contents"_s, NoIcon, true);
    connect(contents, &QAction::triggered, this, [this] { m_platform.help.showContents(); });
    help->addAction(contents);
    QAction* about = command(u"AboutItem"_s, u"&About"_s, u"About Dorvex"_s, NoIcon, true);
    connect(about, &QAction::triggered, this, &TFaxForm::AboutClick);
    help->addAction(about);

    // The window's shortcut menu.
    m_popup = new QMenu(this);
    // Shortcut menu entries are separate actions, which lets them carry their own wording. Each
    // forwards its click to the source and copies the enabled state, once now and again whenever
    // the source changes: AutoRouteBtn starts disabled, and its entry becomes usable when the
    // command does. The source is used without a null check, so the command must already be
    // registered, as PrinterSetupItem is above.
    auto popupItem = [&](const QString& text, const QString& action) {
        QAction* source = m_actions.value(action);
        QAction* a = m_popup->addAction(text);
        a->setEnabled(source->isEnabled());
        connect(a, &QAction::triggered, source, &QAction::trigger);
        connect(source, &QAction::changed, a, [a, source] { a->setEnabled(source->isEnabled()); });
    };
    popupItem(u"View/Dispatch Fax..."_s, u"ViewBtn"_s);
    popupItem(u"Fax Information..."_s, u"InfoBtn"_s);
    popupItem(u"Dorvex Configuration..."_s, u"ConfigBtn"_s);
    popupItem(u"ZidaVovadodi Configuration..."_s, u"AutoRouteBtn"_s);
    popupItem(u"Personnel Database..."_s, u"PersonnelBtn"_s);
    popupItem(u"Purge Deleted Faxes"_s, u"PurgeBtn"_s);
    popupItem(u"Toggle Sort Order"_s, u"SortBtn"_s);
    m_popup->addSeparator();
    popupItem(u"Delete Selected Fax"_s, u"DeleteBtn"_s);
    m_popup->addSeparator();
    popupItem(u"Printer Setup..."_s, u"PrinterSetupItem"_s);
    popupItem(u"Print Fax..."_s, u"PrintBtn"_s);
    m_popup->addSeparator();
    popupItem(u"Minimize Dorvex"_s, u"MinimizeBtn"_s);
    popupItem(u"&Shut Down Dorvex"_s, u"ShutDownItem"_s);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popup->popup(mapToGlobal(at)); });
    // The grid needs a connection of its own because a scroll area reports the position in its
    // viewport's coordinates. Mapped from the window instead, the menu would open away from the
    // pointer.
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popup->popup(m_grid->viewport()->mapToGlobal(at)); });
}
