#pragma once

#include "Help.h"
#include "MessageBoxes.h"
#include "NetworkDrives.h"
#include "Sound.h"
#include "UserName.h"

#include <QString>

// The platform of a console run by a benchmark: no sound, no help, no
// drives, every box answered with its first button, and the sample's
// dispatcher as the account.
struct QuietPlatform final : MessageBoxes, Sound, NetworkDrives, UserName, Help
{
    Answer ask(Kind, Buttons buttons, const QString&) override
    {
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    void defaultBeep() override {}
    void speakerBeep() override {}
    bool playFile(const QString&) override { return true; }
    bool isInUse(QChar) override { return true; }
    bool connectDrive(QChar, const QString&) override { return false; }
    void cancelDrive(QChar) override {}
    QString localPath(QChar) override { return {}; }
    QString loginName() override { return QStringLiteral("DISPATCH"); }
    void showTopic(int) override {}
    void showContents() override {}
};
