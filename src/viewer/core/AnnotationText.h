#pragma once

#include "AnnotationFrame.h"
#include "AnnotationObject.h"

#include <QList>
#include <QString>

// How a page's stored annotation text was taken.
enum class AnnotationLoad
{
    Loaded,    // our text, every object read (possibly none)
    Empty,     // the field is empty: the page has no annotations
    Foreign,   // not our form or another version of it: left alone
    Malformed, // our header, but the body is damaged, truncated or beyond the limits
};

// The text form of a page's annotations, kept in the page record's ANNOT
// field. Writing and reading are exact inverses for every valid object.
//
//     DORVEX-ANNOT 2 page 1728x2286 turn 90
//     pen #ffff0000 3 10,10 12,14 20,30
//     line #ff000000 2 10,10 200,10
//     arrow #ff0000ff 2 10,10 200,10
//     rect #ffff0000 2 10,10 200,100
//     highlight #60ffff00 0 10,10 200,100
//     note #ff000000 1 24 10,10 300,100 "Call back\nbefore noon\t(Ana)"
//     stamp #ffc00000 2 24 10,200 300,240 "12/20/2026 9:15 DISPATCH"
//     end 7
//
// The first line names the form and its version, and the frame the points
// lie on (AnnotationFrame): the page's size in its own pixels as it stood
// turned, and that turn in degrees clockwise. A reader that shows the page
// otherwise turned carries the objects over, so that a turn recorded after
// the objects were drawn turns them with the page. The earlier version 1
// ("DORVEX-ANNOT 1", no frame) is read as lying on the page as it stands
// and is written when no frame is given. Each object is one line:
// kind, colour as #aarrggbb, pen width, for notes and stamps the letter
// height, then its points as x,y (integers, page pixels; a pen has one or
// more, every other kind exactly two), and for notes and stamps the text in
// double quotes, with \\, \", \n, \r, \t and \uXXXX (other control
// characters and unpaired surrogates) escaped; everything else is written as
// it is. Fields are separated by one blank, lines end in a line feed (a
// carriage return before it is accepted). The last line "end N" repeats the
// object count, so that a cut-off text is recognised. No objects at all are
// written as the empty text.
//
// Reading is all or nothing: a text that is not exactly this form, breaks a
// limit of AnnotationObject, holds more than MaxObjects objects or more than
// MaxTotalPoints points gives no objects and says why it was not loaded, so
// that the caller keeps the stored text rather than overwrite it.
namespace AnnotationText {

inline constexpr int Version = 2;
inline constexpr int MaxObjects = 5000;
inline constexpr int MaxTotalPoints = 200000;

// The first line for the frame; version 1's when the frame is not valid.
QString header(const AnnotationFrame& frame = {});

QString write(const QList<AnnotationObject>& objects, const AnnotationFrame& frame = {});

struct ReadResult
{
    AnnotationLoad status = AnnotationLoad::Empty;
    QList<AnnotationObject> objects;
    AnnotationFrame frame; // not valid for version 1
    QString reason; // why it was not loaded, with the line number; for logs and tests
};

ReadResult read(const QString& text);

} // namespace AnnotationText
