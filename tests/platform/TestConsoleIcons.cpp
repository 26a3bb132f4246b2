/*
 * Renders the icons that ConsoleIcons hands out and checks them as pixels: that they hold the
 * expected sizes, are neither blank nor alike, and give way to the desktop theme where they
 * should. The tests turn a QIcon into an ARGB image through imageOf, then count visible pixels,
 * look for the topmost one or compare whole images. Two tests are driven by tables from their
 * _data slots. The last one swaps the process-wide icon theme for a temporary one and puts the old
 * one back.
 */
#include "ConsoleIcons.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// Lets the enum travel through the test tables as a metatype, from addColumn to QFETCH. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(ConsoleIcons::Button)

namespace {

// The fixed format matters: QImage equality also looks at the format, so images from different
// sources are compared by their pixels only once both are ARGB32.
QImage imageOf(const QIcon& icon, int size)
{
    return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Alpha must exceed 64 of 255, about a quarter opaque, so faint antialiased edges don't count as
// drawing.
int visiblePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 64 ? 1 : 0;
    }
    return count;
}

// The first row from the top that holds anything visible.
int topRow(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 64)
                return y;
        }
    }
    // A blank image gives its height, one past the last row, so it ranks below any image with
    // something in it.
    return image.height();
}

} // namespace

// Qt Test runs the private slots in the order declared and pairs a _data slot with its test by
// name, so both must be renamed together.
class TestConsoleIcons : public QObject
{
    Q_OBJECT

private slots:
    void programIconHasItsSizes();
    void disabledProgramIconIsGrey();
    void trayFramesAreElevenDistinctImages();
    void trayAnimationBringsTheSheetOut();
    void buttonIsDrawnAt25_data();
    void buttonIsDrawnAt25();
    void buttonsAreDistinct();
    void newFaxesGlyph();
    void drawingByName();
    void themedButtonPrefersTheDesktopTheme_data();
    void themedButtonPrefersTheDesktopTheme();
};

void TestConsoleIcons::programIconHasItsSizes()
{
    const QIcon icon = ConsoleIcons::programIcon();
    QVERIFY(!icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 32, 48}) {
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(u"size %1 missing"_s.arg(size)));
        // More than a quarter of the square must be covered: over 64 pixels at 16, 256 at 32 and
        // 576 at 48.
        QVERIFY(visiblePixels(imageOf(icon, size)) > size * size / 4);
    }
}

void TestConsoleIcons::disabledProgramIconIsGrey()
{
    const QImage normal = imageOf(ConsoleIcons::programIcon(), 32);
    const QImage disabled = imageOf(ConsoleIcons::disabledProgramIcon(), 32);
    // Must come before the loops, which read the normal image at the disabled one's coordinates.
    QCOMPARE(disabled.size(), normal.size());
    QVERIFY(disabled != normal);
    // Same outline, no colour.
    QCOMPARE(visiblePixels(disabled) > 0, true);
    for (int y = 0; y < disabled.height(); ++y) {
        for (int x = 0; x < disabled.width(); ++x) {
            const QRgb px = disabled.pixel(x, y);
            // Tests for any alpha at all, not the threshold of 64, so even the faintest edge
            // pixels must match in both icons.
            QCOMPARE(qAlpha(normal.pixel(x, y)) > 0, qAlpha(px) > 0);
            if (qAlpha(px) > 0)
                QVERIFY2(qAbs(qRed(px) - qGreen(px)) <= 1 && qAbs(qGreen(px) - qBlue(px)) <= 1,
                         qPrintable(u"coloured pixel at %1,%2"_s.arg(x).arg(y)));
        }
    }
}

void TestConsoleIcons::trayFramesAreElevenDistinctImages()
{
    const QList<QIcon> frames = ConsoleIcons::trayFrames();
    QCOMPARE(frames.size(), ConsoleIcons::kTrayFrameCount);
    // The literal pins the number itself: changing kTrayFrameCount and the list together would
    // still pass the line above.
    QCOMPARE(frames.size(), 11);
    for (int size : {16, 24}) {
        QList<QImage> images;
        for (const QIcon& frame : frames) {
            QVERIFY(!frame.isNull());
            images.append(imageOf(frame, size));
            QVERIFY(visiblePixels(images.last()) > 0);
        }
        // Compares each pair once, 55 pairs for 11 frames, since two frames far apart could be
        // alike as well as two neighbours.
        for (int a = 0; a < images.size(); ++a) {
            for (int b = a + 1; b < images.size(); ++b)
                QVERIFY2(images[a] != images[b],
                         qPrintable(u"frames %1 and %2 alike at %3 px"_s.arg(a).arg(b).arg(size)));
        }
    }
}

void TestConsoleIcons::trayAnimationBringsTheSheetOut()
{
    // Played from 10 down to 0 the sheet rises out of the machine, step by step.
    const QList<QIcon> frames = ConsoleIcons::trayFrames();
    // Starts at the image height, so a blank 48-pixel frame 10 fails at once: topRow gives 48,
    // which is not above 48.
    int previous = 48;
    for (int frame = ConsoleIcons::kTrayFrameCount - 1; frame >= 0; --frame) {
        const int top = topRow(imageOf(frames[frame], 48));
        // Strictly less, so two frames reaching the same row fail. Eleven such steps alone only
        // bring the top to row 37 or higher up, hence the separate check after the loop.
        QVERIFY2(
            top < previous,
            qPrintable(u"frame %1 reaches row %2, not above row %3"_s.arg(frame).arg(top).arg(previous)));
        previous = top;
    }
    // All out at the end, and still inside the picture.
    QVERIFY2(previous >= 0 && previous < 8, qPrintable(QString::number(previous)));
}

void TestConsoleIcons::buttonIsDrawnAt25_data()
{
    QTest::addColumn<ConsoleIcons::Button>("button");
    const struct
    {
        const char* name;
        ConsoleIcons::Button button;
    } rows[] = {
        {"view/dispatch", ConsoleIcons::Button::ViewDispatch},
        {"print", ConsoleIcons::Button::Print},
        {"delete", ConsoleIcons::Button::Delete},
        {"information", ConsoleIcons::Button::Information},
        {"sort", ConsoleIcons::Button::Sort},
        {"find", ConsoleIcons::Button::Find},
        {"find next", ConsoleIcons::Button::FindNext},
        {"ZidaVovadodi", ConsoleIcons::Button::ZidaVovadodi},
        {"personnel", ConsoleIcons::Button::Personnel},
        {"configuration", ConsoleIcons::Button::Configuration},
        {"user options", ConsoleIcons::Button::UserOptions},
        {"purge, full", ConsoleIcons::Button::PurgeFull},
        {"purge, empty", ConsoleIcons::Button::PurgeEmpty},
        {"minimize", ConsoleIcons::Button::Minimize},
    };
    // A button added to allButtons() without a row here fails the test. Only the counts are
    // compared, so a duplicated row could hide a missing one. The cast gives QCOMPARE the same
    // type on both sides.
    QCOMPARE(std::size(rows), size_t(ConsoleIcons::allButtons().size()));
    for (const auto& row : rows)
        QTest::newRow(row.name) << row.button;
}

void TestConsoleIcons::buttonIsDrawnAt25()
{
    QFETCH(ConsoleIcons::Button, button);
    const QIcon icon = ConsoleIcons::button(button);
    QVERIFY(!icon.isNull());
    // Asks for the size itself, because pixmap() can also scale a larger picture down to 25.
    QVERIFY(icon.availableSizes().contains(QSize(25, 25)));
    const QImage image = imageOf(icon, 25);
    QCOMPARE(image.size(), QSize(25, 25));
    // Neither blank nor a filled square.
    const int visible = visiblePixels(image);
    // Passes from 61 to 584 visible pixels out of 625.
    QVERIFY2(visible > 60 && visible < 25 * 25 - 40, qPrintable(QString::number(visible)));
}

void TestConsoleIcons::buttonsAreDistinct()
{
    const QList<ConsoleIcons::Button> buttons = ConsoleIcons::allButtons();
    QList<QImage> images;
    for (ConsoleIcons::Button button : buttons)
        images.append(imageOf(ConsoleIcons::button(button), 25));
    // The numbers in a failure message are positions in allButtons(), not enum values.
    for (int a = 0; a < images.size(); ++a) {
        for (int b = a + 1; b < images.size(); ++b)
            QVERIFY2(images[a] != images[b], qPrintable(u"buttons %1 and %2 alike"_s.arg(a).arg(b)));
    }
}

void TestConsoleIcons::newFaxesGlyph()
{
    const QPixmap glyph = ConsoleIcons::newFaxesGlyph();
    QCOMPARE(glyph.size(), QSize(16, 16));
    QVERIFY(visiblePixels(glyph.toImage().convertToFormat(QImage::Format_ARGB32)) > 40);
}

void TestConsoleIcons::drawingByName()
{
    const QIcon zoom = ConsoleIcons::drawing(u"zoom-in"_s);
    QVERIFY(zoom.availableSizes().contains(QSize(25, 25)));
    QVERIFY(visiblePixels(imageOf(zoom, 25)) > 60);
    // An unknown name gives a null icon, not a placeholder.
    QVERIFY(ConsoleIcons::drawing(u"no-such-drawing"_s).isNull());
    // A theme lacking the name gives our drawing.
    QCOMPARE(imageOf(ConsoleIcons::themed(u"dorvex-no-such-icon"_s, u"zoom-in"_s), 25), imageOf(zoom, 25));
}

void TestConsoleIcons::themedButtonPrefersTheDesktopTheme_data()
{
    QTest::addColumn<ConsoleIcons::Button>("button");
    QTest::addColumn<bool>("fromTheme");
    // The test theme holds document-print, dialog-information and user-trash, and a "sort" icon no
    // freedesktop name asks for.
    QTest::newRow("print, in the theme") << ConsoleIcons::Button::Print << true;
    QTest::newRow("information, in the theme") << ConsoleIcons::Button::Information << true;
    // The theme's empty bin would stand for the full one too.
    QTest::newRow("purge full, theme without user-trash-full") << ConsoleIcons::Button::PurgeFull << false;
    // Expects our drawing although the theme does hold user-trash, so looking up that name alone
    // would fail this row.
    QTest::newRow("purge empty, theme without user-trash-full") << ConsoleIcons::Button::PurgeEmpty << false;
    QTest::newRow("find, missing from the theme") << ConsoleIcons::Button::Find << false;
    // The theme's "sort" file is bait: a lookup by a plain command name would find it and turn the
    // button red.
    QTest::newRow("sort, a command without a name") << ConsoleIcons::Button::Sort << false;
}

void TestConsoleIcons::themedButtonPrefersTheDesktopTheme()
{
    QFETCH(ConsoleIcons::Button, button);
    QFETCH(bool, fromTheme);
    // Removes the directory when the test returns, on a failed check too.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString dir = root.filePath(u"dorvex-test/25x25/actions"_s);
    QVERIFY(QDir().mkpath(dir));
    QFile index(root.filePath(u"dorvex-test/index.theme"_s));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=dorvex-test\nDirectories=25x25/actions\n\n"
                "[25x25/actions]\nSize=25\nType=Fixed\n");
    // Flushes the index to disk before the icon loader reads it.
    index.close();
    // A plain red square: nothing of ours looks like it.
    QImage red(25, 25, QImage::Format_ARGB32);
    red.fill(Qt::red);
    for (const QString& name : {u"document-print"_s, u"dialog-information"_s, u"user-trash"_s, u"sort"_s})
        QVERIFY(red.save(QDir(dir).filePath(name + u".png"_s)));

    // Theme path and name are global to the process, so they are saved here and changed only after
    // the checks on the files have passed.
    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({root.path()});
    QIcon::setThemeName(u"dorvex-test"_s);
    // Rendered to an image while the test theme is still set, as a QIcon from a theme may load its
    // picture only when drawn.
    const QImage themed = imageOf(ConsoleIcons::themedButton(button), 21);
    // Restored before the comparisons: a failing QCOMPARE returns at once and would leave the test
    // theme in place for later rows.
    QIcon::setThemeSearchPaths(oldPaths);
    QIcon::setThemeName(oldTheme);

    const QImage ours = imageOf(ConsoleIcons::button(button), 21);
    QCOMPARE(themed == ours, !fromTheme);
    // The centre of the 21-pixel image must be opaque red exactly when the theme supplies the
    // icon. For print, the images differ and the centre is red; for find, they are equal and it
    // isn't.
    QCOMPARE(themed.pixel(10, 10) == QColor(Qt::red).rgb(), fromTheme);
}

// Creates the application object before the tests run, which QPixmap requires.
QTEST_MAIN(TestConsoleIcons)
#include "TestConsoleIcons.moc"
