#pragma once

#include <QString>

// Beeps and sound files. Playing never waits for the sound to end; a
// machine without an audio device fails to play, it does not crash.
class Sound
{
public:
    virtual ~Sound() = default;

    virtual void defaultBeep() = 0; // the system's default beep
    virtual void speakerBeep() = 0; // a plain beep of the speaker
    // Starts playing a WAV file; false when it cannot be played.
    virtual bool playFile(const QString& path) = 0;
};
