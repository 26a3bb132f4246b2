#pragma once

#include <QColor>

#include <optional>

// The colour dialog, the one way the program asks the user for a colour.
// Tests give a recording implementation that answers from a queue.
class ColourDialog
{
public:
    virtual ~ColourDialog() = default;

    // The dialog preset to the given colour; the colour chosen on OK, or
    // nothing when the user cancels.
    virtual std::optional<QColor> chooseColour(const QColor& preset) = 0;
};
