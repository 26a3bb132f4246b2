/*
 * Asks Qt's modal colour dialog and turns its invalid colour on Cancel into nullopt.
 */
#include "ColourChooser.h"

#include <QColorDialog>

std::optional<QColor> QtColourChooser::chooseColour(const QColor& initial, QWidget* parent)
{
    const QColor chosen = QColorDialog::getColor(initial, parent);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}
