#pragma once

#include "Sound.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class QSoundEffect;
class QTemporaryFile;

// Sound on Qt Multimedia.
//
// Guarantees:
// - Nothing here waits for a sound to end or blocks on the audio system.
// - playFile() returns false at once for a file that is missing, unreadable,
//   not a regular file (a FIFO, a device, a directory: refused without
//   waiting on it) or not a RIFF WAVE file, and when the machine has no
//   audio output. A file
//   that fails later, while loading or playing, sounds speakerBeep() instead.
// - speakerBeep() plays a short plain tone made in memory (written once to a
//   temporary file the object owns); without audio it falls back to the
//   system beep.
// - One player per kind of sound lives as long as the object; a new file
//   replaces the one playing.
// - Needs a QApplication.
class QtSound : public QObject, public Sound
{
    Q_OBJECT

public:
    explicit QtSound(QObject* parent = nullptr);
    ~QtSound() override;

    void defaultBeep() override;
    void speakerBeep() override;
    bool playFile(const QString& path) override;

    // A mono 16-bit PCM RIFF WAVE file holding a sine tone.
    static QByteArray toneWave(int frequencyHz, int durationMs, int sampleRate = 22050);
    // Whether the file starts like a RIFF WAVE file.
    static bool isWaveFile(const QString& path);
    static bool hasAudioOutput();

private:
    void onFileStatusChanged();
    void onToneStatusChanged();

    std::unique_ptr<QTemporaryFile> m_toneFile;
    QSoundEffect* m_filePlayer = nullptr;
    QSoundEffect* m_tonePlayer = nullptr;
    bool m_toneFailed = false;
};
