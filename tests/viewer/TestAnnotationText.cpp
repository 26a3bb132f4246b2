/*
 * Checks the text form in which a page's annotations are kept, by writing objects to text, reading
 * text back and comparing both sides. Data functions fill tables of objects, header lines or
 * damaged texts, and Qt Test runs the matching slot once for each row, with small builders at the
 * top making complete texts so that a row has to state only its special part. Reading is judged on
 * status, reason, objects and frame together, and the same texts also go through an
 * AnnotationDocument. The dividing line throughout is the first line: an unreadable one makes a
 * text Foreign, while a good one followed by a bad body makes it Malformed.
 */
#include "AnnotationDocument.h"
#include "AnnotationText.h"
#include "PeakMemory.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The test tables store column values as QVariant, so the types used in addColumn and QFETCH have
// to be known to Qt's meta-type system. Objects is a QList of AnnotationObject and relies on its
// element type being known.
Q_DECLARE_METATYPE(AnnotationObject)
Q_DECLARE_METATYPE(AnnotationLoad)

namespace {

using Objects = QList<AnnotationObject>;

// Place, colour, frame width 1 and letter height 24 stay fixed, so rows built with this differ in
// their text alone.
AnnotationObject someNote(const QString& text)
{
    return AnnotationObject::note(QRect(QPoint(40, 60), QPoint(400, 180)), text, QColor(0, 0, 0), 1, 24);
}

// The order and the number of objects matter to the callers: roundTrip_data picks entries by
// index, documentedExample compares its stamp text with entry 6, and notLoaded_data searches the
// written text for "end 7". Adding or moving an entry means changing those places too.
Objects everyKind()
{
    return {
        AnnotationObject::pen({{10, 10}, {12, 14}, {20, 30}, {25, 28}}, QColor(255, 0, 0), 3),
        AnnotationObject::line({10, 10}, {200, 10}, QColor(0, 0, 0), 2),
        AnnotationObject::arrow({300, 400}, {120, 80}, QColor(0, 0, 255), 5),
        AnnotationObject::rectangle(QRect(QPoint(10, 10), QPoint(200, 100)), QColor(255, 0, 0), 2),
        AnnotationObject::highlighter(QRect(QPoint(10, 10), QPoint(200, 100)), QColor(255, 255, 0)),
        someNote(u"Call back\nbefore noon"_s),
        AnnotationObject::stamp(
            QRect(QPoint(10, 200), QPoint(300, 240)),
            AnnotationObject::stampText(QDateTime(QDate(2026, 12, 20), QTime(9, 15)), u"DISPATCH"_s),
            QColor(192, 0, 0), 2, 24),
    };
}

// Builds the text by hand instead of through write(), so that it can hold more objects than the
// limit allows. The end line carries the true count, which leaves the number of objects as the
// only thing wrong. A count of 2 gives the header, lines at y 0 and y 1, and "end 2".
QString lineText(int count)
{
    QString text = AnnotationText::header() + u'\n';
    // The remainder keeps y between 0 and 999, so a large count cannot run into the coordinate
    // limit first.
    for (int i = 0; i < count; ++i)
        text += u"line #ff000000 2 0,%1 100,%1\n"_s.arg(i % 1000);
    return text + u"end %1\n"_s.arg(count);
}

QString penText(int pens, int pointsEach)
{
    QString text = AnnotationText::header() + u'\n';
    for (int p = 0; p < pens; ++p) {
        text += u"pen #ff000000 2"_s;
        for (int i = 0; i < pointsEach; ++i)
            text += u" %1,%2"_s.arg(i % 2000).arg(p);
        text += u'\n';
    }
    return text + u"end %1\n"_s.arg(pens);
}

// One object line in a complete text of ours.
QString withBody(const QString& lines, int count = 1)
{
    // The count has to match the object lines passed in. Otherwise a row would be refused for its
    // end line and prove nothing about the fault it is named after.
    return AnnotationText::header() + u'\n' + lines + u"\nend %1\n"_s.arg(count);
}

} // namespace

class TestAnnotationText : public QObject
{
    Q_OBJECT

private slots:
    // The rows cover valid objects only, among them the largest ones allowed; refused input
    // belongs in notLoaded_data. roundTrip() checks validity first, so a badly built row fails
    // there and not in the reader.
    void roundTrip_data()
    {
        QTest::addColumn<Objects>("objects");

        const Objects all = everyKind();
        QTest::newRow("freehand pen") << Objects{all[0]};
        QTest::newRow("pen dot of one point")
            << Objects{AnnotationObject::pen({{7, 9}}, QColor(0, 128, 0), 6)};
        QTest::newRow("line") << Objects{all[1]};
        QTest::newRow("arrow pointing up and left") << Objects{all[2]};
        QTest::newRow("rectangle") << Objects{all[3]};
        // The corners must come back in the order they were drawn. A writer or reader that sorted
        // them into top left and bottom right would fail this row.
        AnnotationObject backwards = all[3];
        std::swap(backwards.points[0], backwards.points[1]);
        QTest::newRow("rectangle drawn from its bottom right") << Objects{backwards};
        QTest::newRow("highlighter keeps its alpha") << Objects{all[4]};
        QTest::newRow("note with newlines and tabs") << Objects{someNote(u"one\ntwo\r\nthree\tfour\n"_s)};
        QTest::newRow("note with non-ASCII") << Objects{someNote(u"Müller – Zürich, 東京, Ωmega, 😀 ✓"_s)};
        QTest::newRow("note with empty text") << Objects{someNote(QString())};
        QTest::newRow("note with quotes and backslashes")
            << Objects{someNote(u"C:\\FAX\\\"urgent\" \\n is not a newline \\"_s)};
        // The NUL is added as a QChar so that it counts as a character of the string and does not
        // end it.
        QTest::newRow("note with control characters")
            << Objects{someNote(QString(QChar(0)) + u"\x1b[0m\x7f"_s + QChar(0x85) + u"x"_s)};
        // No two neighbours form a pair here: 0xd800 is followed by a letter, and 0xdc00 comes
        // before 0xdbff, which is the wrong way round. Such units have no valid UTF-8 form, so a
        // detour through UTF-8 would replace them and the comparison would fail.
        QTest::newRow("note with unpaired surrogates")
            << Objects{someNote(QString(QChar(0xd800)) + u"a"_s + QChar(0xdc00) + QChar(0xdbff))};
        // The newlines inside a note have to be escaped when written. Left raw, the second line of
        // this note would be taken for the end line of the text.
        QTest::newRow("note that looks like the form itself")
            << Objects{someNote(u"\nend 0\nDORVEX-ANNOT 1\nline #ff000000 2 0,0 1,1"_s)};
        QTest::newRow("note of blanks only") << Objects{someNote(u"   "_s)};
        QTest::newRow("note without frame")
            << Objects{AnnotationObject::note(QRect(0, 0, 50, 50), u"x"_s, QColor(0, 0, 0), 0, 4)};
        QTest::newRow("stamp") << Objects{all[6]};
        // The red, green and blue parts must survive an alpha of 0. In the form's order of alpha,
        // red, green, blue this colour is #000a141e, not a plain #00000000.
        QTest::newRow("fully transparent colour")
            << Objects{AnnotationObject::line({0, 0}, {5, 5}, QColor(10, 20, 30, 0), 1)};
        // The accepted side of the limits; notLoaded_data holds values just past them, such as the
        // coordinate 100001 and the width 201.
        QTest::newRow("coordinates at both limits") << Objects{
            AnnotationObject::line({-AnnotationObject::MaxCoordinate, AnnotationObject::MaxCoordinate},
                                   {AnnotationObject::MaxCoordinate, -AnnotationObject::MaxCoordinate},
                                   QColor(0, 0, 0), AnnotationObject::MaxPenWidth)};
        QTest::newRow("every kind together, in order") << all;

        QList<QPoint> longest;
        // Wrapping at 1700 makes each point different, so a lost or swapped point shows up in the
        // comparison.
        for (int i = 0; i < AnnotationObject::MaxPenPoints; ++i)
            longest.append(QPoint(i % 1700, i / 1700));
        QTest::newRow("longest pen stroke") << Objects{AnnotationObject::pen(longest, QColor(0, 0, 0), 1)};
        // The length limit counts the units of the note itself, not the longer escapes they turn
        // into, so a note of full length must still load when its written form is several times as
        // long.
        QTest::newRow("longest note, every unit escaped")
            << Objects{someNote(QString(AnnotationObject::MaxTextLength, QChar(1)))};
        Objects most;
        // The differing y values let the comparison notice objects that come back in another
        // order.
        for (int i = 0; i < AnnotationText::MaxObjects; ++i)
            most.append(AnnotationObject::line({0, i}, {100, i}, QColor(0, 0, 0), 1));
        QTest::newRow("most objects") << most;
    }

    void roundTrip()
    {
        QFETCH(Objects, objects);
        for (const AnnotationObject& o : objects)
            QVERIFY(o.isValid());

        const QString text = AnnotationText::write(objects);
        QVERIFY(text.startsWith(u"DORVEX-ANNOT 1\n"_s));
        const AnnotationText::ReadResult back = AnnotationText::read(text);
        // The reason is compared before the status because a failed QCOMPARE prints both values
        // and leaves the function, so the log then shows why the reader refused.
        QCOMPARE(back.reason, QString());
        QCOMPARE(back.status, AnnotationLoad::Loaded);
        QVERIFY(back.objects == objects);
        // Writing what was read must give the same characters again, so a page that is loaded and
        // saved without a change keeps its text.
        QCOMPARE(AnnotationText::write(back.objects), text);

        // A memo field that came back with Windows line ends reads the same.
        QString crlf = text;
        // Replacing all newlines touches line ends only, because those inside notes are written as
        // escapes. That is why the result can be compared with the untouched objects, even for the
        // note that holds "\r\n" itself.
        crlf.replace(u'\n', u"\r\n"_s);
        QVERIFY(AnnotationText::read(crlf).objects == objects);

        // Through the document, as the viewer saves and shows a page.
        AnnotationDocument document;
        QCOMPARE(document.load(text), AnnotationLoad::Loaded);
        QCOMPARE(document.count(), int(objects.size()));
        QCOMPARE(document.save(), text);
    }

    // The example of the form's description, as written there.
    void documentedExample()
    {
        // A literal, not the output of write(), so that a change made to the writer and the reader
        // alike still fails here. Texts already stored have to stay readable, which a round trip
        // alone cannot show.
        const QString text = u"DORVEX-ANNOT 2 page 1728x2286 turn 90\n"
                             "pen #ffff0000 3 10,10 12,14 20,30\n"
                             "line #ff000000 2 10,10 200,10\n"
                             "arrow #ff0000ff 2 10,10 200,10\n"
                             "rect #ffff0000 2 10,10 200,100\n"
                             "highlight #60ffff00 0 10,10 200,100\n"
                             "note #ff000000 1 24 10,10 300,100 \"Call back\\nbefore noon\\t(Ana)\"\n"
                             "stamp #ffc00000 2 24 10,200 300,240 \"12/20/2026 9:15 DISPATCH\"\n"
                             "end 7\n"_s;
        const AnnotationText::ReadResult result = AnnotationText::read(text);
        QCOMPARE(result.reason, QString());
        QCOMPARE(result.status, AnnotationLoad::Loaded);
        QCOMPARE(int(result.objects.size()), 7);
        // The colour's first pair of digits is the alpha: #60ffff00 is yellow with alpha 0x60, or
        // 96 of 255.
        QCOMPARE(result.objects[4].colour.rgba(), qRgba(255, 255, 0, 0x60));
        QCOMPARE(result.objects[5].text, u"Call back\nbefore noon\t(Ana)"_s);
        // Ties the literal to stampText(): 20 December 2026 at 9:15 becomes "12/20/2026 9:15
        // DISPATCH", month first and with no zero before the hour.
        QCOMPARE(result.objects[6].text, everyKind()[6].text);
        QCOMPARE(result.frame, (AnnotationFrame{QSize(1728, 2286), 90}));
        QCOMPARE(AnnotationText::write(result.objects, result.frame), text);
    }

    // The frame the points lie on, in the first line; without one the text
    // is the earlier version's, on the page as it stands.
    void frames_data()
    {
        // Refused rows expect QSize() and turn 0, the same values as a text without a frame, so a
        // half-read header must not leave its page size behind in the result.
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QSize>("page");
        QTest::addColumn<int>("turn");
        QTest::newRow("earlier version") << u"DORVEX-ANNOT 1"_s << true << QSize() << 0;
        QTest::newRow("unturned") << u"DORVEX-ANNOT 2 page 1728x2200 turn 0"_s << true << QSize(1728, 2200) << 0;
        QTest::newRow("three quarters") << u"DORVEX-ANNOT 2 page 2200x1728 turn 270"_s << true << QSize(2200, 1728)
                                        << 270;
        // Turns are whole degrees from 0 to 359 and not just quarter turns; a page side may run
        // from 1 to 100000. The rows below step just outside these ranges.
        QTest::newRow("largest") << u"DORVEX-ANNOT 2 page 100000x1 turn 359"_s << true << QSize(100000, 1) << 359;
        QTest::newRow("a whole turn") << u"DORVEX-ANNOT 2 page 1728x2200 turn 360"_s << false << QSize() << 0;
        QTest::newRow("backwards turn") << u"DORVEX-ANNOT 2 page 1728x2200 turn -90"_s << false << QSize() << 0;
        QTest::newRow("no width") << u"DORVEX-ANNOT 2 page 0x2200 turn 0"_s << false << QSize() << 0;
        QTest::newRow("no x") << u"DORVEX-ANNOT 2 page 17282200 turn 0"_s << false << QSize() << 0;
        QTest::newRow("too wide") << u"DORVEX-ANNOT 2 page 100001x5 turn 0"_s << false << QSize() << 0;
        QTest::newRow("fields swapped") << u"DORVEX-ANNOT 2 turn 0 page 1728x2200"_s << false << QSize() << 0;
        QTest::newRow("field more") << u"DORVEX-ANNOT 2 page 1728x2200 turn 0 dpi 200"_s << false << QSize() << 0;
        QTest::newRow("two blanks") << u"DORVEX-ANNOT 2 page 1728x2200  turn 0"_s << false << QSize() << 0;
        QTest::newRow("a later version") << u"DORVEX-ANNOT 3 page 1728x2200 turn 0"_s << false << QSize() << 0;
        QTest::newRow("earlier version with a frame") << u"DORVEX-ANNOT 1 page 1728x2200 turn 0"_s << false
                                                      << QSize() << 0;
    }
    void frames()
    {
        QFETCH(QString, header);
        QFETCH(bool, loaded);
        QFETCH(QSize, page);
        QFETCH(int, turn);
        // The body is valid in each row, so the header alone decides the outcome.
        const AnnotationText::ReadResult result =
            AnnotationText::read(header + u"\nline #ff000000 2 0,0 9,9\nend 1\n"_s);
        // A frame we cannot read is another program's: left alone, never mended.
        QCOMPARE(result.status, loaded ? AnnotationLoad::Loaded : AnnotationLoad::Foreign);
        QCOMPARE(result.frame.page, page);
        QCOMPARE(result.frame.turn, turn);
        // The frame picks the version that is written: the default frame gives the "DORVEX-ANNOT
        // 1" line, and a real page size gives version 2 with page and turn.
        if (loaded)
            QCOMPARE(AnnotationText::header(result.frame), header);
    }

    void emptyPage()
    {
        // A page without objects is saved as no text at all, not as a header with "end 0", and
        // that empty text reads back as Empty.
        QCOMPARE(AnnotationText::write({}), QString());
        const AnnotationText::ReadResult result = AnnotationText::read(QString());
        QCOMPARE(result.status, AnnotationLoad::Empty);
        QVERIFY(result.objects.isEmpty());

        // Our own text with no objects is ours, not empty.
        QCOMPARE(AnnotationText::read(u"DORVEX-ANNOT 1\nend 0\n"_s).status, AnnotationLoad::Loaded);
    }

    // Foreign rows have a first line that is not exactly a known header, down to a trailing blank
    // or a byte order mark. Malformed rows start with a good header and go wrong after it. A new
    // row should break one rule only, or it may pass because of another.
    void notLoaded_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<AnnotationLoad>("status");

        const auto foreign = AnnotationLoad::Foreign;
        const auto malformed = AnnotationLoad::Malformed;
        // One valid text with all seven objects, which the rows below cut short or extend.
        const QString good = AnnotationText::write(everyKind());

        QTest::newRow("plain words") << u"Please call back"_s << foreign;
        QTest::newRow("blanks and a newline") << u"  \n"_s << foreign;
        QTest::newRow("JSON of another program") << u"{\"version\": 1, \"objects\": []}"_s << foreign;
        QTest::newRow("next version") << u"DORVEX-ANNOT 2\nend 0\n"_s << foreign;
        QTest::newRow("version in words") << u"DORVEX-ANNOT one\nend 0\n"_s << foreign;
        QTest::newRow("header in lower case") << u"dorvex-annot 1\nend 0\n"_s << foreign;
        QTest::newRow("blank after the header") << u"DORVEX-ANNOT 1 \nend 0\n"_s << foreign;
        QTest::newRow("byte order mark first") << QChar(0xfeff) + good << foreign;
        // The explicit length is needed because the bytes begin with a NUL. Without it the array
        // would be empty, and an empty text reads as Empty, not Foreign.
        QTest::newRow("binary bytes")
            << QString::fromLatin1(QByteArray("\x00\x01\xff\xfe\x89PNG\r\n\x1a\n", 12)) << foreign;
        QTest::newRow("binary bytes as UTF-8")
            << QString::fromUtf8(QByteArray("\xc3\x28\xa0\xa1\xf0\x28\x8c\xbc\x00", 9)) << foreign;

        QTest::newRow("header alone") << u"DORVEX-ANNOT 1\n"_s << malformed;
        QTest::newRow("header without its newline") << u"DORVEX-ANNOT 1"_s << malformed;
        // Twelve characters from the start of the object leave "arrow #ff000", a cut in the middle
        // of its colour.
        QTest::newRow("cut in the middle of a line")
            << good.first(good.indexOf(u"arrow"_s) + 12) << malformed;
        QTest::newRow("cut inside a note's text") << good.first(good.indexOf(u"before"_s)) << malformed;
        QTest::newRow("cut before the end line") << good.first(good.indexOf(u"end 7"_s)) << malformed;
        // Four characters keep "end " and drop the number, so the keyword alone does not count as
        // an end line.
        QTest::newRow("cut inside the end line") << good.first(good.indexOf(u"end 7"_s) + 4) << malformed;
        QTest::newRow("end count too high") << withBody(u"line #ff000000 2 0,0 1,1"_s, 2) << malformed;
        QTest::newRow("end count in words") << u"DORVEX-ANNOT 1\nend none\n"_s << malformed;
        QTest::newRow("text after the end line") << good + u"line #ff000000 2 0,0 1,1\n"_s << malformed;
        // The count of 1 is right for the one object, so the blank line itself is what gets
        // refused.
        QTest::newRow("empty line in the body") << withBody(u"\nline #ff000000 2 0,0 1,1"_s) << malformed;
        QTest::newRow("binary bytes in the body")
            << withBody(QString::fromLatin1(QByteArray("\x01\x02\x00\xff", 4))) << malformed;

        QTest::newRow("unknown kind") << withBody(u"circle #ff000000 2 0,0 1,1"_s) << malformed;
        QTest::newRow("NaN coordinate") << withBody(u"line #ff000000 2 nan,10 20,20"_s) << malformed;
        QTest::newRow("infinite coordinate") << withBody(u"line #ff000000 2 inf,10 20,20"_s) << malformed;
        QTest::newRow("coordinate past the limit")
            << withBody(u"line #ff000000 2 100001,0 1,1"_s) << malformed;
        // About 1e20, too large even for a 64-bit integer, so the conversion itself must report
        // failure.
        QTest::newRow("huge coordinate")
            << withBody(u"line #ff000000 2 99999999999999999999,0 1,1"_s) << malformed;
        // 4294967296 is 2 to the power of 32. Cut down to 32 bits it becomes 0, a valid
        // coordinate, so the range has to be checked before the value is narrowed.
        QTest::newRow("coordinate that wraps a 32-bit int")
            << withBody(u"line #ff000000 2 4294967296,0 1,1"_s) << malformed;
        QTest::newRow("fractional coordinate") << withBody(u"line #ff000000 2 1.5,0 1,1"_s) << malformed;
        QTest::newRow("exponent") << withBody(u"line #ff000000 2 1e3,0 1,1"_s) << malformed;
        // A number has one accepted spelling, the one the writer uses. Taking "+5", "007" or "-0"
        // would give a text that changes when it is saved again.
        QTest::newRow("plus sign") << withBody(u"line #ff000000 2 +5,0 1,1"_s) << malformed;
        QTest::newRow("leading zero") << withBody(u"line #ff000000 2 007,0 1,1"_s) << malformed;
        QTest::newRow("minus zero") << withBody(u"line #ff000000 2 -0,0 1,1"_s) << malformed;
        QTest::newRow("point without comma") << withBody(u"line #ff000000 2 5 0 1,1"_s) << malformed;
        QTest::newRow("point of three numbers") << withBody(u"line #ff000000 2 5,0,2 1,1"_s) << malformed;
        QTest::newRow("two blanks between fields") << withBody(u"line #ff000000 2  0,0 1,1"_s) << malformed;
        QTest::newRow("blank at the end of a line") << withBody(u"line #ff000000 2 0,0 1,1 "_s) << malformed;
        QTest::newRow("line of one point") << withBody(u"line #ff000000 2 0,0"_s) << malformed;
        QTest::newRow("arrow of three points") << withBody(u"arrow #ff000000 2 0,0 1,1 2,2"_s) << malformed;
        QTest::newRow("pen without points") << withBody(u"pen #ff000000 2"_s) << malformed;
        // Zero is refused for a line, though a highlighter is written with width 0 and a note may
        // have 0 for no frame. The lower bound depends on the kind.
        QTest::newRow("line of width zero") << withBody(u"line #ff000000 0 0,0 1,1"_s) << malformed;
        QTest::newRow("width past the limit") << withBody(u"rect #ff000000 201 0,0 1,1"_s) << malformed;
        QTest::newRow("negative width") << withBody(u"highlight #60ffff00 -1 0,0 1,1"_s) << malformed;
        QTest::newRow("colour by name") << withBody(u"line red 2 0,0 1,1"_s) << malformed;
        QTest::newRow("colour without alpha") << withBody(u"line #ff0000 2 0,0 1,1"_s) << malformed;
        QTest::newRow("colour not hex") << withBody(u"line #ffgg0000 2 0,0 1,1"_s) << malformed;

        QTest::newRow("note text never closed")
            << withBody(u"note #ff000000 1 24 0,0 9,9 \"abc"_s) << malformed;
        // The text ends in a backslash and a quote. The pair stands for a quote inside the note,
        // so the closing one is still missing.
        QTest::newRow("note text closed by an escaped quote")
            << withBody(u"note #ff000000 1 24 0,0 9,9 \"abc\\\""_s) << malformed;
        QTest::newRow("note text with a bare quote inside")
            << withBody(u"note #ff000000 1 24 0,0 9,9 \"a\"b\""_s) << malformed;
        QTest::newRow("note text with an unknown escape")
            << withBody(u"note #ff000000 1 24 0,0 9,9 \"\\q\""_s) << malformed;
        QTest::newRow("note text with a short \\u escape")
            << withBody(u"note #ff000000 1 24 0,0 9,9 \"\\u12\""_s) << malformed;
        QTest::newRow("note text with a raw tab")
            << withBody(u"note #ff000000 1 24 0,0 9,9 \"a\tb\""_s) << malformed;
        QTest::newRow("note text with a raw NUL")
            << withBody(u"note #ff000000 1 24 0,0 9,9 \""_s + QChar(0) + u"\""_s) << malformed;
        QTest::newRow("note without text") << withBody(u"note #ff000000 1 24 0,0 9,9"_s) << malformed;
        QTest::newRow("note without letter height")
            << withBody(u"note #ff000000 1 0,0 9,9 \"x\""_s) << malformed;
        // 4 is accepted, as the frameless note in roundTrip_data shows, so 3 is the first height
        // below the range.
        QTest::newRow("letter height below the limit")
            << withBody(u"note #ff000000 1 3 0,0 9,9 \"x\""_s) << malformed;
        QTest::newRow("text on a line") << withBody(u"line #ff000000 2 0,0 1,1 \"x\""_s) << malformed;
        // The length is one unit over the limit and all else is valid, which pins the limit
        // exactly.
        QTest::newRow("note text one unit too long")
            << withBody(u"note #ff000000 1 24 0,0 9,9 \""_s +
                        QString(AnnotationObject::MaxTextLength + 1, u'x') + u"\""_s)
            << malformed;
        QTest::newRow("one object too many") << lineText(AnnotationText::MaxObjects + 1) << malformed;
        QTest::newRow("pen stroke one point too long")
            << penText(1, AnnotationObject::MaxPenPoints + 1) << malformed;
        // With 20000 points a pen and 200000 a page this makes 200000 / 20000 + 1 = 11 pens, or
        // 220000 points. Each pen is within its own limit, so only the sum can be refused.
        QTest::newRow("too many points on the page")
            << penText(AnnotationText::MaxTotalPoints / AnnotationObject::MaxPenPoints + 1,
                       AnnotationObject::MaxPenPoints)
            << malformed;
    }

    // The limits are checked before a line is split into its fields: a
    // 25 MB text (once 480 MB to refuse) costs next to nothing beyond itself.
    void limitsBeforeSplitting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("one pen of 3 million points") << penText(1, 3'000'000) << u"line 2: too many points"_s;
        QTest::newRow("pens of 20000 points past 200000 in all")
            << penText(12, AnnotationObject::MaxPenPoints) << u"line 12: more than 200000 points in all"_s;
    }
    void limitsBeforeSplitting()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        // This first read checks the answer; the one inside inChild repeats the work for the
        // memory measurement.
        const AnnotationText::ReadResult result = AnnotationText::read(text);
        QCOMPARE(result.status, AnnotationLoad::Malformed);
        QCOMPARE(result.reason, reason);
        const PeakMemory::Run run = PeakMemory::inChild(
            [&] { return AnnotationText::read(text).status == AnnotationLoad::Malformed; });
        QVERIFY(run.finished);
        // Storing the points of the 3 million row would already break this bound, as a QPoint
        // takes 8 bytes and they come to 24 million bytes. The reader therefore has to refuse that
        // line before building a list from it.
        QVERIFY2(run.grewMb < 16, qPrintable(u"%1 MB"_s.arg(run.grewMb)));
    }

    void notLoaded()
    {
        QFETCH(QString, text);
        QFETCH(AnnotationLoad, status);

        const AnnotationText::ReadResult result = AnnotationText::read(text);
        QCOMPARE(result.status, status);
        // Reading is all or nothing: objects parsed before the fault are not handed out, and the
        // reason must say something.
        QVERIFY(result.objects.isEmpty());
        QVERIFY(!result.reason.isEmpty());

        // A document that showed the previous page shows nothing of it, and
        // remembers that this page's text is not one to overwrite.
        AnnotationDocument document;
        // Loading a good page first gives the document seven objects, so the count of 0 after the
        // second load proves that they were cleared and not that there were none.
        QCOMPARE(document.load(AnnotationText::write(everyKind())), AnnotationLoad::Loaded);
        QCOMPARE(document.load(text), status);
        QCOMPARE(document.count(), 0);
        QCOMPARE(document.lastLoad(), status);
        // An undo step left over from the previous page could bring its objects back onto this
        // one.
        QVERIFY(!document.undoStack()->canUndo());
    }
};

// The tests run without an application object, as they need no event loop or window. The moc
// output is included after the class because Q_OBJECT is used in a source file, and the generated
// code needs the full class definition.
QTEST_APPLESS_MAIN(TestAnnotationText)
#include "TestAnnotationText.moc"
