#include "ConsoleIcons.h"

#include <QHash>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// One flat palette for every image, so the tool bar reads as a set.
constexpr QRgb kInk = 0x263238;
constexpr QRgb kBody = 0x546E7A;
constexpr QRgb kBodyLight = 0x90A4AE;
constexpr QRgb kBodyTop = 0x78909C;
constexpr QRgb kPaper = 0xFFFFFF;
constexpr QRgb kPaperEdge = 0x78909C;
constexpr QRgb kTextLine = 0xB0BEC5;
constexpr QRgb kBlue = 0x1E88E5;
constexpr QRgb kBlueDark = 0x1565C0;
constexpr QRgb kBlueLight = 0xBBDEFB;
constexpr QRgb kGreen = 0x43A047;
constexpr QRgb kGreenLit = 0x76FF03;
constexpr QRgb kGreenOff = 0x2E4A2F;
constexpr QRgb kRed = 0xE53935;
constexpr QRgb kAmber = 0xFFB300;
constexpr QRgb kAmberDark = 0xE65100;
constexpr QRgb kDisplay = 0xB2EBF2;

QColor rgb(QRgb value)
{
    return QColor(value);
}

QPen pen(QRgb value, qreal width)
{
    QPen p(rgb(value), width);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

using Drawing = std::function<void(QPainter&)>;

// Runs a drawing made in a base x base coordinate system at size x size pixels.
QImage renderImage(int size, qreal base, const Drawing& draw)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / base, size / base);
    draw(p);
    p.end();
    return image;
}

QPixmap render(int size, qreal base, const Drawing& draw)
{
    return QPixmap::fromImage(renderImage(size, base, draw));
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

// A filled triangle whose point is at tip, facing along the direction from -> tip.
void drawArrowHead(QPainter& p, QPointF from, QPointF tip, qreal length, qreal halfWidth, QRgb fill)
{
    const QLineF axis(tip, from);
    const QPointF unit = (axis.p2() - axis.p1()) / axis.length();
    const QPointF normal(-unit.y(), unit.x());
    const QPointF base = tip + unit * length;
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(fill));
    p.drawPolygon(QPolygonF({tip, base + normal * halfWidth, base - normal * halfWidth}));
}

// A straight arrow from -> to; the shaft stops where the head starts so the
// round cap does not poke through the point.
void drawArrow(QPainter& p, QPointF from, QPointF to, QRgb colour, qreal width)
{
    const qreal head = width * 2.2;
    QLineF shaft(from, to);
    const qreal length = shaft.length();
    shaft.setLength(std::max<qreal>(0, length - head * 0.8));
    p.setPen(pen(colour, width));
    p.setBrush(Qt::NoBrush);
    p.drawLine(shaft);
    drawArrowHead(p, from, to, head, width * 1.6, colour);
}

// A sheet of paper with a folded top right corner; the first text line is
// blue like a letterhead, the others grey.
void drawSheet(QPainter& p, const QRectF& r, int lines, qreal stroke = 1.0)
{
    const qreal fold = std::min(r.width(), r.height()) * 0.32;
    QPainterPath outlinePath;
    outlinePath.moveTo(r.topLeft());
    outlinePath.lineTo(r.right() - fold, r.top());
    outlinePath.lineTo(r.right(), r.top() + fold);
    outlinePath.lineTo(r.bottomRight());
    outlinePath.lineTo(r.bottomLeft());
    outlinePath.closeSubpath();
    p.setPen(pen(kPaperEdge, stroke));
    p.setBrush(rgb(kPaper));
    p.drawPath(outlinePath);

    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    corner.closeSubpath();
    p.setBrush(rgb(kTextLine));
    p.drawPath(corner);

    const qreal margin = r.width() * 0.2;
    const qreal first = r.top() + fold + r.height() * 0.12;
    const qreal step = r.height() * 0.17;
    for (int i = 0; i < lines; ++i) {
        const qreal y = first + i * step;
        if (y > r.bottom() - margin * 0.6)
            break;
        const qreal right = (i == lines - 1 && lines > 1) ? r.center().x() : r.right() - margin;
        p.setPen(pen(i == 0 ? kBlue : kTextLine, stroke * 1.3));
        p.drawLine(QPointF(r.left() + margin, y), QPointF(right, y));
    }
}

// The fax machine of the program icon and the tray animation, in a 48 unit
// square. sheetOut runs from 0 (the sheet still inside) to 1 (all out).
void drawFaxMachine(QPainter& p, qreal sheetOut, bool lightOn, bool detailed)
{
    const qreal bodyTop = 22.0;
    const qreal hiddenBelow = bodyTop - 1.0; // the body's outline covers the last unit
    // The first step already clears the sheet's own outline, so some paper shows at once.
    const qreal sheetTop = sheetOut > 0 ? hiddenBelow - 2.5 - sheetOut * 16.5 : hiddenBelow;

    // The sheet rises from behind the body; at 0 nothing of it shows.
    p.save();
    p.setClipRect(QRectF(0, 0, 48, hiddenBelow));
    drawSheet(p, QRectF(12.5, sheetTop, 23, 24), detailed ? 4 : 2, detailed ? 1.5 : 2.2);
    p.restore();

    const QRectF body(3, bodyTop, 42, 23);
    p.setPen(pen(kInk, 2));
    p.setBrush(rgb(kBody));
    p.drawRoundedRect(body, 5, 5);
    // The top face, lighter, holding the paper slot.
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(kBodyTop));
    p.drawRoundedRect(QRectF(4, bodyTop + 1, 40, 6), 4, 4);
    p.setBrush(rgb(kInk));
    p.drawRoundedRect(QRectF(9, bodyTop + 2.5, 30, 2.5), 1.25, 1.25);

    p.setPen(pen(kInk, 1.2));
    p.setBrush(rgb(kDisplay));
    p.drawRoundedRect(QRectF(8, 32, 18, 7), 1.5, 1.5);
    if (detailed) {
        p.setPen(pen(kBlueDark, 1.2));
        p.drawLine(QPointF(10.5, 35.5), QPointF(19, 35.5));
        p.setPen(pen(kInk, 0.8));
        p.setBrush(rgb(0xECEFF1));
        for (int key = 0; key < 4; ++key)
            p.drawRoundedRect(QRectF(8 + key * 4.8, 40.6, 3.6, 2.4), 0.8, 0.8);
    }

    // Small sizes get a bigger light: the blink is what the tray animation is about.
    const QPointF light = detailed ? QPointF(37.5, 36.5) : QPointF(36.5, 35.5);
    const qreal lightRadius = detailed ? 3.8 : 5.2;
    if (lightOn) {
        QColor halo = rgb(kGreenLit);
        halo.setAlpha(110);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(light, lightRadius + 2.4, lightRadius + 2.4);
    }
    p.setPen(pen(kInk, detailed ? 1.2 : 1.8));
    p.setBrush(rgb(lightOn ? kGreenLit : kGreenOff));
    p.drawEllipse(light, lightRadius, lightRadius);
}

QIcon faxMachineIcon(qreal sheetOut, bool lightOn, const QList<int>& sizes)
{
    QIcon icon;
    for (int size : sizes) {
        icon.addPixmap(
            render(size, 48, [&](QPainter& p) { drawFaxMachine(p, sheetOut, lightOn, size >= 32); }));
    }
    return icon;
}

void drawMagnifier(QPainter& p, QPointF centre, qreal radius, QPointF handleEnd)
{
    QLineF handle(centre, handleEnd);
    const qreal length = handle.length();
    handle.setLength(radius);
    p.setPen(pen(kInk, 3.4));
    p.drawLine(QLineF(handle.p2(), handleEnd));
    handle.setLength(length);

    QColor glass = rgb(kBlueLight);
    glass.setAlpha(200);
    p.setPen(pen(kInk, 2));
    p.setBrush(glass);
    p.drawEllipse(centre, radius, radius);
    // A glint keeps the lens from reading as a plain ring.
    p.setPen(pen(kPaper, 1.2));
    p.setBrush(Qt::NoBrush);
    const QRectF arc(centre.x() - radius * 0.6, centre.y() - radius * 0.6, radius * 1.2, radius * 1.2);
    p.drawArc(arc, 100 * 16, 70 * 16);
}

void drawBin(QPainter& p)
{
    QPainterPath body;
    body.moveTo(5.5, 8);
    body.lineTo(19.5, 8);
    body.lineTo(18, 22.5);
    body.lineTo(7, 22.5);
    body.closeSubpath();
    p.setPen(pen(kInk, 1));
    p.setBrush(rgb(kBody));
    p.drawPath(body);
    p.setPen(pen(kBodyLight, 1.2));
    for (qreal x : {9.8, 12.5, 15.2})
        p.drawLine(QPointF(x, 10.5), QPointF(x + (x - 12.5) * 0.15, 20.5));
}

void drawBinRim(QPainter& p)
{
    p.setPen(pen(kInk, 1));
    p.setBrush(rgb(kBodyLight));
    p.drawRoundedRect(QRectF(4, 6.5, 17, 2.6), 1.2, 1.2);
}

void drawButton(QPainter& p, ConsoleIcons::Button button)
{
    using B = ConsoleIcons::Button;
    switch (button) {
    case B::ViewDispatch: {
        drawSheet(p, QRectF(3.5, 2.5, 13, 17), 3);
        QPainterPath eye;
        eye.moveTo(7, 17.5);
        eye.quadTo(15.5, 9, 24, 17.5);
        eye.quadTo(15.5, 26, 7, 17.5);
        p.setPen(pen(kInk, 1.2));
        p.setBrush(rgb(kPaper));
        p.drawPath(eye);
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(kBlue));
        p.drawEllipse(QPointF(15.5, 17.5), 3, 3);
        p.setBrush(rgb(kInk));
        p.drawEllipse(QPointF(15.5, 17.5), 1.3, 1.3);
        p.setBrush(rgb(kPaper));
        p.drawEllipse(QPointF(16.6, 16.4), 0.7, 0.7);
        break;
    }
    case B::Print:
        p.setPen(pen(kPaperEdge, 1));
        p.setBrush(rgb(kPaper));
        p.drawRect(QRectF(7.5, 2.5, 10, 8));
        p.setPen(pen(kInk, 1));
        p.setBrush(rgb(kBody));
        p.drawRoundedRect(QRectF(2.5, 8.5, 20, 10), 2.5, 2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(kBodyTop));
        p.drawRoundedRect(QRectF(3.5, 9.5, 18, 3), 1.5, 1.5);
        p.setBrush(rgb(kGreenLit));
        p.setPen(pen(kInk, 0.6));
        p.drawEllipse(QPointF(19, 15), 1.3, 1.3);
        drawSheet(p, QRectF(6.5, 14.5, 12, 8.5), 2);
        break;
    case B::Delete:
        drawSheet(p, QRectF(3.5, 2.5, 13, 18), 4);
        // A white border keeps the cross apart from the sheet's lines.
        p.setPen(pen(kPaper, 5));
        p.drawLine(QPointF(12.5, 12.5), QPointF(20.5, 20.5));
        p.drawLine(QPointF(20.5, 12.5), QPointF(12.5, 20.5));
        p.setPen(pen(kRed, 3));
        p.drawLine(QPointF(12.5, 12.5), QPointF(20.5, 20.5));
        p.drawLine(QPointF(20.5, 12.5), QPointF(12.5, 20.5));
        break;
    case B::Information:
        p.setPen(pen(kBlueDark, 1));
        p.setBrush(rgb(kBlue));
        p.drawEllipse(QPointF(12.5, 12.5), 10, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(kPaper));
        p.drawEllipse(QPointF(12.5, 7.3), 1.8, 1.8);
        p.drawRoundedRect(QRectF(11, 10.5, 3, 8.5), 1, 1);
        p.drawRoundedRect(QRectF(9.5, 17.5, 6, 1.8), 0.8, 0.8);
        break;
    case B::Sort:
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(kBody));
        p.drawRoundedRect(QRectF(3, 4.5, 11, 3), 1.2, 1.2);
        p.drawRoundedRect(QRectF(3, 11, 8, 3), 1.2, 1.2);
        p.drawRoundedRect(QRectF(3, 17.5, 5, 3), 1.2, 1.2);
        drawArrow(p, QPointF(19, 12.5), QPointF(19, 2.5), kBlue, 2.2);
        drawArrow(p, QPointF(19, 12.5), QPointF(19, 22.5), kBlue, 2.2);
        break;
    case B::Find:
        drawMagnifier(p, QPointF(10, 10), 6.5, QPointF(21.5, 21.5));
        break;
    case B::FindNext:
        drawMagnifier(p, QPointF(9, 9), 5.8, QPointF(16, 16));
        drawArrow(p, QPointF(8.5, 20.5), QPointF(23.5, 20.5), kGreen, 2.4);
        break;
    case B::ZidaVovadodi: {
        drawSheet(p, QRectF(1.5, 6.5, 10, 13), 3);
        QPainterPath fork;
        fork.moveTo(12, 13);
        fork.lineTo(14.5, 13);
        fork.cubicTo(17, 13, 16.5, 5.5, 19.5, 5.5);
        fork.moveTo(14.5, 13);
        fork.cubicTo(17, 13, 16.5, 20.5, 19.5, 20.5);
        p.setPen(pen(kBlue, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(fork);
        drawArrowHead(p, QPointF(18, 5.5), QPointF(24, 5.5), 4.5, 3.2, kBlue);
        drawArrowHead(p, QPointF(18, 20.5), QPointF(24, 20.5), 4.5, 3.2, kBlue);
        break;
    }
    case B::Personnel:
        p.setPen(pen(kInk, 0.8));
        p.setBrush(rgb(kBodyLight));
        p.drawEllipse(QPointF(16.5, 7), 3.6, 3.6);
        p.drawPie(QRectF(9.5, 12, 14, 14), 0, 180 * 16);
        p.setPen(pen(kPaper, 1.2));
        p.setBrush(rgb(kBlue));
        p.drawEllipse(QPointF(9, 10), 4.2, 4.2);
        p.drawPie(QRectF(1.5, 15.5, 15, 15), 0, 180 * 16);
        break;
    case B::Configuration: {
        const QPointF centre(12.5, 12.5);
        QPolygonF teeth;
        for (int tooth = 0; tooth < 8; ++tooth) {
            const qreal a = tooth * 45.0;
            for (auto [angle, radius] : {std::pair{a - 17.0, 7.8}, std::pair{a - 9.0, 10.8},
                                         std::pair{a + 9.0, 10.8}, std::pair{a + 17.0, 7.8}}) {
                const qreal rad = qDegreesToRadians(angle);
                teeth << centre + QPointF(std::cos(rad) * radius, std::sin(rad) * radius);
            }
        }
        QPainterPath gear;
        gear.addPolygon(teeth);
        gear.closeSubpath();
        gear.addEllipse(centre, 3.4, 3.4);
        gear.setFillRule(Qt::OddEvenFill);
        p.setPen(pen(kInk, 1));
        p.setBrush(rgb(kBody));
        p.drawPath(gear);
        p.setPen(pen(kBodyLight, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, 5.6, 5.6);
        break;
    }
    case B::UserOptions: {
        const struct
        {
            qreal y;
            qreal knob;
            QRgb colour;
        } sliders[] = {{5.5, 8, kBlue}, {12.5, 16.5, kAmber}, {19.5, 11, kGreen}};
        for (const auto& s : sliders) {
            p.setPen(pen(kBody, 1.8));
            p.drawLine(QPointF(3, s.y), QPointF(22, s.y));
            p.setPen(pen(kInk, 1));
            p.setBrush(rgb(s.colour));
            p.drawRoundedRect(QRectF(s.knob - 2.5, s.y - 3.2, 5, 6.4), 1.4, 1.4);
        }
        break;
    }
    case B::PurgeFull: {
        p.save();
        p.translate(9.5, 5);
        p.rotate(-18);
        drawSheet(p, QRectF(-4, -4.5, 8, 9), 2);
        p.restore();
        p.setPen(pen(kPaperEdge, 1));
        p.setBrush(rgb(kPaper));
        p.drawEllipse(QPointF(16, 4.8), 3.3, 3.0);
        p.setPen(pen(kTextLine, 0.9));
        p.drawLine(QPointF(14.5, 4), QPointF(17.5, 5.5));
        drawBin(p);
        drawBinRim(p);
        break;
    }
    case B::PurgeEmpty:
        drawBin(p);
        drawBinRim(p);
        // The dark opening shows there is nothing inside.
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(kInk));
        p.drawRoundedRect(QRectF(6, 7.2, 13, 1.2), 0.6, 0.6);
        break;
    case B::Minimize:
        p.setPen(pen(kInk, 1));
        p.setBrush(rgb(kPaper));
        p.drawRoundedRect(QRectF(2.5, 2.5, 20, 13), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(kBlue));
        p.drawRoundedRect(QRectF(3, 3, 19, 3.5), 1, 1);
        drawArrow(p, QPointF(12.5, 7.5), QPointF(12.5, 18), kGreen, 2.4);
        p.setBrush(rgb(kInk));
        p.drawRoundedRect(QRectF(6, 20, 13, 2.8), 1, 1);
        break;
    }
}

void drawNewFaxes(QPainter& p)
{
    drawSheet(p, QRectF(1.5, 0.5, 9.5, 13), 3, 0.9);
    QPolygonF star;
    const QPointF centre(11.3, 11.3);
    for (int i = 0; i < 10; ++i) {
        const qreal angle = qDegreesToRadians(-90.0 + i * 36.0);
        const qreal radius = i % 2 == 0 ? 4.6 : 2.0;
        star << centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
    }
    p.setPen(pen(kAmberDark, 0.8));
    p.setBrush(rgb(kAmber));
    p.drawPolygon(star);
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
    static const QIcon icon = faxMachineIcon(0.8, true, {16, 32, 48});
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
        for (int frame = 0; frame < kTrayFrameCount; ++frame) {
            // Frame 10 is shown first: the sheet starts inside and is all out at frame 0.
            const qreal sheetOut = qreal(kTrayFrameCount - 1 - frame) / (kTrayFrameCount - 1);
            list.append(faxMachineIcon(sheetOut, frame % 2 == 0, {16, 24, 32, 48}));
        }
        return list;
    }();
    return frames;
}

QIcon ConsoleIcons::button(Button b)
{
    static QHash<int, QIcon> cache;
    const int key = int(b);
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    QIcon icon;
    for (int size : {kButtonSize, kButtonSize * 2})
        icon.addPixmap(render(size, kButtonSize, [b](QPainter& p) { drawButton(p, b); }));
    cache.insert(key, icon);
    return icon;
}

QPixmap ConsoleIcons::newFaxesGlyph()
{
    static const QPixmap glyph = render(kGlyphSize, kGlyphSize, drawNewFaxes);
    return glyph;
}
