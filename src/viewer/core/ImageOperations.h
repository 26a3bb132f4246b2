#pragma once

#include <QString>

class PageDisplay;

// The choices of the image operations dialog: the four copy-flag boxes, the
// read resolution, dithering and the dither method. Taken from the page
// display to preset the dialog and written back on Accept; the dialog
// itself only shows and edits them.
struct ImageOperations
{
    bool antiAlias = true;
    bool deleteImage = false;
    bool andImage = false;
    bool orImage = false;
    bool monochrome = true;
    bool dither = false;
    int ditherType = 0; // Bayer, Burkes, Floyd, GrayScale

    static ImageOperations fromDisplay(const PageDisplay& display);
    // Sets the display's kept settings and its read options for later loads;
    // the bitmap on display is not touched.
    void applyTo(PageDisplay& display) const;
    int copyFlags() const;

    friend bool operator==(const ImageOperations&, const ImageOperations&) = default;
};
