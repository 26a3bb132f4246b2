// A page's annotation text: read all or nothing within its limits, and what
// is read writes back to the same objects.
#include "AnnotationText.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const AnnotationText::ReadResult read = AnnotationText::read(text);
    if (read.status != AnnotationLoad::Loaded) {
        if (!read.objects.isEmpty())
            std::abort();
        return 0;
    }
    if (read.objects.size() > AnnotationText::MaxObjects)
        std::abort();
    qsizetype points = 0;
    for (const AnnotationObject& o : read.objects) {
        if (!o.isValid())
            std::abort();
        points += o.points.size();
    }
    if (points > AnnotationText::MaxTotalPoints)
        std::abort();
    const AnnotationText::ReadResult again = AnnotationText::read(AnnotationText::write(read.objects));
    if (read.objects.isEmpty() ? again.status != AnnotationLoad::Empty
                               : (again.status != AnnotationLoad::Loaded || again.objects != read.objects))
        std::abort();
    return 0;
}
