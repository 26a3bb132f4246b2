#pragma once

#include "TrayIndicator.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

class QMenu;

// The notification-area icon on QSystemTrayIcon.
//
// Guarantees:
// - Static shows the program icon, Disabled a greyed copy of it, Animated the
//   eleven tray frames from 10 down to 0, one every kFrameIntervalMs, over
//   and over. Leaving Animated stops the timer; entering it starts at frame
//   10; setting Animated again while animated does not restart the run.
// - doubleClicked() is emitted once per double click. Where the tray
//   delivers only single activations (StatusNotifierItem trays send no
//   double clicks), a single click stands for one, but never once a real
//   double click has been seen.
// - Works without a system tray (tests, servers): the state and frames are
//   kept, nothing shows.
class QtTrayIcon : public QObject, public TrayIndicator
{
    Q_OBJECT

public:
    static constexpr int kFrameIntervalMs = 250;
    static constexpr int kFrameCount = 11;

    explicit QtTrayIcon(QObject* parent = nullptr);
    ~QtTrayIcon() override;

    static bool available();

    void setState(State state) override;
    void setHint(const QString& hint) override;

    void setMenu(QMenu* menu);
    void show();
    void hide();

    State state() const { return m_state; }
    // The frame on show while animated; -1 otherwise.
    int currentFrame() const { return m_state == State::Animated ? m_frame : -1; }
    QString hint() const;
    QSystemTrayIcon* trayIcon() const { return m_tray; }

signals:
    void doubleClicked();
    void frameChanged(int frame);

private:
    void nextFrame();
    void showFrame(int frame);
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void onSingleClickTimeout();

    QSystemTrayIcon* m_tray = nullptr;
    QList<QIcon> m_frames;
    QTimer m_animation;
    QTimer m_singleClick;
    State m_state = State::Static;
    int m_frame = kFrameCount - 1;
    bool m_seenDoubleClick = false;
};
