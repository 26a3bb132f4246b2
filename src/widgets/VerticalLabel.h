#pragma once

#include <QLabel>

// A caption written bottom to top along a window's left edge, as the
// program's dialogs carry its name. One class draws them all; the look
// says how each kind of dialog has it: the strip's colour, the letters'
// size and style, the width.
class VerticalLabel : public QLabel
{
    Q_OBJECT

public:
    enum class Look
    {
        RecordEdge,   // the record dialogs: bold letters half again as large, on navy
        Banner,       // the configuration and password dialogs: bold italic 14 points, on navy
        PageTitle,    // a notebook page's title: bold, 8 points larger, in the window's text colour
        DialogEdge,   // the image operations dialog: bold letters half again as large, on the palette's dark
        GradientBand, // the print options: bold italic 16 points from the foot, on a navy gradient, 26 pixels
                      // wide
    };

    VerticalLabel(const QString& text, Look look, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};
