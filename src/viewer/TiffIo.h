#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>

// libtiff over bytes in memory, for the fax image codec (FaxTiff): one
// handle per call with its own error state, and what libtiff reports while
// it decodes counted as damage rather than failure.
namespace TiffIo {

// Collects what libtiff reports for one open handle. While pixel data is
// decoded, every report (premature end of data, wrong line length, a bad code
// word, a strip that cannot be read) means the row being decoded is damaged,
// so reports are only counted there; the decoder goes on with the next row.
// Elsewhere errors fail the read and warnings (unknown tags and the like) are
// kept for information.
struct TiffDiagnostics
{
    QStringList errors;
    QStringList warnings;
    bool decoding = false;
    qint64 decodingReports = 0;

    bool failed() const { return !errors.isEmpty(); }

    void report(bool isError, const char* module, const char* fmt, va_list ap)
    {
        if (decoding) {
            ++decodingReports;
            return;
        }
        char text[1024];
        std::vsnprintf(text, sizeof text, fmt, ap);
        QString message = QString::fromUtf8(text).trimmed();
        if (module && *module)
            message = QString::fromUtf8(module) + QStringLiteral(": ") + message;
        // A broken file can repeat the same complaint many times.
        QStringList& list = isError ? errors : warnings;
        if (list.size() < 20)
            list.append(message);
    }
};

// The client handle libtiff passes to our I/O callbacks: a view on the
// caller's bytes when reading, a growing buffer when writing.
struct MemoryStream
{
    const char* readData = nullptr;
    qint64 readSize = 0;
    QByteArray* writeBuffer = nullptr;
    qint64 pos = 0;
    TiffDiagnostics* diagnostics = nullptr;

    qint64 size() const { return writeBuffer ? writeBuffer->size() : readSize; }
    // A single G4 page can never come near the written limit; it only stops a
    // runaway writer.
    static constexpr qint64 kMaxWrittenBytes = qint64(512) * 1024 * 1024;
    qint64 seekLimit() const { return writeBuffer ? kMaxWrittenBytes : readSize; }
};

// Owns one libtiff handle over a MemoryStream together with its diagnostics,
// and guarantees the handle is closed and unregistered on every exit path.
class TiffHandle
{
public:
    explicit TiffHandle(const QByteArray& input)
    {
        m_stream.readData = input.constData();
        m_stream.readSize = input.size();
        m_stream.diagnostics = &m_diagnostics;
    }

    explicit TiffHandle(QByteArray* output)
    {
        m_stream.writeBuffer = output;
        m_stream.diagnostics = &m_diagnostics;
    }

    ~TiffHandle();

    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;

    // Opens the handle ("r" or "w"); false when libtiff refuses the data,
    // with the reason in diagnostics().
    bool open(const char* mode);

    void close()
    {
        if (m_tiff) {
            TIFFClose(m_tiff);
            m_tiff = nullptr;
        }
    }

    TIFF* tiff() const { return m_tiff; }
    TiffDiagnostics& diagnostics() { return m_diagnostics; }
    qint64 inputSize() const { return m_stream.readSize; }

    QString errorText() const
    {
        if (!m_diagnostics.errors.isEmpty())
            return m_diagnostics.errors.constFirst();
        return {};
    }

private:
    MemoryStream m_stream;
    TiffDiagnostics m_diagnostics;
    TIFF* m_tiff = nullptr;
};

// Marks the span in which libtiff is decoding pixels (see TiffDiagnostics).
class DecodingScope
{
public:
    explicit DecodingScope(TiffDiagnostics& diagnostics) : m_diagnostics(diagnostics)
    {
        m_diagnostics.decoding = true;
    }
    ~DecodingScope() { m_diagnostics.decoding = false; }

    DecodingScope(const DecodingScope&) = delete;
    DecodingScope& operator=(const DecodingScope&) = delete;

private:
    TiffDiagnostics& m_diagnostics;
};

} // namespace TiffIo
