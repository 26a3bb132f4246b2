#pragma once

#include "BusyCursor.h"
#include "TFaxForm.h"

// The list window's side of a long command, whichever interface the
// command asks it through (Ui derives from WorkUi): its text in the status
// pane, the hourglass (restored when the command ends), and a moment for
// the text to appear. Each command adds what else it asks of the window.
template <class Ui> class TFaxForm::ListWork : public Ui
{
public:
    explicit ListWork(TFaxForm& form) : m_form(form) {}
    void setStatusText(const QString& text) override { m_form.setStatusText(text); }
    void setBusyCursor(bool busy) override { m_cursor.set(busy); }
    void processMessages() override { letMessagesRun(); }

protected:
    TFaxForm& m_form;

private:
    BusyCursor m_cursor;
};
