#include "QtMessageBoxes.h"

#include "Sound.h"

#include <QApplication>
#include <QPushButton>

QtMessageBoxes::QtMessageBoxes(Sound& sound, QWidget* parent) : m_sound(sound), m_parent(parent) {}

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
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = m_parent ? m_parent.data() : QApplication::activeWindow();
    QMessageBox box(iconFor(kind), QApplication::applicationDisplayName(), text, standard, parent);
    box.setTextFormat(Qt::PlainText);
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
