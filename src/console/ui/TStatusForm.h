#pragma once

#include <QWidget>

class QLabel;

// A small frameless window in the middle of the screen with one centred line
// of text, shown while start-up works without any other window.
//
// Guarantees: showMessage() returns with the window on screen and painted
// with the new text, without handing user input to anyone, so the text is
// there even when the caller then blocks for a while.
class TStatusForm : public QWidget
{
    Q_OBJECT

public:
    explicit TStatusForm(QWidget* parent = nullptr);

    void showMessage(const QString& text);
    QString message() const;

private:
    void centreOnScreen();

    QLabel* StatusLabel;
};
