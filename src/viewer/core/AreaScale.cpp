#include "AreaScale.h"

#include "MonoBits.h"

#include <array>
#include <cstring>
#include <vector>

namespace AreaScale {

namespace {

// How the source pixels along one side make up the target pixels: target
// pixel j covers source pixels first[j] ... first[j] + count[j] - 1, each
// with the weight it has in weights (starting at offset[j]). In units where
// a source pixel is `to` long and a target pixel `from` long, the weights
// of a target pixel add up to `from`.
struct Spans
{
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;
    std::vector<int> weights;

    Spans(int from, int to) : first(size_t(to)), count(size_t(to)), offset(size_t(to))
    {
        weights.reserve(size_t(from) + size_t(to));
        for (int j = 0; j < to; ++j) {
            const qint64 start = qint64(j) * from;
            const qint64 end = start + from;
            const int a = int(start / to);
            const int b = int((end - 1) / to);
            first[size_t(j)] = a;
            count[size_t(j)] = b - a + 1;
            offset[size_t(j)] = int(weights.size());
            for (int i = a; i <= b; ++i) {
                const qint64 lo = qMax(start, qint64(i) * to);
                const qint64 hi = qMin(end, qint64(i + 1) * to);
                weights.push_back(int(hi - lo));
            }
        }
    }
};

// One row of the source as channel values (grey, or red, green and blue),
// read from the picture as it lies.
class RowSource
{
public:
    RowSource(const QImage& image, int channels) : m_image(image), m_channels(channels)
    {
        m_format = image.format();
        switch (m_format) {
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
        case QImage::Format_Indexed8:
        case QImage::Format_Grayscale8:
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
            break;
        default:
            m_format = QImage::Format_Invalid; // one row at a time through Qt
            break;
        }
        m_table.fill(MonoBits::kBlack);
        const QList<QRgb> table = image.colorTable();
        for (qsizetype i = 0; i < table.size() && i < 256; ++i)
            m_table[size_t(i)] = MonoBits::onWhite(table.at(i));
        if (m_format == QImage::Format_Mono) {
            // Eight pixels per look-up.
            for (int byte = 0; byte < 256; ++byte)
                for (int bit = 0; bit < 8; ++bit)
                    m_spread[size_t(byte)][size_t(bit)] = m_table[(byte & (0x80 >> bit)) ? 1 : 0];
        }
        m_colours.resize(size_t(image.width()));
    }

    // The row's values, channel c of pixel x at [c * width + x].
    void read(int y, std::vector<quint8>& out)
    {
        const int width = m_image.width();
        const uchar* line = m_image.constScanLine(y);
        QRgb* colours = m_colours.data();
        switch (m_format) {
        case QImage::Format_Mono: {
            const int whole = width / 8;
            for (int b = 0; b < whole; ++b)
                std::memcpy(colours + b * 8, m_spread[line[b]].data(), 8 * sizeof(QRgb));
            for (int x = whole * 8; x < width; ++x)
                colours[x] = m_table[size_t(MonoBits::bit(line, x))];
            break;
        }
        case QImage::Format_MonoLSB:
            for (int x = 0; x < width; ++x)
                colours[x] = m_table[size_t(MonoBits::bitLsb(line, x))];
            break;
        case QImage::Format_Indexed8:
            for (int x = 0; x < width; ++x)
                colours[x] = m_table[line[x]];
            break;
        case QImage::Format_Grayscale8:
            for (int x = 0; x < width; ++x)
                colours[x] = qRgb(line[x], line[x], line[x]);
            break;
        case QImage::Format_RGB32: {
            const auto* pixels = reinterpret_cast<const QRgb*>(line);
            for (int x = 0; x < width; ++x)
                colours[x] = pixels[x] | 0xff000000u;
            break;
        }
        case QImage::Format_ARGB32: {
            const auto* pixels = reinterpret_cast<const QRgb*>(line);
            for (int x = 0; x < width; ++x)
                colours[x] = MonoBits::onWhite(pixels[x]);
            break;
        }
        default: {
            const QImage row = m_image.copy(0, y, width, 1).convertToFormat(QImage::Format_ARGB32);
            const auto* pixels = reinterpret_cast<const QRgb*>(row.constScanLine(0));
            for (int x = 0; x < width; ++x)
                colours[x] = row.isNull() ? MonoBits::kWhite : MonoBits::onWhite(pixels[x]);
            break;
        }
        }
        if (m_channels == 1) {
            for (int x = 0; x < width; ++x)
                out[size_t(x)] = quint8(qGray(colours[x]));
        } else {
            for (int x = 0; x < width; ++x) {
                out[size_t(x)] = quint8(qRed(colours[x]));
                out[size_t(width + x)] = quint8(qGreen(colours[x]));
                out[size_t(2 * width + x)] = quint8(qBlue(colours[x]));
            }
        }
    }

private:
    QImage m_image;
    int m_channels;
    QImage::Format m_format;
    std::array<QRgb, 256> m_table{};
    std::array<std::array<QRgb, 8>, 256> m_spread{};
    std::vector<QRgb> m_colours;
};

} // namespace

QImage scaled(const QImage& image, QSize size, Output output)
{
    if (image.isNull() || size.isEmpty())
        return {};
    const int srcWidth = image.width();
    const int srcHeight = image.height();
    const int width = size.width();
    const int height = size.height();
    const bool grey = output == Output::Grey;
    const int channels = grey ? 1 : 3;
    QImage out(size, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (out.isNull())
        return {};
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());

    const Spans columns(srcWidth, width);
    const Spans rows(srcHeight, height);
    RowSource source(image, channels);
    // Two rows kept, so that a source row shared by two target rows, or
    // read again when the page grows, is read once.
    std::array<std::vector<quint8>, 2> cache;
    std::array<int, 2> cached{-1, -1};
    for (auto& row : cache)
        row.resize(size_t(srcWidth) * size_t(channels));
    int next = 0;
    const auto sourceRow = [&](int y) -> const std::vector<quint8>& {
        for (int i = 0; i < 2; ++i) {
            if (cached[size_t(i)] == y)
                return cache[size_t(i)];
        }
        const int slot = next;
        next ^= 1;
        source.read(y, cache[size_t(slot)]);
        cached[size_t(slot)] = y;
        return cache[size_t(slot)];
    };

    // The source columns summed down the rows a target row covers, each
    // row by its weight: at most srcHeight * 255, within 32 bits.
    std::vector<qint32> sums(size_t(srcWidth) * size_t(channels));
    const qint64 whole = qint64(srcWidth) * srcHeight;
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const int rowOffset = rows.offset[size_t(y)];
        for (int k = 0; k < rows.count[size_t(y)]; ++k) {
            const std::vector<quint8>& values = sourceRow(rows.first[size_t(y)] + k);
            const qint32 weight = rows.weights[size_t(rowOffset + k)];
            for (size_t i = 0; i < sums.size(); ++i)
                sums[i] += weight * values[i];
        }
        uchar* line = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int first = columns.first[size_t(x)];
            const int count = columns.count[size_t(x)];
            const int* weights = columns.weights.data() + columns.offset[size_t(x)];
            qint64 total[3] = {0, 0, 0};
            for (int c = 0; c < channels; ++c) {
                const qint32* column = sums.data() + size_t(c) * size_t(srcWidth) + size_t(first);
                for (int k = 0; k < count; ++k)
                    total[c] += qint64(weights[k]) * column[k];
            }
            const auto level = [whole](qint64 sum) { return int((sum + whole / 2) / whole); };
            if (grey)
                line[x] = uchar(level(total[0]));
            else
                reinterpret_cast<QRgb*>(line)[x] = qRgb(level(total[0]), level(total[1]), level(total[2]));
        }
    }
    return out;
}

} // namespace AreaScale
