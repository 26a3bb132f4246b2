#pragma once

#include "FitToWidth.h"
#include "PageBudget.h"
#include "PageDisplay.h"

#include <QByteArray>
#include <QStringView>

#include <cstdint>
#include <cstdlib>

// One page record's bytes through the page display as the viewer takes
// them: decoded by format code, brought to the read resolution (the bytes'
// first one picks monochrome or sixteen colours, dithered or not), fitted
// to a width and turned. Whatever is shown keeps to the page budget.
inline void fuzzPage(QStringView code, const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const uint8_t choice = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    PageDisplay display;
    display.setImageReadRes((choice & 1) ? ReadResolution::SixteenColour : ReadResolution::Monochrome);
    display.setImageDither((choice & 2) != 0);
    QString error;
    QSize shown;
    const PageDecoder::Result result = display.loadFromMemory(code, bytes, &error, &shown);
    if (result != PageDecoder::Result::Decoded)
        return;
    const QImage& page = display.bitmap();
    if (!PageBudget::fits(page.size()) || page.size() != shown)
        std::abort();
    // Fitted to a narrow window, turned by a quarter or by another angle.
    const QImage fitted = FitToWidth::fit(page, 64 + (choice >> 4) * 16);
    if (!fitted.isNull() && !PageBudget::fits(fitted.size()))
        std::abort();
    const int turns[] = {0, 90, 180, 270, 33};
    display.rotate(turns[(choice >> 2) % 5]);
    if (!PageBudget::fits(display.bitmap().size()))
        std::abort();
}
