#pragma once

#include <QColor>

#include <optional>

class QWidget;

// The colour dialog, behind an interface so that tests can answer it.
class ColourChooser
{
public:
    virtual ~ColourChooser() = default;
    // The chosen colour, or nothing when the dialog was cancelled.
    virtual std::optional<QColor> chooseColour(const QColor& initial, QWidget* parent) = 0;
};

// Qt's colour dialog.
class QtColourChooser : public ColourChooser
{
public:
    std::optional<QColor> chooseColour(const QColor& initial, QWidget* parent) override;
};
