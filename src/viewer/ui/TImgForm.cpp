/*
 * Shows a set of image operation settings for editing and hands back the edited set. The
 * constructor fills the controls from the preset, and operations() reads them into a new
 * ImageOperations. The form changes neither the preset nor a picture: OK and Exit only set the
 * dialog's result, and using the settings is left to the caller.
 */
#include "TImgForm.h"

#include "VerticalLabel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kClientSize{348, 170};

QCheckBox* box(const QString& name, const QString& text, bool checked, QWidget* parent)
{
    auto* b = new QCheckBox(text, parent);
    b->setObjectName(name);
    b->setChecked(checked);
    return b;
}

} // namespace

TImgForm::TImgForm(const ImageOperations& preset, QWidget* parent) : QDialog(parent)
{
    setObjectName(u"ImgForm"_s);
    setWindowTitle(u"Dorvex Image Operations"_s);
    // A fixed frame with a caption and no frame buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kClientSize);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* side = new VerticalLabel(u"Dorvex"_s, VerticalLabel::Look::DialogEdge, this);
    side->setObjectName(u"SideLabel"_s);
    outer->addWidget(side);

    // The client area is fixed: narrow margins leave each list the height
    // it needs under its caption.
    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 2, 6, 2);
    body->setSpacing(2);
    outer->addLayout(body, 1);

    // The checkboxes fill rows 0 to 4 of the left column; the two list groups stand to the right,
    // each two rows high.
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(0);
    m_antiAlias = box(u"imAL16"_s, u"AntiAlias "_s, preset.antiAlias, this);
    m_delete = box(u"imDEL"_s, u"DEL Image"_s, preset.deleteImage, this);
    m_and = box(u"imAND"_s, u"AND Image"_s, preset.andImage, this);
    m_or = box(u"imOR"_s, u"OR Image"_s, preset.orImage, this);
    grid->addWidget(m_antiAlias, 0, 0);
    grid->addWidget(m_delete, 1, 0);
    grid->addWidget(m_and, 2, 0);
    grid->addWidget(m_or, 3, 0);

    auto* resolutionGroup = new QGroupBox(u"Image Resolution"_s, this);
    auto* resolutionLayout = new QVBoxLayout(resolutionGroup);
    resolutionLayout->setContentsMargins(4, 2, 4, 2);
    m_resolution = new QComboBox(resolutionGroup);
    m_resolution->setObjectName(u"imResolution"_s);
    m_resolution->addItems({u"Monochrome"_s, u"16 Color"_s});
    // The list order carries the meaning: index 0 is monochrome, and operations() tests for that
    // same index.
    m_resolution->setCurrentIndex(preset.monochrome ? 0 : 1);
    resolutionLayout->addWidget(m_resolution);
    grid->addWidget(resolutionGroup, 0, 1, 2, 1);

    m_dither = box(u"imDITHER"_s, u"Dither Image"_s, preset.dither, this);
    grid->addWidget(m_dither, 4, 0);

    auto* ditherGroup = new QGroupBox(u"Dither Method"_s, this);
    auto* ditherLayout = new QVBoxLayout(ditherGroup);
    ditherLayout->setContentsMargins(4, 2, 4, 2);
    m_ditherType = new QComboBox(ditherGroup);
    m_ditherType->setObjectName(u"imDitherType"_s);
    m_ditherType->setToolTip(u"Type of Dithering to apply"_s);
    m_ditherType->addItems({u"Bayer"_s, u"Burkes"_s, u"Floyd"_s, u"GrayScale"_s});
    // The setting is the list index itself, so reordering the items would change what a stored
    // number selects. Out-of-range values are brought in, 7 to 3 and -1 to 0; otherwise the list
    // would have no selection and operations() would return -1.
    m_ditherType->setCurrentIndex(qBound(0, preset.ditherType, 3));
    ditherLayout->addWidget(m_ditherType);
    grid->addWidget(ditherGroup, 2, 1, 2, 1);
    body->addLayout(grid, 1);

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(u"ToolBar"_s);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The commands are toolbar actions, not push buttons, so QDialog has no default button to
    // press on Enter and the shortcuts below do that work. Return and the keypad's Enter are
    // separate keys, hence both.
    QAction* ok = m_toolbar->addAction(u"OK"_s);
    ok->setObjectName(u"OKBtn"_s);
    ok->setToolTip(u"Accept"_s);
    // Enter accepts, as in any dialog; Escape leaves it as Exit does.
    ok->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    connect(ok, &QAction::triggered, this, &QDialog::accept);
    QAction* cancel = m_toolbar->addAction(u"Exit"_s);
    cancel->setObjectName(u"CancelBtn"_s);
    cancel->setToolTip(u"Exit"_s);
    connect(cancel, &QAction::triggered, this, &QDialog::reject);
    body->addWidget(m_toolbar);
}

// Starts from a default ImageOperations, not from the preset, so a setting without a control here
// would not be carried over.
ImageOperations TImgForm::operations() const
{
    ImageOperations ops;
    ops.antiAlias = m_antiAlias->isChecked();
    ops.deleteImage = m_delete->isChecked();
    ops.andImage = m_and->isChecked();
    ops.orImage = m_or->isChecked();
    ops.monochrome = m_resolution->currentIndex() == 0;
    ops.dither = m_dither->isChecked();
    // Returned even when dithering is off, so the chosen method is kept for when it is switched on
    // again.
    ops.ditherType = m_ditherType->currentIndex();
    return ops;
}
