/*
 * Carries the image operations dialog's choices between a PageDisplay and a plain value.
 * fromDisplay() splits the display's copy-flag bits into four bools, and applyTo() joins them
 * again through copyFlags(), so both directions must use the same kCopy constants.
 */
#include "ImageOperations.h"

#include "PageDisplay.h"

ImageOperations ImageOperations::fromDisplay(const PageDisplay& display)
{
    const int flags = display.B_W_CopyFlags();
    ImageOperations ops;
    ops.antiAlias = flags & PageDisplay::kCopyAntiAlias;
    ops.deleteImage = flags & PageDisplay::kCopyDelete;
    ops.andImage = flags & PageDisplay::kCopyAnd;
    ops.orImage = flags & PageDisplay::kCopyOr;
    ops.monochrome = display.ImageReadRes() == ReadResolution::Monochrome;
    ops.dither = display.ImageDither();
    ops.ditherType = display.ReduceDither();
    return ops;
}

int ImageOperations::copyFlags() const
{
    // Each box has a bit of its own: anti-alias and delete together give 8 | 1 = 9, which
    // fromDisplay() splits back into the same two boxes.
    return (antiAlias ? PageDisplay::kCopyAntiAlias : 0) | (orImage ? PageDisplay::kCopyOr : 0) |
           (andImage ? PageDisplay::kCopyAnd : 0) | (deleteImage ? PageDisplay::kCopyDelete : 0);
}

void ImageOperations::applyTo(PageDisplay& display) const
{
    display.setB_W_CopyFlags(copyFlags());
    display.setImageDither(dither);
    display.setReduceDither(ditherType);
    display.setImageReadRes(monochrome ? ReadResolution::Monochrome : ReadResolution::SixteenColour);
}
