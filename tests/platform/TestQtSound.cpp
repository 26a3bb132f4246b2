#include "QtSound.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A RIFF WAVE file written out field by field: mono, 8000 samples a
// second, 16 bits, a tenth of a second of a square wave.
QByteArray handMadeWave()
{
    QByteArray samples;
    for (int i = 0; i < 800; ++i)
        samples += (i / 10) % 2 ? QByteArray("\x00\x20", 2) : QByteArray("\x00\xe0", 2);
    auto le32 = [](quint32 v) {
        return QByteArray(1, char(v)) + char(v >> 8) + char(v >> 16) + char(v >> 24);
    };
    auto le16 = [](quint16 v) { return QByteArray(1, char(v)) + char(v >> 8); };
    return "RIFF" + le32(quint32(36 + samples.size())) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(1) +
           le32(8000) + le32(16000) + le16(2) + le16(16) + "data" + le32(quint32(samples.size())) + samples;
}

} // namespace

// What a row puts at the path before playing it.
enum class Made
{
    Nothing,
    File,
    Directory,
    Fifo
};
Q_DECLARE_METATYPE(Made)

class TestQtSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void unplayableFileIsRefused_data();
    void unplayableFileIsRefused();
    void withoutAudioAWaveFileIsRefusedAtOnce();
    void toneWaveIsAPlainTone_data();
    void toneWaveIsAPlainTone();
    void beepsDoNotBlock();

private:
    QString writeFile(const QString& name, const QByteArray& data);

    QTemporaryDir m_dir;
};

QString TestQtSound::writeFile(const QString& name, const QByteArray& data)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return {};
    return path;
}

void TestQtSound::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestQtSound::unplayableFileIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Made>("made");
    QTest::addColumn<QByteArray>("content");
    const QByteArray wave = handMadeWave();
    QTest::newRow("missing") << u"missing.wav"_s << Made::Nothing << QByteArray();
    QTest::newRow("empty") << u"empty.wav"_s << Made::File << QByteArray();
    QTest::newRow("text") << u"notes.wav"_s << Made::File << QByteArray("This is not a sound.\n");
    QTest::newRow("RIFF but not WAVE")
        << u"movie.avi"_s << Made::File << QByteArray("RIFF\x10\0\0\0AVI LIST", 16);
    QTest::newRow("WAVE header cut short") << u"short.wav"_s << Made::File << wave.left(10);
    QTest::newRow("directory") << u"folder.wav"_s << Made::Directory << QByteArray();
    // A FIFO would hold an open() until someone writes to it: the console
    // would freeze. Should the refusal wait on it after all, a writer comes
    // along and hands it a WAVE header, so that waiting shows as a failure.
    QTest::newRow("FIFO") << u"pipe.wav"_s << Made::Fifo << wave.left(12);
}

void TestQtSound::unplayableFileIsRefused()
{
    QFETCH(QString, name);
    QFETCH(Made, made);
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath(name);
    if (made == Made::File)
        QCOMPARE(writeFile(name, content), path);
    else if (made == Made::Directory)
        QVERIFY(QDir(m_dir.path()).mkpath(name));
    else if (made == Made::Fifo)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    std::atomic<bool> done = false;
    std::thread writer;
    if (made == Made::Fifo) {
        writer = std::thread([&] {
            // A writer's open without blocking succeeds only while a reader
            // has the FIFO open, or waits in its open().
            while (!done) {
                const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    [[maybe_unused]] const ssize_t n =
                        ::write(fd, content.constData(), size_t(content.size()));
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    const auto stopWriter = qScopeGuard([&] {
        done = true;
        if (writer.joinable())
            writer.join();
    });
    QtSound sound;
    QVERIFY(!sound.playFile(path));
    QVERIFY(!QtSound::isWaveFile(path));
    // Nothing is pending that could fail later.
    QTest::qWait(50);
}

void TestQtSound::withoutAudioAWaveFileIsRefusedAtOnce()
{
    // main() points the sound client at a server that does not exist, so
    // this machine's own audio plays no part.
    const QString path = writeFile(u"ding.wav"_s, handMadeWave());
    QVERIFY(!path.isEmpty());
    QVERIFY(QtSound::isWaveFile(path));
    QVERIFY(!QtSound::hasAudioOutput());

    QtSound sound;
    // Refused, so that the caller sounds a plain beep instead.
    QVERIFY(!sound.playFile(path));
    QVERIFY(!sound.playFile(path));
    sound.speakerBeep(); // falls back to the system beep without a crash
    QTest::qWait(100);
}

void TestQtSound::toneWaveIsAPlainTone_data()
{
    QTest::addColumn<int>("hz");
    QTest::addColumn<int>("ms");
    QTest::addColumn<int>("rate");
    QTest::newRow("speaker beep") << 880 << 120 << 22050;
    QTest::newRow("low, long, CD rate") << 220 << 500 << 44100;
    QTest::newRow("high, short") << 2000 << 30 << 22050;
}

void TestQtSound::toneWaveIsAPlainTone()
{
    QFETCH(int, hz);
    QFETCH(int, ms);
    QFETCH(int, rate);
    const QByteArray wave = QtSound::toneWave(hz, ms, rate);
    const auto* bytes = reinterpret_cast<const uchar*>(wave.constData());
    QVERIFY(wave.size() > 44);
    QCOMPARE(wave.left(4), QByteArray("RIFF"));
    QCOMPARE(qFromLittleEndian<quint32>(bytes + 4), quint32(wave.size() - 8));
    QCOMPARE(wave.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(qFromLittleEndian<quint16>(bytes + 20), quint16(1)); // PCM
    QCOMPARE(qFromLittleEndian<quint16>(bytes + 22), quint16(1)); // mono
    QCOMPARE(qFromLittleEndian<quint32>(bytes + 24), quint32(rate));
    QCOMPARE(qFromLittleEndian<quint32>(bytes + 28), quint32(rate * 2));
    QCOMPARE(qFromLittleEndian<quint16>(bytes + 34), quint16(16));
    QCOMPARE(wave.mid(36, 4), QByteArray("data"));
    const quint32 dataBytes = qFromLittleEndian<quint32>(bytes + 40);
    QCOMPARE(dataBytes, quint32(wave.size() - 44));
    const int samples = int(dataBytes / 2);
    QCOMPARE(samples, rate * ms / 1000);

    // The pitch shows in the number of zero crossings, the loudness in the peak.
    int crossings = 0;
    int peak = 0;
    int previous = 0;
    for (int i = 0; i < samples; ++i) {
        const int value = qFromLittleEndian<qint16>(bytes + 44 + 2 * i);
        if (value == 0)
            continue;
        if ((previous < 0) != (value < 0) && previous != 0)
            ++crossings;
        previous = value;
    }
    for (int i = 0; i < samples; ++i)
        peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(bytes + 44 + 2 * i))));
    const double expectedCrossings = 2.0 * hz * ms / 1000.0;
    QVERIFY2(std::abs(crossings - expectedCrossings) <= 3, qPrintable(u"%1 crossings"_s.arg(crossings)));
    QVERIFY2(peak > 12000 && peak < 20000, qPrintable(u"peak %1"_s.arg(peak)));
    // Faded in and out, so the speaker does not click.
    QVERIFY(std::abs(qFromLittleEndian<qint16>(bytes + 44)) < 500);
    QVERIFY(std::abs(qFromLittleEndian<qint16>(bytes + 44 + 2 * (samples - 1))) < 500);
}

void TestQtSound::beepsDoNotBlock()
{
    QtSound sound;
    QElapsedTimer clock;
    clock.start();
    sound.defaultBeep();
    sound.speakerBeep();
    sound.speakerBeep();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(200);
}

int main(int argc, char** argv)
{
    // No sound server answers: the results above are the same on a desk
    // with speakers and on a build server.
    qputenv("PULSE_SERVER", "unix:/nonexistent/dorvex-test/native");
    QApplication app(argc, argv);
    TestQtSound test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "TestQtSound.moc"
