#pragma once

#include "ConfigurationGate.h"

#include <optional>

// The password dialog as a test answers it: the text typed (nothing for
// Cancel), and how often it was asked.
class FakePrompt : public PasswordPrompt
{
public:
    std::optional<QString> answer;
    int asked = 0;
    std::optional<QString> askPassword() override
    {
        ++asked;
        return answer;
    }
};
