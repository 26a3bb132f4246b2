#include "TFaxForm.h"

#include "ConsoleIcons.h"
#include "DatabaseWatch.h"
#include "FaxGrid.h"
#include "FaxListModel.h"
#include "Help.h"
#include "LockKeys.h"
#include "MessageBoxes.h"
#include "NetworkDrives.h"
#include "OpenRoutingSlip.h"
#include "OpenViewer.h"
#include "Printers.h"
#include "QtTrayIcon.h"
#include "SettingsLoader.h"
#include "SortOrder.h"
#include "TAbtForm.h"
#include "TInfoForm.h"
#include "TLocateDlg.h"
#include "TNoINI.h"
#include "TPrintForm.h"
#include "TRouteForm.h"
#include "TStatusForm.h"
#include "Table.h"
#include "WorkUi.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>


using namespace Qt::StringLiterals;
using Button = ConsoleIcons::Button;

namespace {

constexpr int NoIcon = -1;

// Share of the memory still available, as the resources gauge shows it.
int memoryAvailablePercent()
{
    QFile f(u"/proc/meminfo"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    qint64 total = 0;
    qint64 available = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0] == "MemTotal:")
            total = parts[1].toLongLong();
        else if (parts[0] == "MemAvailable:")
            available = parts[1].toLongLong();
    }
    return total > 0 ? int(available * 100 / total) : 0;
}

// The width of one character of the layout's column widths: the average
// of lower-case letters and space weighted by their frequency in English
// text, the classic measure of a face's average character (5 pixels for
// Arial 8 point on a 96 dpi screen). It is computed from the advances, as
// the average a face states differs between faces whose every glyph is as
// wide (Liberation Sans states a third more than Arial).
int layoutCharWidth(const QWidget* widget)
{
    const QFontMetricsF metrics(widget->font(), widget);
    static constexpr struct
    {
        char letter;
        int weight;
    } weights[] = {{'a', 64}, {'b', 14}, {'c', 27}, {'d', 35}, {'e', 100}, {'f', 20}, {'g', 14},
                   {'h', 42}, {'i', 63}, {'j', 3},  {'k', 6},  {'l', 35},  {'m', 20}, {'n', 56},
                   {'o', 56}, {'p', 17}, {'q', 4},  {'r', 49}, {'s', 56},  {'t', 71}, {'u', 31},
                   {'v', 10}, {'w', 18}, {'x', 3},  {'y', 18}, {'z', 2},   {' ', 166}};
    qreal sum = 0;
    int total = 0;
    for (const auto& w : weights) {
        sum += metrics.horizontalAdvance(QChar::fromLatin1(w.letter)) * w.weight;
        total += w.weight;
    }
    return std::max(1, qRound(sum / total));
}

void paintLegend(QLabel* label, qint64 back, qint64 text)
{
    QPalette p = label->palette();
    p.setColor(QPalette::Window, ListColours::toColor(back));
    p.setColor(QPalette::WindowText, ListColours::toColor(text));
    label->setPalette(p);
}

} // namespace

TFaxForm::TFaxForm(ConsolePlatform platform, QString programDir, QStringList args, QString layoutPath,
                   QWidget* parent)
    : QMainWindow(parent), m_platform(platform), m_programDir(std::move(programDir)), m_args(std::move(args)),
      m_layoutPath(std::move(layoutPath))
{
    setObjectName(u"FaxForm"_s);
    setWindowTitle(u"Dorvex Fax Dispatch"_s);
    setWindowIcon(ConsoleIcons::programIcon());
    // The layout's column widths are counted in characters of Arial; where
    // it is missing, its metric twin keeps all five columns in the width.
    QFont font(u"Arial"_s, 8);
    font.setFamilies({u"Arial"_s, u"Liberation Sans"_s, u"Arimo"_s});
    setFont(font);
    // No close button: the window is closed only by its shutdown commands.
    // Where the window manager offers one anyway, closeEvent hides instead.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    hide();

    Startup startup(*this, m_platform.boxes, m_platform.sound, m_platform.drives, m_platform.user);
    m_session = startup.start(m_programDir, m_args);
    if (!m_session)
        return;
    closeStatus();
    if (m_session->clientServer)
        setWindowTitle(u"Dorvex Fax Dispatch (Client/Server)"_s);

    m_check = std::make_unique<NewFaxCheck>(*m_session->count, m_platform.sound);
    buildWindow();
    buildMenus();
    applySettings();

    // The saved order and layout, then the first record of that order.
    const GridLayout layout = GridLayout::read(m_layoutPath);
    try {
        m_session->list->selectTag(layout.sortOrder);
        m_sortOrder = layout.sortOrder;
    } catch (const DbError&) {
        m_session->engine->setErrorCode(0);
        m_session->list->selectTag(m_sortOrder);
    }
    m_model->showFirst();
    applyLayout(layout);

    m_refreshTimer->start();
    // Other workstations' commits wake the list at once; the timer stays.
    m_watch = new DatabaseWatch(*m_session->db, this);
    connect(m_watch, &DatabaseWatch::changed, this, &TFaxForm::DatabaseChanged);
    connect(m_watch, &DatabaseWatch::lost, this, &TFaxForm::watchLost);
    m_wakeRetry = new QTimer(this);
    m_wakeRetry->setSingleShot(true);
    m_wakeRetry->setInterval(DatabaseWatch::PollMs);
    connect(m_wakeRetry, &QTimer::timeout, this, &TFaxForm::DatabaseChanged);
    m_watch->start();
    checkNewFaxes(true);
    m_session->engine->setErrorCode(0);
    if (m_tray)
        m_tray->show();
    // The second check at start: it notifies only if more arrived meanwhile.
    checkNewFaxes(true);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { m_flags.closeWithoutAsking = true; });
}

TFaxForm::~TFaxForm()
{
    // The model reads through the session's database: it goes first, with
    // the grid, which would otherwise re-read it while letting go of it
    // (and a lost server connection would then throw).
    delete m_grid;
    delete m_model;
}

void TFaxForm::showAfterStartup()
{
    if (!m_session)
        return;
    if (m_lastCheck.count > 0 || !m_session->hiddenStart)
        RestoreFromTray();
    else if (!QtTrayIcon::available())
        showMinimized(); // no notification area to wait in: the task bar instead

}

// ---- start-up's windows ----------------------------------------------------

bool TFaxForm::editInitFile()
{
    TNoINI dialog(m_programDir, m_platform.boxes);
    return dialog.exec() == QDialog::Accepted;
}

void TFaxForm::showStatus(const QString& text)
{
    if (!m_status)
        m_status = new TStatusForm(nullptr);
    m_status->showMessage(text);
}

void TFaxForm::closeStatus()
{
    if (m_status) {
        m_status->close();
        delete m_status;
        m_status = nullptr;
    }
}

void TFaxForm::runConfiguration(ConsoleSession& session)
{
    // The configuration dialog comes with its own work; until then the
    // question repeats until it is cancelled.
    Q_UNUSED(session);
}

// ---- layout ----------------------------------------------------------------

QAction* TFaxForm::command(const QString& name, const QString& text, const QString& hint, int icon, bool enabled)
{
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    // Hints show as tool tips; the status bar's text pane is for progress.
    a->setToolTip(hint);
    if (icon != NoIcon)
        a->setIcon(ConsoleIcons::button(Button(icon)));
    a->setEnabled(enabled);
    m_actions.insert(name, a);
    return a;
}

void TFaxForm::buildWindow()
{
    auto* bar = addToolBar(u"Commands"_s);
    bar->setObjectName(u"ToolBar"_s);
    bar->setMovable(false);
    bar->setIconSize(QSize(ConsoleIcons::kButtonSize - 4, ConsoleIcons::kButtonSize - 4));
    // Commands of later work are in place, disabled until they are built.
    QAction* view = command(u"ViewBtn"_s, u"&View/Dispatch..."_s, u"View/Dispatch Selected Fax"_s,
                            int(Button::ViewDispatch), true);
    connect(view, &QAction::triggered, this, &TFaxForm::ViewBtnClick);
    bar->addAction(view);
    const bool canPrint = m_platform.printers && m_platform.programs;
    QAction* print =
        command(u"PrintBtn"_s, u"&Print Fax..."_s, u"Print Selected Fax"_s, int(Button::Print), canPrint);
    connect(print, &QAction::triggered, this, &TFaxForm::PrintBtnClick);
    bar->addAction(print);
    bar->addAction(command(u"DeleteBtn"_s, u"Delete Selected Fax"_s, u"Mark Fax as Deleted"_s, int(Button::Delete),
                           false));
    QAction* info =
        command(u"InfoBtn"_s, u"Fax &Information..."_s, u"Fax Information"_s, int(Button::Information), true);
    info->setStatusTip(u"Fax routing history"_s);
    connect(info, &QAction::triggered, this, &TFaxForm::InfoBtnClick);
    bar->addAction(info);
    bar->addSeparator();
    QAction* sort = command(u"SortBtn"_s, u"&Toggle Sort Order"_s, u"Toggle Sort Order"_s, int(Button::Sort), true);
    connect(sort, &QAction::triggered, this, &TFaxForm::SortBtnClick);
    bar->addAction(sort);
    bar->addSeparator();
    QAction* find = command(u"FindBtn"_s, u"&Find..."_s, u"Find"_s, int(Button::Find), true);
    connect(find, &QAction::triggered, this, &TFaxForm::FindBtnClick);
    bar->addAction(find);
    QAction* findNext = command(u"FindNextBtn"_s, u"Find &Next"_s, u"Find Next"_s, int(Button::FindNext), true);
    findNext->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(findNext, &QAction::triggered, this, &TFaxForm::FindNextBtnClick);
    bar->addAction(findNext);
    bar->addSeparator();
    // Enabled by the configuration's AUTOROUTE (applySettings); its dialog
    // is not in this version yet, and the hint says so.
    bar->addAction(command(u"AutoRouteBtn"_s, u"&ZidaVovadodi Configuration..."_s,
                           u"ZidaVovadodi Configuration (not available in this version)"_s,
                           int(Button::ZidaVovadodi), false));
    bar->addAction(command(u"PersonnelBtn"_s, u"Personnel &Database..."_s, u"Personnel Database"_s,
                           int(Button::Personnel), false));
    bar->addSeparator();
    bar->addAction(command(u"ConfigBtn"_s, u"Dorvex &Configuration..."_s, u"Dorvex Configuration"_s,
                           int(Button::Configuration), false));
    bar->addSeparator();
    bar->addAction(command(u"UserBtn"_s, u"User Configuration"_s, u"User Configuration"_s, int(Button::UserOptions),
                           false));
    bar->addSeparator();
    bar->addAction(command(u"PurgeBtn"_s, u"Pur&ge Deleted Faxes"_s, u"Purge Deleted Faxes"_s,
                           int(Button::PurgeEmpty), false));
    bar->addSeparator();
    QAction* minimize = command(u"MinimizeBtn"_s, u"&Minimize Dorvex"_s, u"Minimize Dorvex"_s,
                                int(Button::Minimize), true);
    connect(minimize, &QAction::triggered, this, &TFaxForm::MinimizeBtnClick);
    bar->addAction(minimize);
    bar->addSeparator();

    auto* panel = new QWidget(this);
    panel->setObjectName(u"GridPanel"_s);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(6, 6, 6, 6);
    m_grid = new FaxGrid(panel);
    m_model = new FaxListModel(*m_session->list, this);
    m_model->setColours(m_session->colours);
    m_grid->setFaxModel(m_model);
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_grid->setColumnHidden(c, !FaxListModel::isVisibleColumn(m_model->fieldAt(c)));
    m_grid->installEventFilter(this);
    connect(m_grid, &FaxGrid::rowDoubleClicked, this, [this](int row) {
        const QString status = m_model->statusAt(row);
        if (status == u"A"_s || status == u"B"_s || status == u"C"_s)
            m_actions.value(u"ViewBtn"_s)->trigger();
    });
    connect(m_grid, &FaxGrid::deletePressed, this, [this] { m_actions.value(u"DeleteBtn"_s)->trigger(); });
    auto* gridRow = new QHBoxLayout;
    gridRow->setSpacing(0);
    gridRow->addWidget(m_grid, 1);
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
        l->setAutoFillBackground(true);
        l->installEventFilter(this);
        legend->addWidget(l);
        return l;
    };
    m_newLabel = makeLabel(u"NewLabel"_s, u"New"_s, u"Unread Faxes"_s);
    m_dispatchedLabel = makeLabel(u"DispatchedLabel"_s, u"Dispatched"_s, u"Read Faxes"_s);
    m_deletedLabel = makeLabel(u"DeletedLabel"_s, u"Deleted"_s, u"Deleted Faxes"_s);
    legend->addStretch(1);
    m_legend->installEventFilter(this);
    column->addWidget(m_legend);
    setCentralWidget(panel);

    m_statusPane = new QLabel(this);
    m_statusPane->setObjectName(u"StatusPane"_s);
    statusBar()->addWidget(m_statusPane, 1);
    m_resources = new QProgressBar(this);
    m_resources->setObjectName(u"ResourcesGauge"_s);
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

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setObjectName(u"RefreshTimer"_s);
    connect(m_refreshTimer, &QTimer::timeout, this, &TFaxForm::RefreshTimerTimer);
    m_clockTimer = new QTimer(this);
    m_clockTimer->setObjectName(u"ClockTimer"_s);
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &TFaxForm::tickClock);
    m_clockTimer->start();
    tickClock();

    m_trayMenu = new QMenu(this);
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
    move(screen.center() - rect().center());
}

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
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popup->popup(m_grid->viewport()->mapToGlobal(at)); });
}

void TFaxForm::applySettings()
{
    const ListColours& c = m_session->colours;
    paintLegend(m_newLabel, c.newBack, c.newText);
    paintLegend(m_dispatchedLabel, c.dispatchedBack, c.dispatchedText);
    paintLegend(m_deletedLabel, c.deletedBack, c.deletedText);
    m_model->setColours(c);
    m_refreshTimer->setInterval(m_session->settings.refreshMs);
    // The tool button, the Fax menu's item and the shortcut menu's item
    // share one action; the shortcut menu's copy follows its changes.
    m_actions.value(u"AutoRouteBtn"_s)->setEnabled(m_session->settings.autoRoute);
}

void TFaxForm::applyLayout(const GridLayout& layout)
{
    QRect g = geometry();
    if (layout.left)
        g.moveLeft(*layout.left);
    if (layout.top)
        g.moveTop(*layout.top);
    g.setWidth(layout.width);
    if (layout.height)
        g.setHeight(*layout.height);
    setGeometry(g);
    const int charWidth = layoutCharWidth(m_grid);
    QHeaderView* header = m_grid->horizontalHeader();
    for (const GridLayout::ColumnEntry& entry : GridLayout::columns()) {
        const GridLayout::Column* column = &(layout.*entry.column);
        const int logical = m_model->columnOf(QString::fromLatin1(entry.field));
        m_grid->setColumnWidth(logical, column->width * charWidth + 8);
        if (column->index && *column->index >= 0 && *column->index < header->count())
            header->moveSection(header->visualIndex(logical), *column->index);
    }
}

GridLayout TFaxForm::currentLayout() const
{
    GridLayout l;
    const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    l.left = g.left();
    l.top = g.top();
    l.width = g.width();
    l.height = g.height();
    l.sortOrder = m_sortOrder;
    const int charWidth = layoutCharWidth(m_grid);
    for (const GridLayout::ColumnEntry& entry : GridLayout::columns()) {
        GridLayout::Column* column = &(l.*entry.column);
        const int logical = m_model->columnOf(QString::fromLatin1(entry.field));
        column->width = std::max(1, (m_grid->columnWidth(logical) - 8 + charWidth / 2) / charWidth);
        column->index = m_grid->horizontalHeader()->visualIndex(logical);
    }
    return l;
}

// ---- the new-fax check and the refresh -------------------------------------

int TFaxForm::checkNewFaxes(bool notify)
{
    m_lastCheck = m_check->run(notify, m_session->options);
    m_newFaxesPane->setText(m_lastCheck.paneText);
    m_newFaxesPane->setEnabled(m_lastCheck.paneEnabled);
    m_newFaxesGlyph->setEnabled(m_lastCheck.paneEnabled);
    m_actions.value(u"PurgeBtn"_s)->setIcon(
        ConsoleIcons::button(m_lastCheck.purgeFull ? Button::PurgeFull : Button::PurgeEmpty));
    m_tray->setState(m_lastCheck.tray);
    m_tray->setHint(m_lastCheck.hint);
    return m_lastCheck.count;
}

void TFaxForm::RefreshTimerTimer()
{
    tickAndRefresh();
}

void TFaxForm::DatabaseChanged()
{
    // The change stays pending until a tick has refreshed after it: not
    // while a dialog has the list, nor inside a refresh already running
    // (which may have read before the commit).
    if (!tickAndRefresh() && !m_shuttingDown && m_session->list->isOpen())
        m_wakeRetry->start();
}

void TFaxForm::watchLost()
{
    m_connectionNote = DatabaseWatch::lostText();
    qWarning("%s", qPrintable(m_connectionNote));
    if (m_statusPane->text().isEmpty())
        setStatusText(QString());
}

bool TFaxForm::tickAndRefresh()
{
    switch (m_flags.tick(m_session->settings.faxPath)) {
    case ListRefresh::Action::Close:
        close();
        return true;
    case ListRefresh::Action::Skip:
        return false;
    case ListRefresh::Action::Refresh:
        break;
    }
    m_grid->setUpdatesEnabled(false);
    try {
        checkNewFaxes(true);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_session->list->refresh();
        m_model->reload();
        const QString status = m_session->list->text(u"STATUS"_s);
        if (m_session->list->field(u"FAXID"_s).asInteger() == 0 || status.isEmpty() || status < u"A"_s)
            m_model->showFirst();
    } catch (const DbError& e) {
        m_session->engine->setErrorCode(0);
        setStatusText(QString());
        qWarning("refresh failed: %s", qPrintable(e.message()));
    }
    m_grid->setUpdatesEnabled(true);
    m_flags.refreshed();
    return true;
}

// ---- sorting and searching ---------------------------------------------------

void TFaxForm::SortBtnClick()
{
    setStatusText(u"Working..."_s);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_grid->setUpdatesEnabled(false);
    m_sortOrder = SortOrder::toggled(m_session->list->tagName());
    m_session->list->selectTag(m_sortOrder);
    m_model->showFirst();
    m_grid->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    setStatusText(QString());
}

void TFaxForm::FindBtnClick()
{
    TLocateDlg dialog(*m_session->list, m_platform.boxes, this);
    if (!m_lastSearchField.isEmpty())
        dialog.setSearch(m_lastSearchField, m_lastSearchValue);
    connect(&dialog, &TLocateDlg::found, this, [this, &dialog] {
        m_lastSearchField = dialog.searchField();
        m_lastSearchValue = dialog.searchValue();
        showCurrent();
    });
    dialog.exec();
    // The last search is the one made in the dialog, found or not.
    if (!dialog.searchValue().isEmpty() || !m_lastSearchField.isEmpty()) {
        m_lastSearchField = dialog.searchField();
        m_lastSearchValue = dialog.searchValue();
    }
}

void TFaxForm::FindNextBtnClick()
{
    if (m_lastSearchValue.isEmpty())
        return;
    setStatusText(u"Searching..."_s);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (m_session->list->locate(m_lastSearchField, m_lastSearchValue, true))
        showCurrent();
    else
        m_platform.boxes.information(u"No more matches found"_s);
    setStatusText(QString());
}

void TFaxForm::showCurrent()
{
    // The record found is the one highlighted.
    m_model->followList();
    m_model->selectOnly(m_model->currentRow());
}

void TFaxForm::NewFaxPanelDblClick()
{
    if (!m_newFaxesPane->isEnabled())
        return;
    setStatusText(u"Finding first record..."_s);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_model->showFirst();
    QApplication::restoreOverrideCursor();
    setStatusText(QString());
}

// ---- the viewer ----------------------------------------------------------------

void TFaxForm::ViewBtnClick()
{
    if (!m_session->list->hasRecord() || m_flags.listBusy)
        return;
    // What the viewer borrows of this window while it is open.
    struct Host : ViewerHost
    {
        TFaxForm& f;
        explicit Host(TFaxForm& form) : f(form) {}
        Table& pages() override { return *f.m_session->pages; }
        QString currentFaxName() override { return f.m_session->list->text(u"FAXNAME"_s); }
        QString listTag() override { return f.m_session->list->tagName(); }
        qint64 listRecno() override { return f.m_session->list->recNo(); }
        void clearSelection() override { f.m_model->clearSelection(); }
        void setListBusy(bool busy) override { f.m_flags.listBusy = busy; }
        void setWaitCursor(bool on) override
        {
            on ? QApplication::setOverrideCursor(Qt::WaitCursor) : QApplication::restoreOverrideCursor();
        }
        void setStatusText(const QString& text) override { f.setStatusText(text); }
        void letMessagesRun() override
        {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        void checkNewFaxes() override { f.checkNewFaxes(false); }
        void moveListTo(qint64 recno) override
        {
            if (f.m_session->list->goTo(recno))
                f.m_model->followList();
        }
        void rereadList() override
        {
            f.m_session->list->refresh();
            f.m_model->reload();
            f.m_grid->viewport()->update();
        }
    } host(*this);

    const ListColours& c = m_session->colours;
    const StatusColours colours{
        ListColours::toColor(c.newBack),        ListColours::toColor(c.newText),
        ListColours::toColor(c.dispatchedBack), ListColours::toColor(c.dispatchedText),
        ListColours::toColor(c.deletedBack),    ListColours::toColor(c.deletedText)};
    const ViewerContext context{*m_session->db, *m_session->pages, m_platform.boxes, m_platform.sound,
                                m_session->settings.firstPageOnly, m_platform.files};
    ViewerPrinting printing;
    if (m_platform.printers && m_platform.programs) {
        // The list follows the fax on display before its print dialog opens.
        printing.print = [this](qint64 recno, int page) {
            if (m_session->list->goTo(recno))
                m_model->followList();
            printFax(page);
        };
        printing.printerSetup = [this] { PrinterSetupClick(); };
    }
    try {
        OpenViewer(host, m_platform.boxes, m_platform.sound).run([&] {
            auto viewer = std::make_unique<TRouteForm>(context, colours, m_session->login, &m_platform.help,
                                                       printing, this);
            viewer->setDispatch([this, &host, form = viewer.get()] {
                const SlipContext slip{*m_session->db,
                                       m_session->settings,
                                       Dispatcher{m_session->login, m_session->fullName},
                                       m_platform.boxes,
                                       m_platform.sound,
                                       m_session->colours,
                                       m_layoutPath,
                                       [&host] { host.rereadList(); }};
                openRoutingSlip(slip, form->session(), form);
            });
            viewer->setInformation(
                [this, form = viewer.get()] { viewerFaxInformation(form->session().faxRecno()); });
            return viewer;
        });
    } catch (const std::exception& e) {
        // The general error report.
        m_platform.boxes.error(QString::fromUtf8(e.what()));
    }
}

// ---- showing, hiding and closing ---------------------------------------------

void TFaxForm::MinimizeBtnClick()
{
    if (QtTrayIcon::available()) {
        hide();
    } else {
        // Without a notification area the window stays reachable on the task bar.
        showMinimized();
    }
}

void TFaxForm::RestoreFromTray()
{
    show();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TFaxForm::ShutDownClick()
{
    m_shuttingDown = true;
    close();
    m_shuttingDown = false;
}

void TFaxForm::AboutClick()
{
    TAbtForm about(this);
    about.exec();
}

// ---- printing ----------------------------------------------------------------

void TFaxForm::PrintBtnClick()
{
    if (!m_platform.printers || !m_platform.programs || !m_session->list->hasRecord())
        return;
    // Made on first use and kept, with the dispatcher's choices, for the run.
    if (!m_printForm) {
        m_printForm = std::make_unique<TPrintForm>(
            PrintPlatform{m_platform.boxes, m_platform.help, *m_platform.printers, *m_platform.programs},
            m_programDir, this);
    }
    const PrintTarget target{m_session->list->text(u"FAXNAME"_s), m_session->dataPath,
                             m_session->engine->serverId()};
    // The viewer, when it asks, has the list busy already.
    const bool wasBusy = m_flags.listBusy;
    m_flags.listBusy = true;
    m_printForm->execFor(target, int(m_session->list->field(u"PAGES"_s).asInteger()), m_presetPage);
    m_flags.listBusy = wasBusy;
}

// ---- fax information ---------------------------------------------------------

void TFaxForm::InfoBtnClick()
{
    openFaxInformation(false);
}

void TFaxForm::viewerFaxInformation(qint64 recno)
{
    m_session->list->goTo(recno);
    openFaxInformation(true);
}

void TFaxForm::openFaxInformation(bool fromViewer)
{
    // The list window's side of the command: its text pane, the cursor and
    // a moment for the text to appear.
    class ListWork : public WorkUi
    {
    public:
        explicit ListWork(TFaxForm& form) : m_form(form) {}
        void setStatusText(const QString& text) override { m_form.setStatusText(text); }
        void setBusyCursor(bool busy) override
        {
            if (busy && !m_busy)
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            else if (!busy && m_busy)
                QGuiApplication::restoreOverrideCursor();
            m_busy = busy;
        }
        void processMessages() override { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
        ~ListWork() override { setBusyCursor(false); }

    private:
        TFaxForm& m_form;
        bool m_busy = false;
    } work(*this);
    TInfoForm::execFor(*m_session->list, m_session->colours, fromViewer, m_flags, work, this,
                       [this] { showCurrent(); });
    // The viewer moved the list before the window opened; the grid shows
    // where the list stands now in either case.
    showCurrent();
}

void TFaxForm::printFax(int presetPage)
{
    m_presetPage = presetPage;
    PrintBtnClick();
}

void TFaxForm::PrinterSetupClick()
{
    // The choice changes the printer the next command names; an open print
    // dialog's label stays as it was.
    if (m_platform.printers)
        m_platform.printers->runSetup();
}

void TFaxForm::closeEvent(QCloseEvent* event)
{
    // The window's own close button hides it, as the program lives on in
    // the notification area; the shutdown commands, the stop-signal file and
    // the session's end close it.
    if (!m_session || (!m_shuttingDown && !m_flags.closeWithoutAsking)) {
        if (m_session) {
            event->ignore();
            MinimizeBtnClick();
            return;
        }
        event->accept();
        return;
    }
    if (!m_flags.closeWithoutAsking && !m_platform.boxes.confirm(u"Shut down Dorvex.  Are you sure?"_s)) {
        event->ignore();
        return;
    }
    shutDown();
    event->accept();
    Q_EMIT closedForGood();
}

void TFaxForm::shutDown()
{
    m_refreshTimer->stop();
    m_clockTimer->stop();
    m_watch->stop();
    m_wakeRetry->stop();
    currentLayout().write(m_layoutPath);
    m_session->list->close();
    m_session->count->close();
    m_session->pages->close();
    m_tray->setState(TrayIndicator::State::Disabled);
    m_tray->hide();
    if (m_session->driveConnected)
        m_platform.drives.cancelDrive(m_session->drive);
}

void TFaxForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && QtTrayIcon::available())
        QTimer::singleShot(0, this, &QWidget::hide);
}

bool TFaxForm::event(QEvent* event)
{
    // A command's shortcut wins over a menu title's mnemonic on the same
    // keys (Alt+X shuts down rather than opening "Fa&x"): taking the
    // override makes the key arrive as a key press, run in keyPressEvent.
    if (event->type() == QEvent::ShortcutOverride && shortcutCommand(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QMainWindow::event(event);
}

QAction* TFaxForm::shortcutCommand(const QKeyEvent* event) const
{
    const QKeySequence keys(event->keyCombination());
    for (QAction* action : m_actions) {
        if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == keys)
            return action;
    }
    return nullptr;
}

void TFaxForm::keyPressEvent(QKeyEvent* event)
{
    if (QAction* action = shortcutCommand(event)) {
        action->trigger();
        return;
    }
    if (event->key() == Qt::Key_F1) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && (focus == m_grid || m_grid->isAncestorOf(focus)))
            m_platform.help.showTopic(205);
        else if (focus && (focus == m_legend || m_legend->isAncestorOf(focus)))
            m_platform.help.showTopic(209);
        else
            m_platform.help.showTopic(185);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool TFaxForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_newFaxesPane || watched == m_newFaxesGlyph) {
            NewFaxPanelDblClick();
            return true;
        }
        // The colour legend opens the user options once they exist.
    }
    if (watched == m_grid && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        m_platform.help.showTopic(205);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- status bar --------------------------------------------------------------

void TFaxForm::setStatusText(const QString& text)
{
    m_statusPane->setText(text.isEmpty() ? m_connectionNote : text);
    m_statusPane->repaint();
}

QString TFaxForm::statusText() const
{
    return m_statusPane ? m_statusPane->text() : QString();
}

QString TFaxForm::newFaxesText() const
{
    return m_newFaxesPane ? m_newFaxesPane->text() : QString();
}

void TFaxForm::tickClock()
{
    m_clockPane->setText(QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat));
    m_resources->setValue(memoryAvailablePercent());
    m_scrollLockPane->setEnabled(m_platform.lockKeys && m_platform.lockKeys->scrollLock());
}
