#pragma once

#include "ImageOperations.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QToolBar;

// The image operations dialog: shows the page display's copy flags, read
// resolution, dithering and dither method, preset from the choices given,
// and hands back what the dispatcher chose. Accept closes it accepted,
// Exit rejected; applying the choices is the viewer's work.
class TImgForm : public QDialog
{
    Q_OBJECT

public:
    explicit TImgForm(const ImageOperations& preset, QWidget* parent = nullptr);

    ImageOperations operations() const;

private:
    QCheckBox* m_antiAlias = nullptr;
    QCheckBox* m_delete = nullptr;
    QCheckBox* m_and = nullptr;
    QCheckBox* m_or = nullptr;
    QComboBox* m_resolution = nullptr;
    QCheckBox* m_dither = nullptr;
    QComboBox* m_ditherType = nullptr;
    QToolBar* m_toolbar = nullptr;
};
