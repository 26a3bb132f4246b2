#include "QtSound.h"

#include <QApplication>
#include <QAudioDevice>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kToneHz = 880;
constexpr int kToneMs = 120;

} // namespace

QtSound::QtSound(QObject* parent) : QObject(parent) {}

QtSound::~QtSound() = default;

void QtSound::defaultBeep()
{
    QApplication::beep();
}

void QtSound::speakerBeep()
{
    // Once the tone has failed it is not tried again for the life of this object; a missing audio
    // output is checked afresh on each call.
    if (m_toneFailed || !hasAudioOutput()) {
        QApplication::beep();
        return;
    }
    if (!m_tonePlayer) {
        // QSoundEffect only plays from a URL, so the tone goes to a file once.
        auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + u"/dorvex-tone-XXXXXX.wav"_s);
        const QByteArray wave = toneWave(kToneHz, kToneMs);
        // A short write or failed flush counts as failure too, since the player would otherwise
        // load a truncated wave.
        if (!file->open() || file->write(wave) != wave.size() || !file->flush()) {
            m_toneFailed = true;
            QApplication::beep();
            return;
        }
        // Closing keeps the file on disk under its name; QTemporaryFile removes it when destroyed,
        // so m_toneFile must live as long as the player needs it.
        file->close();
        m_toneFile = std::move(file);
        m_tonePlayer = new QSoundEffect(this);
        // Connected before the source is set, so that an error while loading is not missed.
        connect(m_tonePlayer, &QSoundEffect::statusChanged, this, &QtSound::onToneStatusChanged);
        m_tonePlayer->setSource(QUrl::fromLocalFile(m_toneFile->fileName()));
    }
    m_tonePlayer->stop();
    m_tonePlayer->play();
}

bool QtSound::playFile(const QString& path)
{
    if (!isWaveFile(path) || !hasAudioOutput())
        return false;
    if (!m_filePlayer) {
        m_filePlayer = new QSoundEffect(this);
        connect(m_filePlayer, &QSoundEffect::statusChanged, this, &QtSound::onFileStatusChanged);
    }
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    m_filePlayer->stop();
    // setSource() ignores the URL it already has; after a failure the file
    // may have been fixed, so clearing it first makes it load again.
    if (m_filePlayer->status() == QSoundEffect::Error)
        m_filePlayer->setSource(QUrl());
    m_filePlayer->setSource(url);
    m_filePlayer->play();
    return true;
}

void QtSound::onFileStatusChanged()
{
    if (m_filePlayer->status() == QSoundEffect::Error)
        speakerBeep();
}

void QtSound::onToneStatusChanged()
{
    if (m_tonePlayer->status() == QSoundEffect::Error) {
        m_toneFailed = true;
        QApplication::beep();
    }
}

QByteArray QtSound::toneWave(int frequencyHz, int durationMs, int sampleRate)
{
    // The defaults give 22050 * 120 / 1000 = 2646 samples; the 64-bit product cannot overflow, and
    // at least one sample is written.
    const int samples = std::max(1, int(qint64(sampleRate) * durationMs / 1000));
    // For 2646 samples this is min(661, 110) = 110; the quarter limit keeps the two fades of a
    // very short tone from meeting.
    const int fadeSamples = std::min(samples / 4, sampleRate / 200); // 5 ms, against clicks
    const quint32 dataBytes = quint32(samples) * 2;

    QByteArray wave;
    QDataStream out(&wave, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // Raw writes, because streaming a string with << would put a length in front of it.
    out.writeRawData("RIFF", 4);
    // The size counts what follows this field: 36 header bytes plus the samples, so 5292 data
    // bytes give 5328.
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(sampleRate) << quint32(sampleRate * 2)
        << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (int i = 0; i < samples; ++i) {
        double envelope = 1.0;
        // Rises from 0 to 1 and falls back to 0 at the last sample; with 110 fade samples, sample
        // 55 is at half level.
        if (fadeSamples > 0)
            envelope = std::min({1.0, double(i) / fadeSamples, double(samples - 1 - i) / fadeSamples});
        // Halving the amplitude keeps samples within about 16384 either way, well inside qint16.
        const double value = std::sin(2.0 * std::numbers::pi * frequencyHz * i / sampleRate) * envelope * 0.5;
        out << qint16(std::lround(value * 32767.0));
    }
    return wave;
}

bool QtSound::isWaveFile(const QString& path)
{
    // Only a regular file: a FIFO, a device or a directory is refused
    // without waiting on it. The file is opened without blocking and looked
    // at once open, so a name changed to a FIFO in between is refused too.
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    char head[12];
    ssize_t got = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        while (got < ssize_t(sizeof head)) {
            const ssize_t n = ::read(fd, head + got, sizeof head - size_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
    }
    ::close(fd);
    return got == ssize_t(sizeof head) && std::memcmp(head, "RIFF", 4) == 0 &&
           std::memcmp(head + 8, "WAVE", 4) == 0;
}

bool QtSound::hasAudioOutput()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}
