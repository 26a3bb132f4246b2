#pragma once

#include <QString>

// Writes the small received-fax files the soak feeds to the ingest and the
// intake: a multi-page black and white TIFF, each page a Group 4 strip with a
// pattern of its own, as a fax server leaves them in its spool.
class FaxFiles
{
public:
    // Writes a TIFF of the given pages to path; description, when not
    // empty, goes into the first page's ImageDescription (the calling
    // station). False with *error set when libtiff refuses.
    static bool write(const QString& path, int pages, int pattern, const QString& description,
                      QString* error);
};
