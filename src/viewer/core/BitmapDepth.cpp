/*
 * Turns a picture into a 1-bit black-on-white page or an indexed page over sixteen fixed colours.
 * In both conversions a picture already in the target layout is handed back as it is; otherwise a
 * cleared result of the same size is made and a row reader delivers the source one row at a time.
 * Each pixel is matched to the nearest value, and with dithering the remainder goes into two error
 * rows that change places after each line. Sixteen-colour output first tries a plain index
 * look-up, which needs neither matching nor dithering.
 */
#include "BitmapDepth.h"

#include "MonoBits.h"

#include <array>
#include <limits>
#include <vector>

namespace {

using MonoBits::kBlack;
using MonoBits::kWhite;

// Hands out the rows of a picture as opaque colours on white, without
// widening 1-bit and indexed pages (which can be large) to 32 bits first.
class RowReader
{
public:
    // The reader keeps the picture itself for the formats row() can read, and an ARGB32 copy for
    // the rest, so a Grayscale8 page is converted as a whole here.
    explicit RowReader(const QImage& image) : m_row(size_t(image.width()))
    {
        switch (image.format()) {
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
        case QImage::Format_Indexed8:
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
            m_image = image;
            break;
        default:
            m_image = image.convertToFormat(QImage::Format_ARGB32);
            break;
        }
        // Read from m_image, not image: a converted copy has no colour table. Laying the entries
        // on white once here saves row() from blending each indexed pixel.
        const QList<QRgb> table = m_image.colorTable();
        for (qsizetype i = 0; i < table.size() && i < 256; ++i)
            m_table[size_t(i)] = MonoBits::onWhite(table.at(i));
    }

    // The pointer leads to the one row buffer, so the next call overwrites what an earlier call
    // returned; finish with a row before asking for another.
    const QRgb* row(int y)
    {
        const uchar* bits = m_image.constScanLine(y);
        const int width = m_image.width();
        switch (m_image.format()) {
        case QImage::Format_Mono:
            for (int x = 0; x < width; ++x)
                m_row[size_t(x)] = m_table[MonoBits::bit(bits, x)];
            break;
        case QImage::Format_MonoLSB:
            for (int x = 0; x < width; ++x)
                m_row[size_t(x)] = m_table[MonoBits::bitLsb(bits, x)];
            break;
        case QImage::Format_Indexed8:
            for (int x = 0; x < width; ++x)
                m_row[size_t(x)] = m_table[bits[x]];
            break;
        default: {
            const auto* pixels = reinterpret_cast<const QRgb*>(bits);
            // The top byte of an RGB32 pixel carries no alpha, so it is forced to opaque; blending
            // by it could turn a coloured pixel white.
            const bool opaque = m_image.format() == QImage::Format_RGB32;
            for (int x = 0; x < width; ++x)
                m_row[size_t(x)] = opaque ? (pixels[x] | 0xff000000u) : MonoBits::onWhite(pixels[x]);
            break;
        }
        }
        return m_row.data();
    }

    // For indexed pictures only: the row's colour indices passed through map.
    void indices(int y, uchar* out, const std::array<uchar, 256>& map) const
    {
        const uchar* bits = m_image.constScanLine(y);
        const int width = m_image.width();
        for (int x = 0; x < width; ++x) {
            switch (m_image.format()) {
            case QImage::Format_Mono:
                out[x] = map[MonoBits::bit(bits, x)];
                break;
            case QImage::Format_MonoLSB:
                out[x] = map[MonoBits::bitLsb(bits, x)];
                break;
            default:
                out[x] = map[bits[x]];
                break;
            }
        }
    }

    // Entries missing from a short colour table read as black.
    const std::array<QRgb, 256>& table() const { return m_table; }
    // A picture converted to ARGB32 answers false, as does an indexed one with an empty table;
    // toSixteenColours then reads them through row().
    bool indexed() const { return m_image.colorCount() > 0; }

private:
    QImage m_image;
    std::vector<QRgb> m_row;
    std::array<QRgb, 256> m_table = [] {
        std::array<QRgb, 256> black;
        black.fill(kBlack);
        return black;
    }();
};

QImage blankLike(const QImage& source, QImage::Format format, const QList<QRgb>& table)
{
    QImage out(source.size(), format);
    if (out.isNull())
        return out;
    out.setColorTable(table);
    // Zero is index 0, white in the monochrome table: toMonochrome sets only the black bits and
    // relies on the rest being cleared.
    out.fill(0);
    out.setDotsPerMeterX(source.dotsPerMeterX());
    out.setDotsPerMeterY(source.dotsPerMeterY());
    return out;
}

// Channel values may lie outside 0 to 255, as dithering adds the error first. On a tie the lower
// index stays: grey 160 is 32 away from both 192 and 128, distance 10240 each, and gets index 7,
// the lighter grey.
int nearestOfSixteen(int red, int green, int blue)
{
    const QList<QRgb>& palette = BitmapDepth::sixteenColourPalette();
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < 16; ++i) {
        const QRgb entry = palette.at(i);
        const int dr = red - qRed(entry);
        const int dg = green - qGreen(entry);
        const int db = blue - qBlue(entry);
        // Weighted like the eye, so greys do not drift to a colour.
        const int distance = 3 * dr * dr + 6 * dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Floyd-Steinberg weights: 7/16 right, 3/16 below left, 5/16 below, 1/16 below right.
// cur and next hold one error per pixel with a spare cell at either end.
void spread(std::vector<int>& cur, std::vector<int>& next, int x, int error)
{
    // Cell x + 1 belongs to pixel x, so the first and last pixels need no bounds check. The
    // integer divisions cut towards zero and drop a little of the error: 100 is passed on as 43,
    // 18, 31 and 6, together 98.
    cur[size_t(x) + 2] += error * 7 / 16;
    next[size_t(x)] += error * 3 / 16;
    next[size_t(x) + 1] += error * 5 / 16;
    next[size_t(x) + 2] += error / 16;
}

} // namespace

const QList<QRgb>& BitmapDepth::sixteenColourPalette()
{
    // The order matters: the nearest-colour search breaks ties by it, and toSixteenColours
    // compares whole tables, so the same colours in another order are mapped anew.
    static const QList<QRgb> palette = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
    };
    return palette;
}

bool BitmapDepth::isBlackOnWhite(const QImage& image)
{
    return image.format() == QImage::Format_Mono && image.colorCount() == 2 && image.color(0) == kWhite &&
           image.color(1) == kBlack;
}

int BitmapDepth::bitsPerPixel(const QImage& image)
{
    if (image.isNull())
        return 0;
    // Goes by the number of colours, not by storage: Format_Indexed8 still takes a byte for each
    // pixel.
    if (image.format() == QImage::Format_Indexed8 && image.colorCount() <= 16)
        return 4;
    return image.depth();
}

QImage BitmapDepth::convert(const QImage& image, ReadResolution resolution, bool dither)
{
    return resolution == ReadResolution::Monochrome ? toMonochrome(image, dither)
                                                    : toSixteenColours(image, dither);
}

QImage BitmapDepth::toMonochrome(const QImage& image, bool dither)
{
    if (image.isNull() || isBlackOnWhite(image))
        return image;
    QImage out = blankLike(image, QImage::Format_Mono, {kWhite, kBlack});
    if (out.isNull())
        return out;
    RowReader reader(image);
    const int width = image.width();
    std::vector<int> cur(size_t(width) + 3, 0);
    std::vector<int> next(size_t(width) + 3, 0);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reader.row(y);
        uchar* bits = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // With dithering, a first row of grey 100 starts black with error 100; the next pixel
            // becomes 143 and turns white with error -112; the third drops by 49 to 51 and is
            // black again.
            int grey = qGray(row[x]);
            if (dither)
                grey += cur[size_t(x) + 1];
            const bool black = grey < 128;
            if (black)
                MonoBits::set(bits, x);
            if (dither)
                spread(cur, next, x, grey - (black ? 0 : 255));
        }
        // The errors gathered for the line below become current; the other row is cleared because
        // spread() adds to its cells.
        if (dither) {
            cur.swap(next);
            std::fill(next.begin(), next.end(), 0);
        }
    }
    return out;
}

QImage BitmapDepth::toSixteenColours(const QImage& image, bool dither)
{
    if (image.isNull())
        return image;
    const QList<QRgb>& palette = sixteenColourPalette();
    if (image.format() == QImage::Format_Indexed8 && image.colorTable() == palette)
        return image;
    QImage out = blankLike(image, QImage::Format_Indexed8, palette);
    if (out.isNull())
        return out;
    RowReader reader(image);
    const int width = image.width();

    // An indexed picture whose colours are all in the palette maps exactly,
    // so there is no error to spread: a plain look-up, which keeps large
    // black-and-white pages quick.
    bool exact = reader.indexed();
    std::array<uchar, 256> lookUp{};
    if (exact) {
        // One colour outside the palette ends the loop and sends the whole picture to the slower
        // paths below; entries past the colour count cannot do so. A {white, black} table maps
        // index 0 to 15 and index 1 to 0.
        for (size_t i = 0; i < lookUp.size() && exact; ++i) {
            const qsizetype at = palette.indexOf(reader.table()[i]);
            exact = i >= size_t(image.colorCount()) || at >= 0;
            lookUp[i] = uchar(qMax<qsizetype>(at, 0));
        }
    }
    if (exact) {
        for (int y = 0; y < image.height(); ++y)
            reader.indices(y, out.scanLine(y), lookUp);
        return out;
    }
    if (!dither) {
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* row = reader.row(y);
            uchar* bits = out.scanLine(y);
            for (int x = 0; x < width; ++x)
                bits[x] = uchar(nearestOfSixteen(qRed(row[x]), qGreen(row[x]), qBlue(row[x])));
        }
        return out;
    }

    std::array<std::vector<int>, 3> cur;
    std::array<std::vector<int>, 3> next;
    for (size_t c = 0; c < 3; ++c) {
        cur[c].assign(size_t(width) + 3, 0);
        next[c].assign(size_t(width) + 3, 0);
    }
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reader.row(y);
        uchar* bits = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // The sums are not cut to 0 to 255, so no error is lost here. A grey of 160 takes 192,
            // and the -32 left over in each channel lowers the pixel to its right by 14.
            const int wanted[3] = {qRed(row[x]) + cur[0][size_t(x) + 1],
                                   qGreen(row[x]) + cur[1][size_t(x) + 1],
                                   qBlue(row[x]) + cur[2][size_t(x) + 1]};
            const int index = nearestOfSixteen(wanted[0], wanted[1], wanted[2]);
            bits[x] = uchar(index);
            const QRgb got = palette.at(index);
            spread(cur[0], next[0], x, wanted[0] - qRed(got));
            spread(cur[1], next[1], x, wanted[1] - qGreen(got));
            spread(cur[2], next[2], x, wanted[2] - qBlue(got));
        }
        for (size_t c = 0; c < 3; ++c) {
            cur[c].swap(next[c]);
            std::fill(next[c].begin(), next[c].end(), 0);
        }
    }
    return out;
}
