/*
 * Lets the user choose how a fax is printed and starts the print program with that choice. The
 * constructor builds the controls once and shows the current printer. For each fax, prepare()
 * stores the target and resets the page choice but leaves the sliders and the annotations box
 * alone; execFor() then shows the dialog modally. On OK the printer is looked up again, options()
 * reads the controls, and PrintCommand turns target, options and printer entry into the program's
 * arguments. prepare() has to run before OK, since the target's fields are empty until then.
 */
#include "TPrintForm.h"

#include "VerticalLabel.h"

#include "ConsoleIcons.h"
#include "Help.h"
#include "MessageBoxes.h"
#include "PageSpinBox.h"
#include "Printers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kClientSize(270, 272);

// Three positions, 0 to 2, are what PrintOptions holds. PrintCommand::build() adds one to the
// resolution, so position 2 goes out as "3", and sends the priority unchanged.
QSlider* makeSlider(const QString& name, const QString& hint, int value, QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setToolTip(hint);
    s->setRange(0, 2);
    s->setSingleStep(1);
    // With the default page step of 10, Page Up and Page Down would jump from one end to the other
    // and miss the middle position.
    s->setPageStep(1);
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval(1);
    s->setValue(value);
    return s;
}

// A slider between its two end labels, in a group of its own.
QGroupBox* sliderGroup(const QString& title, QSlider* slider, QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(new QLabel(u"Low"_s, group));
    slider->setParent(group);
    row->addWidget(slider, 1);
    row->addWidget(new QLabel(u"High"_s, group));
    return group;
}

// The button shows an icon without text, so the hint also serves as the accessible name for screen
// readers.
QPushButton* makeButton(const QString& name, const QString& hint, const QIcon& icon, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(52, 28);
    return b;
}

} // namespace

// The platform struct holds references, so the services behind it must outlive the dialog.
TPrintForm::TPrintForm(PrintPlatform platform, QString programDir, QWidget* parent)
    : QDialog(parent), m_platform(platform), m_programDir(std::move(programDir))
{
    setObjectName(u"PrintForm"_s);
    // No window-frame buttons: the dialog closes through its own.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    QFont font(u"Arial"_s, 8);
    font.setFamilies({u"Arial"_s, u"Liberation Sans"_s, u"Arimo"_s});
    setFont(font);
    buildWindow();
    // Creation sets the caption and fills the printer label.
    setWindowTitle(u"Dorvex Print Options"_s);
    // Needs the label that buildWindow() creates. With no printer selected, the error box appears
    // already here, while the dialog is being made, and the label stays empty.
    fillPrinterLabel();
}

TPrintForm::~TPrintForm() = default;

void TPrintForm::buildWindow()
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 6, 6);
    outer->setSpacing(6);
    auto* band = new VerticalLabel(u"Dorvex"_s, VerticalLabel::Look::GradientBand, this);
    band->setObjectName(u"DorvexLabel"_s);
    outer->addWidget(band);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(3);
    outer->addLayout(column, 1);

    auto* printerGroup = new QGroupBox(u"Selected Printer:"_s, this);
    printerGroup->setObjectName(u"PrinterGroup"_s);
    auto* printerRow = new QHBoxLayout(printerGroup);
    printerRow->setContentsMargins(6, 2, 6, 4);
    m_prtLabel = new QLabel(printerGroup);
    m_prtLabel->setObjectName(u"PrtLabel"_s);
    m_prtLabel->setWordWrap(false);
    printerRow->addWidget(m_prtLabel);
    column->addWidget(printerGroup);

    m_printRes = makeSlider(u"PrintRes"_s, u"Select print resolution"_s, 2, this);
    QGroupBox* resGroup = sliderGroup(u"Print Resolution:"_s, m_printRes, this);
    resGroup->setObjectName(u"ResolutionGroup"_s);
    column->addWidget(resGroup);
    m_printPri = makeSlider(u"PrintPri"_s, u"Select priority for background print job"_s, 1, this);
    QGroupBox* priGroup = sliderGroup(u"Background Priority"_s, m_printPri, this);
    priGroup->setObjectName(u"PriorityGroup"_s);
    column->addWidget(priGroup);

    auto* optionsGroup = new QGroupBox(u"Print Options:"_s, this);
    optionsGroup->setObjectName(u"OptionsGroup"_s);
    auto* options = new QVBoxLayout(optionsGroup);
    options->setContentsMargins(6, 2, 6, 4);
    options->setSpacing(2);
    auto* pageRow = new QHBoxLayout;
    m_prtThisPage = new QRadioButton(u"Print page:"_s, optionsGroup);
    m_prtThisPage->setObjectName(u"PrtThisPage"_s);
    m_pageToPrint = new PageSpinBox(optionsGroup);
    m_pageToPrint->setObjectName(u"PageToPrint"_s);
    m_pageToPrint->setFixedWidth(60);
    pageRow->addWidget(m_prtThisPage);
    pageRow->addWidget(m_pageToPrint);
    pageRow->addStretch(1);
    options->addLayout(pageRow);
    m_prtAllPages = new QRadioButton(u"Print all pages"_s, optionsGroup);
    m_prtAllPages->setObjectName(u"PrtAllPages"_s);
    m_prtAllPages->setChecked(true);
    options->addWidget(m_prtAllPages);
    auto* choice = new QButtonGroup(this);
    choice->addButton(m_prtThisPage);
    choice->addButton(m_prtAllPages);
    // One connection covers both radio buttons: they exclude each other, so choosing either one
    // toggles this one.
    connect(m_prtThisPage, &QRadioButton::toggled, this, &TPrintForm::pageChoiceChanged);
    m_annots = new QCheckBox(u"Print Annotations"_s, optionsGroup);
    m_annots->setObjectName(u"Annots"_s);
    m_annots->setToolTip(u"Include Annotations, if any"_s);
    m_annots->setChecked(true);
    options->addWidget(m_annots);
    column->addWidget(optionsGroup);
    // "Print page:" starts unchecked and has sent no signal, so the page box is disabled by hand
    // to match.
    pageChoiceChanged();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    m_prtSetBtn = makeButton(u"PrtSetBtn"_s, u"Printer Setup"_s,
                             QIcon::fromTheme(u"document-print-preview"_s,
                                              style()->standardIcon(QStyle::SP_FileDialogDetailedView)),
                             this);
    m_okBtn = makeButton(u"OKBtn"_s, u"Print Fax"_s, ConsoleIcons::button(ConsoleIcons::Button::Print), this);
    // Enter prints, unless another button has the focus.
    m_okBtn->setDefault(true);
    m_cancelBtn =
        makeButton(u"CancelBtn"_s, u"Cancel"_s, style()->standardIcon(QStyle::SP_DialogCancelButton), this);
    connect(m_prtSetBtn, &QPushButton::clicked, this, &TPrintForm::PrtSetBtnClick);
    connect(m_okBtn, &QPushButton::clicked, this, &TPrintForm::OKBtnClick);
    connect(m_cancelBtn, &QPushButton::clicked, this, &TPrintForm::CancelBtnClick);
    buttons->addWidget(m_prtSetBtn);
    buttons->addStretch(1);
    buttons->addWidget(m_okBtn);
    buttons->addWidget(m_cancelBtn);
    column->addStretch(1);
    column->addLayout(buttons);

    setFixedSize(kClientSize);
}

void TPrintForm::fillPrinterLabel()
{
    const std::optional<Printers::Printer> printer = m_platform.printers.current();
    if (!printer) {
        // The error box sounds the beep; the label keeps what it showed.
        m_platform.boxes.error(noPrinterText());
        return;
    }
    // The label shows the whole entry, while the print command gets it cut at the first " on ":
    // "Laser on LPT1:" is shown in full and sent as "Laser". The tooltip repeats the entry in case
    // it is wider than the label.
    m_prtLabel->setText(printer->entry());
    m_prtLabel->setToolTip(m_prtLabel->text());
}

void TPrintForm::prepare(const PrintTarget& target, int pages, int presetPage)
{
    m_target = target;
    m_prtAllPages->setChecked(true);
    // For 5 pages and preset page 9 the box runs from 1 to 5 and shows 5. For 1 page and preset 3
    // the step is 0 and the box shows 3 as it is.
    const PageBox box = PageBox::forFax(pages, presetPage);
    m_pageToPrint->setRange(box.minimum, box.maximum);
    m_pageToPrint->setSingleStep(box.step);
    m_pageToPrint->setValue(box.value);
    m_pageToPrint->setEnabled(false);
}

void TPrintForm::execFor(const PrintTarget& target, int pages, int presetPage)
{
    prepare(target, pages, presetPage);
    // Asked from the viewer, the dialog opens over it: as the list window's
    // it would raise the list over the modal viewer. It goes back to the
    // list window before the viewer can go, since it lives for the run.
    QWidget* home = parentWidget();
    // Null when no modal window is open; the dialog then keeps its usual parent.
    QWidget* front = QApplication::activeModalWidget();
    const bool over = front && front != this && front != home;
    if (over)
        setParent(front, windowFlags());
    // The result is not used: OK and Cancel both just return to the caller. By then OKBtnClick()
    // has already started the program or reported why it could not.
    exec();
    if (over)
        setParent(home, windowFlags());
}

// Runs on checking and on unchecking, so the page box can be edited only while one page is to be
// printed.
void TPrintForm::pageChoiceChanged()
{
    m_pageToPrint->setEnabled(m_prtThisPage->isChecked());
}

// The values are raw: the page text is taken even when all pages are chosen, and
// PrintCommand::pageValue() then ignores it and sends 1. With the starting settings the command
// carries resolution "3", one page "False", page "1", annotations "True" and priority "1".
PrintOptions TPrintForm::options() const
{
    PrintOptions o;
    o.resolution = m_printRes->value();
    o.priority = m_printPri->value();
    o.onePage = m_prtThisPage->isChecked();
    o.pageText = m_pageToPrint->text();
    o.annotations = m_annots->isChecked();
    return o;
}

QString TPrintForm::printerLabel() const
{
    return m_prtLabel->text();
}

void TPrintForm::PrtSetBtnClick()
{
    // When setup returns false the label is left alone, which also avoids a needless error box if
    // there is no printer.
    if (m_platform.printers.runSetup())
        fillPrinterLabel();
}

void TPrintForm::CancelBtnClick()
{
    reject();
}

void TPrintForm::OKBtnClick()
{
    // Whatever fails, the dialog closes; nothing waits for the print.
    const std::optional<Printers::Printer> printer = m_platform.printers.current();
    // Asked again rather than read from the label, which keeps its old text when no printer is
    // found.
    if (!printer) {
        m_platform.boxes.error(noDefaultPrinterText());
        accept();
        return;
    }
    const PrintCommand command = PrintCommand::build(m_target, options(), printer->entry());
    QString reason;
    // A failed start is reported before the dialog closes; m_target and the controls stay as they
    // are until the next prepare().
    if (!command.start(m_platform.programs, m_programDir, &reason))
        m_platform.boxes.error(reason);
    accept();
}

void TPrintForm::keyPressEvent(QKeyEvent* event)
{
    // F1 ends here; other keys must reach QDialog, whose handling of Escape is the keyboard's way
    // to cancel.
    if (event->key() == Qt::Key_F1) {
        m_platform.help.showTopic(kHelpTopic);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TPrintForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centres on the primary screen at every showing, even when opened over the viewer. With 1920
    // by 1040 available, the centre is (959, 519) and half the dialog is (134, 135), so it moves
    // to (825, 384).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
