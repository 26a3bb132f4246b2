#include "TFaxForm.h"

#include "ColourDialog.h"
#include "ConsoleIcons.h"
#include "DatabaseWatch.h"
#include "FaxGrid.h"
#include "FaxListModel.h"
#include "Help.h"
#include "LockKeys.h"
#include "MessageBoxes.h"
#include "NetworkDrives.h"
#include "Printers.h"
#include "QtTrayIcon.h"
#include "SettingsLoader.h"
#include "TAbtForm.h"
#include "TNoINI.h"
#include "TPasswordDlg.h"
#include "TPrintForm.h"
#include "TStatusForm.h"
#include "Table.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>

using namespace Qt::StringLiterals;
using Button = ConsoleIcons::Button;

namespace {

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
    // Start-up may open the configuration already.
    m_passwordDlg = std::make_unique<TPasswordDlg>(&m_platform.help, this);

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
    connect(m_watch, &DatabaseWatch::lost, this, &TFaxForm::connectionLost);
    connect(m_watch, &DatabaseWatch::restored, this, &TFaxForm::connectionRestored);
    m_flags.setOnFree([this] {
        if (m_wakePending)
            QMetaObject::invokeMethod(this, &TFaxForm::runPendingWakeUp, Qt::QueuedConnection);
    });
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

void TFaxForm::applyColours()
{
    const ListColours& c = m_session->colours;
    paintLegend(m_newLabel, c.newBack, c.newText);
    paintLegend(m_dispatchedLabel, c.dispatchedBack, c.dispatchedText);
    paintLegend(m_deletedLabel, c.deletedBack, c.deletedText);
    m_model->setColours(c);
}

void TFaxForm::applySettings()
{
    applyColours();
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
    m_actions.value(u"PurgeBtn"_s)
        ->setIcon(ConsoleIcons::themedButton(m_lastCheck.purgeFull ? Button::PurgeFull : Button::PurgeEmpty));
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
    if (m_shuttingDown || !m_session->list->isOpen())
        return;
    // The change stays pending until a tick has refreshed after it: not
    // while a dialog has the list, nor inside a refresh already running
    // (which may have read before the commit). Freeing the flags runs it.
    if (!tickAndRefresh()) {
        m_wakePending = true;
        return;
    }
    // The list is as fresh as the timer would make it.
    if (m_refreshTimer->isActive())
        m_refreshTimer->start();
}

void TFaxForm::runPendingWakeUp()
{
    if (m_wakePending)
        DatabaseChanged();
}

void TFaxForm::connectionLost()
{
    setConnectionNote(DatabaseWatch::lostText());
}

void TFaxForm::connectionRestored()
{
    setConnectionNote(QString());
    // Notices sent while it was away went unheard.
    DatabaseChanged();
}

void TFaxForm::setConnectionNote(const QString& note)
{
    if (note == m_connectionNote)
        return;
    const QString old = m_connectionNote;
    m_connectionNote = note;
    if (!note.isEmpty())
        qWarning("%s", qPrintable(note));
    // Another message in the pane stays until its command ends.
    if (m_statusPane && (m_statusPane->text().isEmpty() || m_statusPane->text() == old))
        setStatusText(QString());
}

void TFaxForm::listReadFailed(const QString& message)
{
    m_session->engine->setErrorCode(0);
    qWarning("list window not re-read: %s", qPrintable(message));
    if (m_session->db->isConnectionLost())
        setConnectionNote(DatabaseWatch::lostText());
    else if (m_statusPane)
        setStatusText(message.section(u'\n', 0, 0));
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
    // A change seen from here on waits for this refresh to end.
    m_wakePending = false;
    m_grid->setUpdatesEnabled(false);
    try {
        checkNewFaxes(true);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_session->list->refresh();
        m_model->reload();
        const QString status = m_session->list->text(u"STATUS"_s);
        if (m_session->list->field(u"FAXID"_s).asInteger() == 0 || status.isEmpty() || status < u"A"_s)
            m_model->showFirst();
        // Whatever was lost is back: the watch follows on its next check.
        setConnectionNote(QString());
    } catch (const DbError& e) {
        m_session->engine->setErrorCode(0);
        qWarning("refresh failed: %s", qPrintable(e.message()));
        if (m_session->db->isConnectionLost())
            setConnectionNote(DatabaseWatch::lostText());
        else
            setStatusText(QString());
    }
    m_grid->setUpdatesEnabled(true);
    m_flags.refreshed();
    return true;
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
    m_wakePending = false;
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
        if (watched == m_legend || watched == m_newLabel || watched == m_dispatchedLabel ||
            watched == m_deletedLabel) {
            m_actions.value(u"UserBtn"_s)->trigger();
            return true;
        }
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
