/*
 * Drives the tray icon from two timers. The repeating one steps through the frames while the state
 * is Animated; the single-shot one holds a lone click back until it is clear that no double click
 * follows. Both kinds of click end in the same doubleClicked() signal.
 */
#include "QtTrayIcon.h"

#include "ConsoleIcons.h"

#include <QApplication>
#include <QMenu>

QtTrayIcon::QtTrayIcon(QObject* parent)
    : QObject(parent), m_tray(new QSystemTrayIcon(this)), m_frames(ConsoleIcons::trayFrames())
{
    Q_ASSERT(m_frames.size() == kFrameCount);
    m_tray->setIcon(ConsoleIcons::programIcon());
    m_animation.setInterval(kFrameIntervalMs);
    connect(&m_animation, &QTimer::timeout, this, &QtTrayIcon::nextFrame);
    m_singleClick.setSingleShot(true);
    connect(&m_singleClick, &QTimer::timeout, this, &QtTrayIcon::onSingleClickTimeout);
    connect(m_tray, &QSystemTrayIcon::activated, this, &QtTrayIcon::onActivated);
}

QtTrayIcon::~QtTrayIcon() = default;

bool QtTrayIcon::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::setState(State state)
{
    if (state == m_state)
        return;
    // Stored before showFrame() emits, so a slot that calls currentFrame() gets the new frame and
    // not -1.
    m_state = state;
    switch (state) {
    case State::Static:
        m_animation.stop();
        m_tray->setIcon(ConsoleIcons::programIcon());
        break;
    case State::Disabled:
        m_animation.stop();
        m_tray->setIcon(ConsoleIcons::disabledProgramIcon());
        break;
    case State::Animated:
        // Shown at once, since the timer first fires only after a full interval.
        showFrame(kFrameCount - 1);
        m_animation.start();
        break;
    }
}

void QtTrayIcon::setHint(const QString& hint)
{
    m_tray->setToolTip(hint);
}

QString QtTrayIcon::hint() const
{
    return m_tray->toolTip();
}

void QtTrayIcon::setMenu(QMenu* menu)
{
    m_tray->setContextMenu(menu);
}

void QtTrayIcon::show()
{
    m_tray->show();
}

void QtTrayIcon::hide()
{
    m_tray->hide();
}

void QtTrayIcon::nextFrame()
{
    // Counts 10, 9, ... 0 and wraps to 10; eleven frames of 250 ms make a run of 2750 ms.
    showFrame(m_frame == 0 ? kFrameCount - 1 : m_frame - 1);
}

void QtTrayIcon::showFrame(int frame)
{
    m_frame = frame;
    m_tray->setIcon(m_frames.at(frame));
    emit frameChanged(frame);
}

void QtTrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick) {
        // An X11 tray sends Trigger for the first click of a double click too.
        m_seenDoubleClick = true;
        // Drops the wait begun by the first click, which would otherwise emit a second signal.
        m_singleClick.stop();
        emit doubleClicked();
    } else if (reason == QSystemTrayIcon::Trigger && !m_seenDoubleClick) {
        // A further Trigger within the interval restarts the wait, so two quick clicks still emit
        // once.
        m_singleClick.start(QApplication::doubleClickInterval());
    }
}

void QtTrayIcon::onSingleClickTimeout()
{
    if (!m_seenDoubleClick)
        emit doubleClicked();
}
