#pragma once

#include "ColourDialog.h"

#include <QPointer>
#include <QWidget>

// The colour dialog on QColorDialog, modal over the dialog that is open, else
// over the parent widget, or the active window while no parent is set. Colours are opaque: the stored
// colour numbers have no alpha.
class QtColourDialog : public ColourDialog
{
public:
    explicit QtColourDialog(QWidget* parent = nullptr) : m_parent(parent) {}

    void setParentWidget(QWidget* parent) { m_parent = parent; }

    std::optional<QColor> chooseColour(const QColor& preset) override;

private:
    QPointer<QWidget> m_parent;
};
