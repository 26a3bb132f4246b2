#include "ConsoleIcons.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

namespace {

// The drawings live in icons/*.svg, compiled in under ":/icons".
QString iconPath(const QString& name)
{
    return u":/icons/%1.svg"_s.arg(name);
}

// Reads the named drawing into renderer; one that cannot be read is said on
// the log and paints nothing.
void readSvg(QSvgRenderer& renderer, const QString& name)
{
    if (!renderer.load(iconPath(name)))
        qWarning("ConsoleIcons: %ls cannot be read", qUtf16Printable(iconPath(name)));
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
}

void paintSvg(QPainter& p, QSvgRenderer& renderer, const QRectF& target)
{
    if (renderer.isValid())
        renderer.render(&p, target);
}

void paintSvg(QPainter& p, const QString& name, const QRectF& target)
{
    QSvgRenderer renderer;
    readSvg(renderer, name);
    paintSvg(p, renderer, target);
}

QImage blankImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QPixmap renderSvg(const QString& name, int size)
{
    QImage image = blankImage(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paintSvg(p, name, QRectF(0, 0, size, size));
    p.end();
    return QPixmap::fromImage(image);
}

QIcon svgIcon(const QString& name, const QList<int>& sizes)
{
    QIcon icon;
    for (int size : sizes)
        icon.addPixmap(renderSvg(name, size));
    return icon;
}

// Grey and faded: how the program icon looks while the console is disabled.
QPixmap greyed(const QPixmap& source)
{
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            // Lifted towards light grey so dark parts do not turn black.
            const int grey = 110 + qGray(px) * 120 / 255;
            line[x] = qRgba(grey, grey, grey, qAlpha(px) - qAlpha(px) / 4);
        }
    }
    return QPixmap::fromImage(image);
}

// One frame of the notification area's animation, from the parts in the
// tray-*.svg drawings (a 48 unit square each). sheetOut runs from 0 (the
// sheet still inside the machine) to 1 (all out).
struct TrayParts
{
    TrayParts()
    {
        readSvg(sheet, u"tray-sheet"_s);
        readSvg(machine, u"tray-machine"_s);
        readSvg(lightOn, u"tray-light-on"_s);
        readSvg(lightOff, u"tray-light-off"_s);
    }
    QSvgRenderer sheet, machine, lightOn, lightOff;
};

QPixmap trayFrame(TrayParts& parts, int size, qreal sheetOut, bool lightOn)
{
    constexpr qreal kBase = 48.0;
    // The top of the machine's body; the sheet is hidden below it.
    constexpr qreal kHiddenBelow = 21.0;
    // The first step already clears the sheet's own outline, so some paper shows at once.
    const qreal rise = sheetOut > 0 ? 2.5 + sheetOut * 16.5 : 0.0;

    QImage image = blankImage(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kBase, size / kBase);
    p.save();
    p.setClipRect(QRectF(0, 0, kBase, kHiddenBelow));
    paintSvg(p, parts.sheet, QRectF(0, -rise, kBase, kBase));
    p.restore();
    paintSvg(p, parts.machine, QRectF(0, 0, kBase, kBase));
    paintSvg(p, lightOn ? parts.lightOn : parts.lightOff, QRectF(0, 0, kBase, kBase));
    p.end();
    return QPixmap::fromImage(image);
}

QString buttonName(ConsoleIcons::Button button)
{
    using B = ConsoleIcons::Button;
    switch (button) {
    case B::ViewDispatch:
        return u"view-dispatch"_s;
    case B::Print:
        return u"print"_s;
    case B::Delete:
        return u"delete"_s;
    case B::Information:
        return u"information"_s;
    case B::Sort:
        return u"sort"_s;
    case B::Find:
        return u"find"_s;
    case B::FindNext:
        return u"find-next"_s;
    case B::ZidaVovadodi:
        return u"zidavovadodi"_s;
    case B::Personnel:
        return u"personnel"_s;
    case B::Configuration:
        return u"configuration"_s;
    case B::UserOptions:
        return u"user-options"_s;
    case B::PurgeFull:
        return u"purge-full"_s;
    case B::PurgeEmpty:
        return u"purge-empty"_s;
    case B::Minimize:
        return u"minimize"_s;
    }
    return {};
}

} // namespace

QList<ConsoleIcons::Button> ConsoleIcons::allButtons()
{
    return {Button::ViewDispatch, Button::Print,         Button::Delete,      Button::Information,
            Button::Sort,         Button::Find,          Button::FindNext,    Button::ZidaVovadodi,
            Button::Personnel,    Button::Configuration, Button::UserOptions, Button::PurgeFull,
            Button::PurgeEmpty,   Button::Minimize};
}

QIcon ConsoleIcons::programIcon()
{
    static const QIcon icon = svgIcon(u"dorvex"_s, {16, 32, 48});
    return icon;
}

QIcon ConsoleIcons::disabledProgramIcon()
{
    static const QIcon icon = [] {
        const QIcon normal = programIcon();
        QIcon grey;
        for (const QSize& size : normal.availableSizes())
            grey.addPixmap(greyed(normal.pixmap(size)));
        return grey;
    }();
    return icon;
}

QList<QIcon> ConsoleIcons::trayFrames()
{
    static const QList<QIcon> frames = [] {
        QList<QIcon> list;
        TrayParts parts;
        for (int frame = 0; frame < kTrayFrameCount; ++frame) {
            // Frame 10 is shown first: the sheet starts inside and is all out at frame 0.
            const qreal sheetOut = qreal(kTrayFrameCount - 1 - frame) / (kTrayFrameCount - 1);
            QIcon icon;
            for (int size : {16, 24, 32, 48})
                icon.addPixmap(trayFrame(parts, size, sheetOut, frame % 2 == 0));
            list.append(icon);
        }
        return list;
    }();
    return frames;
}

QIcon ConsoleIcons::button(Button b)
{
    return drawing(buttonName(b));
}

QIcon ConsoleIcons::drawing(const QString& name)
{
    // Each viewer window asks for its twenty buttons again: a drawing is
    // rendered once for the run.
    static QHash<QString, QIcon> cache;
    auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    const QIcon icon = QFile::exists(iconPath(name)) ? svgIcon(name, {kButtonSize, kButtonSize * 2}) : QIcon();
    cache.insert(name, icon);
    return icon;
}

QIcon ConsoleIcons::themed(const QString& themeIconName, const QString& name)
{
    return QIcon::fromTheme(themeIconName, drawing(name));
}

QString ConsoleIcons::themeName(Button b)
{
    switch (b) {
    case Button::Print:
        return u"document-print"_s;
    case Button::Delete:
        return u"edit-delete"_s;
    case Button::Information:
        return u"dialog-information"_s;
    case Button::Find:
        return u"edit-find"_s;
    case Button::Configuration:
        return u"preferences-system"_s;
    case Button::UserOptions:
        return u"preferences-desktop-personal"_s;
    // Dispatching, sorting, finding again, the routing rules, the personnel,
    // and minimizing into the notification area have no name of their own.
    // The purge button's two pictures tell whether deleted faxes wait, and
    // a theme without "user-trash-full" would show its "user-trash" for both
    // (QIcon falls back to the shorter name), so the button keeps ours.
    case Button::PurgeFull:
    case Button::PurgeEmpty:
    case Button::ViewDispatch:
    case Button::Sort:
    case Button::FindNext:
    case Button::ZidaVovadodi:
    case Button::Personnel:
    case Button::Minimize:
        break;
    }
    return {};
}

QIcon ConsoleIcons::themedButton(Button b)
{
    const QString name = themeName(b);
    return name.isEmpty() ? button(b) : QIcon::fromTheme(name, button(b));
}

QPixmap ConsoleIcons::newFaxesGlyph()
{
    static const QPixmap glyph = renderSvg(u"new-faxes"_s, kGlyphSize);
    return glyph;
}
