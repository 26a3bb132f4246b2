#pragma once

#include "FrontWindow.h"
#include "MessageBoxes.h"

#include <QMessageBox>

class Sound;

// Message boxes on QMessageBox.
//
// Guarantees:
// - Errors and warnings sound Sound::defaultBeep() before the box shows;
//   information boxes and confirmations are silent.
// - Icons: Error critical, Warning warning, Information information,
//   Confirmation question. The default button is Ok, or Yes for Yes/No;
//   Escape answers Cancel, or No for Yes/No (Ok for a box with Ok alone).
// - The window title is the application's display name and the text is shown
//   as plain text, line breaks kept.
// - The box is modal over frontWindow(): the modal window in front, else the
//   parent widget, or the active window while no parent is set.
class QtMessageBoxes : public MessageBoxes, public DialogParent
{
public:
    explicit QtMessageBoxes(Sound& sound, QWidget* parent = nullptr);

    Answer ask(Kind kind, Buttons buttons, const QString& text) override;

    static QMessageBox::Icon iconFor(Kind kind);
    // The width a box needs so that its title bar shows the whole caption.
    static int captionWidth(const QString& caption, const QFont& font);
    static constexpr int kTitleBarAllowance = 140;

private:
    Sound& m_sound;
};
