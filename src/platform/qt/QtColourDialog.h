#pragma once

#include "ColourDialog.h"

#include "FrontWindow.h"

// The colour dialog on QColorDialog, modal over frontWindow(), as the message
// boxes are. Colours are opaque: the stored colour numbers have no alpha.
class QtColourDialog : public ColourDialog, public DialogParent
{
public:
    explicit QtColourDialog(QWidget* parent = nullptr) : DialogParent(parent) {}

    std::optional<QColor> chooseColour(const QColor& preset) override;

private:
};
