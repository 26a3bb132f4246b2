#pragma once

// The program's help: topics by number, and the contents page.
class Help
{
public:
    virtual ~Help() = default;
    virtual void showTopic(int topic) = 0;
    virtual void showContents() = 0;
};
