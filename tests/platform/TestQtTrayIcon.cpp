/*
 * Drives QtTrayIcon with real timers and compares what it shows with the icons from ConsoleIcons.
 * While animated, the frame counts down from 10 to 0 and starts over at 10; in the other states it
 * is -1 and a fixed icon shows. Icons are compared by cacheKey(), which matches only when both
 * share the same data. Clicks are simulated by emitting the inner icon's activated signal and
 * counting the doubleClicked signals that result.
 */
#include "ConsoleIcons.h"
#include "QtTrayIcon.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

using State = TrayIndicator::State;
using Reasons = QList<QSystemTrayIcon::ActivationReason>;

Q_DECLARE_METATYPE(TrayIndicator::State)

class TestQtTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    void startsStatic();
    void animationRunsFromTenDownToZero();
    void leavingAnimationStopsIt_data();
    void leavingAnimationStopsIt();
    void animatingAgainStartsAtTen();
    void animatedTwiceKeepsRunning();
    void hintIsTheToolTip();
    void activation_data();
    void activation();
};

void TestQtTrayIcon::startsStatic()
{
    QtTrayIcon tray;
    QCOMPARE(tray.state(), State::Static);
    QCOMPARE(tray.currentFrame(), -1);
    QCOMPARE(tray.trayIcon()->icon().cacheKey(), ConsoleIcons::programIcon().cacheKey());
}

void TestQtTrayIcon::animationRunsFromTenDownToZero()
{
    QtTrayIcon tray;
    // The spy is connected before the state is set, because the first frame, 10, is reported as
    // well.
    QSignalSpy frames(&tray, &QtTrayIcon::frameChanged);
    QElapsedTimer clock;
    clock.start();
    tray.setState(State::Animated);
    QCOMPARE(tray.state(), State::Animated);
    QCOMPARE(tray.currentFrame(), 10);

    // Eleven steps after the first frame the run has wrapped round to 10 and
    // gone on to 9 and 8.
    const int ticks = 13;
    // 13 ticks and the first frame make 14 signals, the length of the expected list: eleven from
    // 10 down to 0, then 10, 9 and 8.
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= ticks + 1, 10000);
    const qint64 elapsed = clock.elapsed();
    QList<int> seen;
    for (const QList<QVariant>& args : std::as_const(frames))
        seen.append(args.at(0).toInt());
    const QList<int> expected{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10, 9, 8};
    // More frames may have arrived by the time the wait ends, so only the first 14 are compared.
    QCOMPARE(seen.mid(0, expected.size()), expected);
    // QTimer may fire a little early (coarse timers allow 5 %), never much.
    QVERIFY2(elapsed >= ticks * QtTrayIcon::kFrameIntervalMs * 9 / 10, qPrintable(QString::number(elapsed)));
    // The upper bound is wide, because a busy machine delays both the timer and the polling that
    // notices the last frame.
    QVERIFY2(elapsed < ticks * QtTrayIcon::kFrameIntervalMs * 3, qPrintable(QString::number(elapsed)));
    // What shows is the frame reported.
    const int shown = tray.currentFrame();
    QCOMPARE(tray.trayIcon()->icon().cacheKey(), ConsoleIcons::trayFrames().at(shown).cacheKey());
}

void TestQtTrayIcon::leavingAnimationStopsIt_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<qint64>("icon");
    QTest::newRow("static") << State::Static << ConsoleIcons::programIcon().cacheKey();
    QTest::newRow("disabled") << State::Disabled << ConsoleIcons::disabledProgramIcon().cacheKey();
}

void TestQtTrayIcon::leavingAnimationStopsIt()
{
    QFETCH(State, state);
    QFETCH(qint64, icon);
    QtTrayIcon tray;
    QSignalSpy frames(&tray, &QtTrayIcon::frameChanged);
    tray.setState(State::Animated);
    // The first signal comes from the start itself; the second shows that the timer is really
    // running before it is stopped.
    QTRY_VERIFY(frames.count() >= 2);
    tray.setState(state);
    QCOMPARE(tray.state(), state);
    QCOMPARE(tray.currentFrame(), -1);
    QCOMPARE(tray.trayIcon()->icon().cacheKey(), icon);
    // Cleared so that only signals after the change count. Three intervals would be enough for a
    // timer still running to report a frame.
    frames.clear();
    QTest::qWait(3 * QtTrayIcon::kFrameIntervalMs);
    QCOMPARE(frames.count(), 0);
    QCOMPARE(tray.trayIcon()->icon().cacheKey(), icon);
}

void TestQtTrayIcon::animatingAgainStartsAtTen()
{
    QtTrayIcon tray;
    QSignalSpy frames(&tray, &QtTrayIcon::frameChanged);
    tray.setState(State::Animated);
    QTRY_COMPARE(tray.currentFrame(), 8);
    tray.setState(State::Disabled);
    tray.setState(State::Animated);
    // Read without going back to the event loop, so no tick can have moved the frame. The run
    // starts again at 10 and does not go on from 8 to 7.
    QCOMPARE(tray.currentFrame(), 10);
    QCOMPARE(tray.trayIcon()->icon().cacheKey(), ConsoleIcons::trayFrames().at(10).cacheKey());
}

void TestQtTrayIcon::animatedTwiceKeepsRunning()
{
    QtTrayIcon tray;
    tray.setState(State::Animated);
    QTRY_COMPARE(tray.currentFrame(), 8);
    tray.setState(State::Animated);
    // Setting the same state again is no restart: the frame stays at 8, and the 7 that follows
    // shows that the timer was not stopped either.
    QCOMPARE(tray.currentFrame(), 8);
    QTRY_COMPARE(tray.currentFrame(), 7);
}

void TestQtTrayIcon::hintIsTheToolTip()
{
    QtTrayIcon tray;
    tray.setHint(u"3 new faxes"_s);
    QCOMPARE(tray.trayIcon()->toolTip(), u"3 new faxes"_s);
    QCOMPARE(tray.hint(), u"3 new faxes"_s);
}

void TestQtTrayIcon::activation_data()
{
    QTest::addColumn<Reasons>("reasons");
    QTest::addColumn<int>("doubleClicks");
    // An X11 tray sends Trigger for the first click of a double click.
    QTest::newRow("x11 double click") << Reasons{QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick} << 1;
    QTest::newRow("double click alone") << Reasons{QSystemTrayIcon::DoubleClick} << 1;
    // A click that no double click follows still counts once, so a tray that sends only Trigger
    // can be used.
    QTest::newRow("tray without double clicks") << Reasons{QSystemTrayIcon::Trigger} << 1;
    // The order matters: a Trigger that comes after the DoubleClick adds nothing, so the total
    // stays at 1.
    QTest::newRow("single click after a double click")
        << Reasons{QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Trigger} << 1;
    QTest::newRow("two double clicks") << Reasons{QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick,
                                                  QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}
                                       << 2;
    QTest::newRow("context menu") << Reasons{QSystemTrayIcon::Context} << 0;
    QTest::newRow("middle click") << Reasons{QSystemTrayIcon::MiddleClick} << 0;
}

void TestQtTrayIcon::activation()
{
    QFETCH(Reasons, reasons);
    QFETCH(int, doubleClicks);
    QtTrayIcon tray;
    QSignalSpy spy(&tray, &QtTrayIcon::doubleClicked);
    // Emitting the signal directly needs no real tray, and the whole sequence arrives without a
    // pause.
    for (QSystemTrayIcon::ActivationReason reason : reasons)
        emit tray.trayIcon()->activated(reason);
    // Whether a Trigger was half of a double click is settled only when the double-click interval
    // has passed. The extra 200 ms let a late or surplus signal arrive before the count.
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    QCOMPARE(spy.count(), doubleClicks);
}

QTEST_MAIN(TestQtTrayIcon)
#include "TestQtTrayIcon.moc"
