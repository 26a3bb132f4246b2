#include "QtMessageBoxes.h"

#include "Sound.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>

QtMessageBoxes::QtMessageBoxes(Sound& sound, QWidget* parent) : DialogParent(parent), m_sound(sound) {}

QMessageBox::Icon QtMessageBoxes::iconFor(Kind kind)
{
    switch (kind) {
    case Kind::Error:
        return QMessageBox::Critical;
    case Kind::Warning:
        return QMessageBox::Warning;
    case Kind::Information:
        return QMessageBox::Information;
    case Kind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

int QtMessageBoxes::captionWidth(const QString& caption, const QFont& font)
{
    // Title bars draw their caption in bold, mostly; the allowance holds the
    // window icon and three buttons of a usual window manager's title bar.
    QFont bold = font;
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(caption) + kTitleBarAllowance;
}

MessageBoxes::Answer QtMessageBoxes::ask(Kind kind, Buttons buttons, const QString& text)
{
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
    QMessageBox::StandardButton escapeButton = QMessageBox::Ok;
    switch (buttons) {
    case Buttons::Ok:
        break;
    case Buttons::OkCancel:
        standard = QMessageBox::Ok | QMessageBox::Cancel;
        escapeButton = QMessageBox::Cancel;
        break;
    case Buttons::YesNo:
        standard = QMessageBox::Yes | QMessageBox::No;
        defaultButton = QMessageBox::Yes;
        escapeButton = QMessageBox::No;
        break;
    }

    // Over the modal window in front (a viewer, a routing slip), so that the
    // window manager keeps that window and its box in front of the list;
    // over the list window otherwise.
    QWidget* parent = dialogParent();
    QMessageBox box(iconFor(kind), QApplication::applicationDisplayName(), text, standard, parent);
    box.setTextFormat(Qt::PlainText);
    // A short text ("Save Changes?") makes a box too narrow for its own
    // caption, which the title bar then cuts: the box is made at least as
    // wide as the caption and the title bar's icon and buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(captionWidth(box.windowTitle(), box.font()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(escapeButton);

    if (kind == Kind::Error || kind == Kind::Warning)
        m_sound.defaultBeep();
    box.exec();

    // Closing the window by other means counts as the escape button.
    QAbstractButton* clicked = box.clickedButton();
    const QMessageBox::StandardButton answer = clicked ? box.standardButton(clicked) : escapeButton;
    switch (answer) {
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Ok;
    }
}
