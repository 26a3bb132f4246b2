/*
 * main() starts an Xvfb, points the environment at it before Qt connects, runs the tests and then
 * ends the server. The display test sets the indicator and reads it back through XkbLockKeys; it
 * is skipped when no server came up. The LED tests need no display and read a directory tree that
 * writeLeds() builds for each row.
 */
#include "XkbLockKeys.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// After Qt's headers: Xlib's macros would clash with them.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

extern char** environ;

using namespace Qt::StringLiterals;

// Brightness by LED name.
using Leds = QHash<QString, int>;

// The Scroll Lock state read from a real X display (an Xvfb of the test's
// own, whose indicator the test sets through a second connection), and
// from the LED files where there is no display.
class TestXkbLockKeys : public QObject
{
    Q_OBJECT

public:
    explicit TestXkbLockKeys(bool onXvfb) : m_onXvfb(onXvfb) {}

private:
    // False when startXvfb() gave no display. The display test then skips, and so does not change
    // the indicator on a display already in use.
    bool m_onXvfb;
    QTemporaryDir m_leds;

    // A LED directory as the kernel lays it out: one directory per LED.
    void writeLeds(const Leds& brightness)
    {
        // Emptied first, as a lit LED left by an earlier row would count in the next one.
        QDir(m_leds.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_leds.path()));
        for (auto it = brightness.cbegin(); it != brightness.cend(); ++it) {
            QVERIFY(QDir(m_leds.path()).mkpath(it.key()));
            QFile f(m_leds.filePath(it.key() + u"/brightness"_s));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::number(it.value()) + '\n');
        }
    }

    static bool setDisplayIndicator(bool on)
    {
        // A null name means the display in DISPLAY, which main() has set to the Xvfb.
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        const Atom name = XInternAtom(display, "Scroll Lock", False);
        // Only the state is changed; no indicator map is created or passed.
        const bool done = XkbSetNamedIndicator(display, name, True, on ? True : False, False, nullptr);
        // Waits until the server has handled the request, so that the read on another connection
        // sees the new state.
        XSync(display, False);
        XCloseDisplay(display);
        return done;
    }

private Q_SLOTS:
    // The two mixed rows decide the matter: an indicator that is off must win over a lit LED, and
    // one that is on over a dark LED.
    void displayIndicatorWins_data()
    {
        QTest::addColumn<bool>("indicator");
        QTest::addColumn<int>("led");
        QTest::newRow("indicator off, LEDs dark") << false << 0;
        QTest::newRow("indicator on, LEDs dark") << true << 0;
        QTest::newRow("indicator off, a LED lit") << false << 1;
        QTest::newRow("indicator on, a LED lit") << true << 1;
    }
    void displayIndicatorWins()
    {
        if (!m_onXvfb)
            QSKIP("Xvfb is not installed");
        QFETCH(bool, indicator);
        QFETCH(int, led);
        writeLeds({{u"input3::scrolllock"_s, led}});
        QVERIFY(setDisplayIndicator(indicator));
        QCOMPARE(XkbLockKeys::displayScrollLock(), indicator ? 1 : 0);
        XkbLockKeys keys(m_leds.path());
        QCOMPARE(keys.scrollLock(), indicator);
    }

    // Any brightness above zero counts as lit, 255 as much as 1. Caps lock is ignored, and one lit
    // scroll lock LED among several keyboards is enough.
    void ledFallback_data()
    {
        QTest::addColumn<Leds>("leds");
        QTest::addColumn<bool>("on");
        QTest::newRow("no LEDs") << Leds{} << false;
        QTest::newRow("scroll lock dark") << Leds{{u"input3::scrolllock"_s, 0}} << false;
        QTest::newRow("scroll lock lit") << Leds{{u"input3::scrolllock"_s, 1}} << true;
        QTest::newRow("full brightness") << Leds{{u"input3::scrolllock"_s, 255}} << true;
        QTest::newRow("only caps lock lit")
            << Leds{{u"input3::capslock"_s, 1}, {u"input3::scrolllock"_s, 0}} << false;
        QTest::newRow("a second keyboard's lit")
            << Leds{{u"input3::scrolllock"_s, 0}, {u"input7::scrolllock"_s, 1}} << true;
    }
    void ledFallback()
    {
        QFETCH(Leds, leds);
        QFETCH(bool, on);
        writeLeds(leds);
        QCOMPARE(XkbLockKeys::ledScrollLock(m_leds.path()), on);
    }

    void missingLedDirectoryIsDark() { QVERIFY(!XkbLockKeys::ledScrollLock(m_leds.filePath(u"absent"_s))); }
};

namespace {

// Starts Xvfb on a display it chooses itself (so parallel tests never meet)
// and returns its number, or -1.
int startXvfb(pid_t& pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    // Xvfb writes the number of the display it chose to this descriptor, which it inherits from
    // the spawn.
    const QByteArray fd = QByteArray::number(fds[1]);
    const char* argv[] = {"Xvfb",       "-displayfd", fd.constData(), "-screen", "0",
                          "320x240x24", "-nolisten",  "tcp",          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child needs only the writing end.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy closed, an Xvfb that exits early ends the read below; otherwise the loop
    // would wait for ever.
    close(fds[1]);
    if (failed) {
        close(fds[0]);
        return -1;
    }
    QByteArray number;
    char c;
    // Blocks until the server has written its number and a newline, so "99" and a newline give 99.
    // If the pipe ends first, number stays empty, the conversion fails and -1 is returned.
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    bool ok = false;
    const int display = number.toInt(&ok);
    return ok ? display : -1;
}

} // namespace

int main(int argc, char** argv)
{
    pid_t xvfb = 0;
    const int display = startXvfb(xvfb);
    if (display >= 0) {
        // Both variables must be set before QGuiApplication is built, as it picks its platform and
        // connects there.
        qputenv("DISPLAY", ":" + QByteArray::number(display));
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int result = 0;
    {
        // The inner scope destroys the application, and with it its connection, before the server
        // is stopped.
        QGuiApplication app(argc, argv);
        TestXkbLockKeys test(display >= 0);
        result = QTest::qExec(&test, argc, argv);
    }
    // Tests the process and not the display number, so a server that started but reported no
    // number is ended too; waitpid() then collects it.
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return result;
}

#include "TestXkbLockKeys.moc"
