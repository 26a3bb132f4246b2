#pragma once

#include <QString>

// Message boxes, the one way the program asks or tells the user something
// modal. Errors and warnings are preceded by the system's default beep
// (the implementation sounds it); information boxes and confirmations are
// not. Tests give a recording implementation that answers from a queue.
class MessageBoxes
{
public:
    enum class Kind { Error, Warning, Information, Confirmation };
    enum class Buttons { Ok, OkCancel, YesNo };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~MessageBoxes() = default;

    virtual Answer ask(Kind kind, Buttons buttons, const QString& text) = 0;

    void error(const QString& text) { ask(Kind::Error, Buttons::Ok, text); }
    void warning(const QString& text) { ask(Kind::Warning, Buttons::Ok, text); }
    void information(const QString& text) { ask(Kind::Information, Buttons::Ok, text); }
    // Yes and No; only Yes goes on.
    bool confirm(const QString& text) { return ask(Kind::Confirmation, Buttons::YesNo, text) == Answer::Yes; }
};
