#pragma once

#include <QValidator>

// Turns what is typed into an edit upper case as it is typed; accepts all.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& text, int&) const override
    {
        text = text.toUpper();
        return Acceptable;
    }
};
