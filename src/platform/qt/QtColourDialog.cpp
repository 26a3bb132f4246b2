#include "QtColourDialog.h"

#include <QApplication>
#include <QColorDialog>

std::optional<QColor> QtColourDialog::chooseColour(const QColor& preset)
{
    // Over the dialog that asks, when one is open, so that it never falls behind it.
    QWidget* parent = dialogParent();
    const QColor chosen = QColorDialog::getColor(preset, parent);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}
