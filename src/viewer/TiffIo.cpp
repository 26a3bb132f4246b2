#include "TiffIo.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

namespace TiffIo {

namespace {

// libtiff may not allocate more than this in one go while reading a file; it
// keeps a forged directory from asking for gigabytes before we get to look at
// the page size.
constexpr tmsize_t kMaxLibtiffAlloc = tmsize_t(256) * 1024 * 1024;

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    if (count <= 0 || stream->pos >= stream->size())
        return 0;
    const qint64 available = stream->size() - stream->pos;
    const qint64 n = qMin<qint64>(count, available);
    const char* source = stream->writeBuffer ? stream->writeBuffer->constData() : stream->readData;
    std::memcpy(buffer, source + stream->pos, size_t(n));
    stream->pos += n;
    return tmsize_t(n);
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    if (!stream->writeBuffer || count < 0)
        return -1;
    qint64 end = 0;
    if (qAddOverflow<qint64>(stream->pos, count, &end) || end > MemoryStream::kMaxWrittenBytes)
        return -1;
    QByteArray& out = *stream->writeBuffer;
    // libtiff may seek past the end before writing; the gap is padding and is
    // zero-filled so that the same page always produces the same bytes.
    if (end > out.size())
        out.append(end - out.size(), '\0');
    std::memcpy(out.data() + stream->pos, buffer, size_t(count));
    stream->pos = end;
    return count;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    const auto failure = static_cast<toff_t>(-1);
    qint64 base = 0;
    switch (whence) {
    case SEEK_SET:
        if (offset > toff_t(std::numeric_limits<qint64>::max()))
            return failure;
        break;
    case SEEK_CUR:
        base = stream->pos;
        break;
    case SEEK_END:
        base = stream->size();
        break;
    default:
        return failure;
    }
    // Relative seeks arrive as unsigned values that are really signed deltas.
    qint64 target = 0;
    if (qAddOverflow<qint64>(base, static_cast<qint64>(offset), &target) || target < 0 ||
        target > stream->seekLimit())
        return failure;
    stream->pos = target;
    return toff_t(target);
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return toff_t(static_cast<MemoryStream*>(handle)->size());
}

int mapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

int errorHandlerR(TIFF*, void* userData, const char* module, const char* fmt, va_list ap)
{
    static_cast<TiffDiagnostics*>(userData)->report(true, module, fmt, ap);
    return 1; // handled: keep libtiff from also printing to stderr
}

int warningHandlerR(TIFF*, void* userData, const char* module, const char* fmt, va_list ap)
{
    static_cast<TiffDiagnostics*>(userData)->report(false, module, fmt, ap);
    return 1;
}

// Per-handle handlers catch everything libtiff reports through TIFFErrorExtR.
// Messages that still go through the old process-wide channel carry our
// MemoryStream as client data; the registry tells those apart from other
// libtiff users in the process, whose messages are passed on untouched.
struct LegacyHandlerRegistry
{
    QMutex mutex;
    QSet<const void*> streams;
    TIFFErrorHandlerExt previousError = nullptr;
    TIFFErrorHandlerExt previousWarning = nullptr;

    static LegacyHandlerRegistry& instance()
    {
        static LegacyHandlerRegistry registry;
        return registry;
    }

    static void dispatch(bool isError, thandle_t client, const char* module, const char* fmt, va_list ap)
    {
        auto& self = instance();
        TIFFErrorHandlerExt previous = nullptr;
        {
            QMutexLocker locker(&self.mutex);
            if (client && self.streams.contains(client)) {
                // The owning thread is inside a libtiff call on this stream, so it is alive.
                static_cast<MemoryStream*>(client)->diagnostics->report(isError, module, fmt, ap);
                return;
            }
            previous = isError ? self.previousError : self.previousWarning;
        }
        if (previous)
            previous(client, module, fmt, ap);
    }

    static void onError(thandle_t client, const char* module, const char* fmt, va_list ap)
    {
        dispatch(true, client, module, fmt, ap);
    }

    static void onWarning(thandle_t client, const char* module, const char* fmt, va_list ap)
    {
        dispatch(false, client, module, fmt, ap);
    }

    static void install()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            auto& self = instance();
            QMutexLocker locker(&self.mutex);
            self.previousError = TIFFSetErrorHandlerExt(&LegacyHandlerRegistry::onError);
            self.previousWarning = TIFFSetWarningHandlerExt(&LegacyHandlerRegistry::onWarning);
        });
    }

    void add(const void* stream)
    {
        QMutexLocker locker(&mutex);
        streams.insert(stream);
    }

    void remove(const void* stream)
    {
        QMutexLocker locker(&mutex);
        streams.remove(stream);
    }
};

} // namespace

TiffHandle::~TiffHandle()
{
    close();
    LegacyHandlerRegistry::instance().remove(&m_stream);
}

bool TiffHandle::open(const char* mode)
{
    LegacyHandlerRegistry::install();
    LegacyHandlerRegistry::instance().add(&m_stream);

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return false;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibtiffAlloc);
    TIFFOpenOptionsSetErrorHandlerExtR(options, &errorHandlerR, &m_diagnostics);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &warningHandlerR, &m_diagnostics);
    m_tiff = TIFFClientOpenExt("memory", mode, &m_stream, &readProc, &writeProc, &seekProc, &closeProc,
                               &sizeProc, &mapProc, &unmapProc, options);
    TIFFOpenOptionsFree(options);
    return m_tiff != nullptr && !m_diagnostics.failed();
}

} // namespace TiffIo
