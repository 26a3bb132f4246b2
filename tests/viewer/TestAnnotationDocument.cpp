/*
 * Edits an annotation page through its own calls and compares what is left: the objects, the
 * selection, the undo stack, the OnAnnoDone signals and the saved text. Several tests start from a
 * page loaded with the same three objects. Table rows carry the edits as functions that return
 * whether the document took the change, so one test body covers the accepted edits and another the
 * refused ones. Further tests cover the limits of a page, the text of a stamp, hit testing, and
 * points carried between frames of a page that is turned or decoded at another size.
 */
#include "AnnotationDocument.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Objects = QList<AnnotationObject>;
using Step = std::function<bool(AnnotationDocument&)>;

// The expected values below are worked out from these coordinates and pen widths, so a change here
// shifts the rows for moving, hit testing and turning.
const AnnotationObject lineA = AnnotationObject::line({10, 10}, {200, 10}, QColor(0, 0, 0), 2);
const AnnotationObject rectB =
    AnnotationObject::rectangle(QRect(QPoint(50, 50), QPoint(250, 150)), QColor(255, 0, 0), 3);
// Overlaps rectB from (200, 100) to (250, 150), which the hit test needs to show that the later
// object wins.
const AnnotationObject noteC = AnnotationObject::note(QRect(QPoint(200, 100), QPoint(400, 200)),
                                                      u"Call back"_s, QColor(0, 0, 255), 1, 20);
// Left out of fixture() so that tests can add it; on a freshly loaded page it then gets index 3.
const AnnotationObject penD = AnnotationObject::pen({{5, 300}, {60, 320}, {120, 300}}, QColor(0, 128, 0), 4);

// The order matters: lineA is index 0, rectB 1 and noteC 2, and the steps address the objects by
// these numbers.
Objects fixture()
{
    return {lineA, rectB, noteC};
}

// Takes the object by value, so the edit works on a copy and the shared constants stay as they are
// for the other rows.
AnnotationObject with(AnnotationObject object, const std::function<void(AnnotationObject&)>& edit)
{
    edit(object);
    return object;
}

// A page shown from its stored text: three objects and no history yet.
struct LoadedPage
{
    // Must stand before the spy: members are built in this order and destroyed in reverse, so the
    // spy has a live document for its whole life.
    AnnotationDocument document;
    QSignalSpy done{&document, &AnnotationDocument::OnAnnoDone};

    // The spy is already listening while the text is loaded, so a signal sent by load() would
    // upset the counts the tests expect.
    LoadedPage() { QCOMPARE(document.load(AnnotationText::write(fixture())), AnnotationLoad::Loaded); }
};

} // namespace

// Test columns can only hold types known to Qt's meta-type system. The list of objects needs no
// line of its own, since Qt handles a QList of a declared type by itself.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(AnnotationObject)

class TestAnnotationDocument : public QObject
{
    Q_OBJECT

private slots:
    // Each row is one accepted edit, with the objects and selection expected after it and the
    // selection expected once it is undone. The objects after undoing need no column, as they have
    // to be the fixture again.
    void undoRedo_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<Objects>("after");
        QTest::addColumn<QList<int>>("selectedAfter");
        QTest::addColumn<QList<int>>("selectedUndone");

        // The new object ends up selected at index 3. Undoing takes that index away, so nothing
        // stays selected.
        QTest::newRow("add a pen stroke on top")
            << Step([](AnnotationDocument& d) { return d.add(penD); }) << Objects{lineA, rectB, noteC, penD}
            << QList<int>{3} << QList<int>{};
        // The index is passed directly, with nothing selected before, yet the moved object is
        // selected afterwards and stays so when undone. The corners go from (50, 50) and (250,
        // 150) to (55, 43) and (255, 143).
        QTest::newRow("move one object") << Step([](AnnotationDocument& d) {
            return d.move({1}, {5, -7});
        }) << Objects{lineA, rectB.translated({5, -7}), noteC}
                                         << QList<int>{1} << QList<int>{1};
        // Selected as 2 and then 0, but reported in ascending order as 0, 2. Both objects move in
        // a single undo command.
        QTest::newRow("move a selection of two") << Step([](AnnotationDocument& d) {
            d.select(2);
            d.select(0, true);
            return d.moveSelected({-3, 4});
        }) << Objects{lineA.translated({-3, 4}), rectB, noteC.translated({-3, 4})}
                                                 << QList<int>{0, 2} << QList<int>{0, 2};
        // Undoing has to put the rectangle back between its neighbours, at index 1, and select it
        // again.
        QTest::newRow("delete the middle object") << Step([](AnnotationDocument& d) { return d.remove({1}); })
                                                  << Objects{lineA, noteC} << QList<int>{} << QList<int>{1};
        // The repeated 2 must count once. Removing by position as listed would shift the later
        // indices, yet only objects 0 and 2 may go and rectB has to stay.
        QTest::newRow("delete the first and last, given out of order") << Step([](AnnotationDocument& d) {
            return d.remove({2, 0, 2});
        }) << Objects{rectB} << QList<int>{} << QList<int>{0, 2};
        QTest::newRow("delete the selection") << Step([](AnnotationDocument& d) {
            d.select(0);
            return d.removeSelected();
        }) << Objects{rectB, noteC} << QList<int>{}
                                              << QList<int>{0};
        // The step runs after this function has returned, so the lambda captures the changed
        // object by copy; a reference would dangle.
        const AnnotationObject blueLine = with(lineA, [](AnnotationObject& o) { o.colour = Qt::blue; });
        QTest::newRow("change colour") << Step([=](AnnotationDocument& d) { return d.change(0, blueLine); })
                                       << Objects{blueLine, rectB, noteC} << QList<int>{0} << QList<int>{0};
        // The text holds a line break and a character outside ASCII, so the comparison of the
        // saved text covers both.
        const AnnotationObject newText =
            with(noteC, [](AnnotationObject& o) { o.text = u"Urgent\n– Ana"_s; });
        QTest::newRow("change a note's text")
            << Step([=](AnnotationDocument& d) { return d.change(2, newText); })
            << Objects{lineA, rectB, newText} << QList<int>{2} << QList<int>{2};
        // The second corner lies above and to the left of the first: change() accepts the corners
        // in this order too.
        const AnnotationObject reshaped = with(rectB, [](AnnotationObject& o) {
            o.points = {{300, 300}, {20, 20}};
            o.penWidth = 9;
        });
        QTest::newRow("change geometry and width")
            << Step([=](AnnotationDocument& d) { return d.change(1, reshaped); })
            << Objects{lineA, reshaped, noteC} << QList<int>{1} << QList<int>{1};
    }

    // Runs the row's edit, undoes it and redoes it. Each of the three sends exactly one signal,
    // hence the sizes 1, 2 and 3.
    void undoRedo()
    {
        QFETCH(Step, step);
        QFETCH(Objects, after);
        QFETCH(QList<int>, selectedAfter);
        QFETCH(QList<int>, selectedUndone);

        LoadedPage page;
        AnnotationDocument& document = page.document;
        QVERIFY(step(document));
        QCOMPARE(page.done.size(), 1);
        QVERIFY(document.objects() == after);
        QCOMPARE(document.selection(), selectedAfter);
        // One edit makes one command, also where it touches two objects; otherwise the single undo
        // below would take back only half of it.
        QCOMPARE(document.undoStack()->count(), 1);

        document.undoStack()->undo();
        QCOMPARE(page.done.size(), 2);
        QVERIFY(document.objects() == fixture());
        QCOMPARE(document.selection(), selectedUndone);
        // Compared as text as well, so an undone page is stored exactly like one that was never
        // edited.
        QCOMPARE(document.save(), AnnotationText::write(fixture()));

        document.undoStack()->redo();
        QCOMPARE(page.done.size(), 3);
        QVERIFY(document.objects() == after);
        QCOMPARE(document.selection(), selectedAfter);
        QCOMPARE(document.save(), AnnotationText::write(after));
    }

    // A history of several changes walks back and forth through the same states.
    void historyWalksBackAndForth()
    {
        LoadedPage page;
        AnnotationDocument& document = page.document;
        // states[0] is the page as loaded and states[k] the page after step k, so the six steps
        // give seven states.
        QList<Objects> states{document.objects()};
        const QList<Step> steps{
            [](AnnotationDocument& d) { return d.add(penD); },
            [](AnnotationDocument& d) {
                // Index 3 is the pen stroke added by the step before. These steps only work in
                // this order, as each relies on the indices the earlier ones leave.
                return d.move({0, 3}, {10, 10});
            },
            [](AnnotationDocument& d) { return d.remove({1}); },
            [](AnnotationDocument& d) {
                // Starts from the object as it is now, already moved by (10, 10), so the wider pen
                // must not bring back the old position.
                return d.change(0, with(d.object(0), [](AnnotationObject& o) { o.penWidth = 7; }));
            },
            [](AnnotationDocument& d) {
                // Four objects less the rectangle leave three, so this empties the page and the
                // last step adds to an empty one.
                return d.remove({0, 1, 2});
            },
            [](AnnotationDocument& d) { return d.add(noteC); },
        };
        for (const Step& step : steps) {
            QVERIFY(step(document));
            states.append(document.objects());
        }
        QCOMPARE(page.done.size(), steps.size());

        // The document is in the last state, index 6, so the first undo leads to index 5. The
        // signed index lets the loop end below 0.
        for (qsizetype i = states.size() - 2; i >= 0; --i) {
            document.undoStack()->undo();
            QVERIFY2(document.objects() == states.at(i), qPrintable(u"undone to state %1"_s.arg(i)));
        }
        // Loading the page is not part of the history, so six undos use it up.
        QVERIFY(!document.undoStack()->canUndo());
        for (qsizetype i = 1; i < states.size(); ++i) {
            document.undoStack()->redo();
            QVERIFY2(document.objects() == states.at(i), qPrintable(u"redone to state %1"_s.arg(i)));
        }
        // Every step is signalled when made, when undone and when redone: 6 * 3 = 18.
        QCOMPARE(page.done.size(), steps.size() * 3);
    }

    // Each row is an edit the document has to turn down by returning false, because the object
    // would be invalid, an index does not exist or nothing would change.
    void refused_data()
    {
        QTest::addColumn<Step>("step");

        const int far = AnnotationObject::MaxCoordinate;
        QTest::newRow("add a line of one point") << Step([](AnnotationDocument& d) {
            AnnotationObject broken = lineA;
            broken.points.removeLast();
            return d.add(broken);
        });
        // One past the limit, the smallest coordinate that has to be refused.
        QTest::newRow("add past the coordinate limit") << Step([=](AnnotationDocument& d) {
            return d.add(AnnotationObject::line({0, 0}, {far + 1, 0}, Qt::black, 1));
        });
        QTest::newRow("add a rectangle without pen") << Step([](AnnotationDocument& d) {
            return d.add(AnnotationObject::rectangle(QRect(0, 0, 9, 9), Qt::black, 0));
        });
        QTest::newRow("add a note with too long a text") << Step([](AnnotationDocument& d) {
            return d.add(with(noteC, [](AnnotationObject& o) {
                o.text = QString(AnnotationObject::MaxTextLength + 1, u'x');
            }));
        });
        QTest::newRow("add a line with text") << Step([](AnnotationDocument& d) {
            return d.add(with(lineA, [](AnnotationObject& o) { o.text = u"x"_s; }));
        });
        // The rectangle's right edge at 250 would land at far + 150 and the line's end at 200 at
        // far + 100. The move is refused as a whole, so neither object may shift.
        QTest::newRow("move past the coordinate limit") << Step([=](AnnotationDocument& d) {
            return d.move({1, 0}, {far - 100, 0});
        });
        // The index is valid, but a zero offset changes nothing and must not leave an empty
        // command to undo.
        QTest::newRow("move by nothing") << Step([](AnnotationDocument& d) { return d.move({0}, {0, 0}); });
        // With three objects, -1 and 3 are the nearest indices outside the valid range on either
        // side.
        QTest::newRow("move without a valid index") << Step([](AnnotationDocument& d) {
            return d.move({-1, 3}, {1, 1});
        });
        QTest::newRow("move with nothing selected") << Step([](AnnotationDocument& d) {
            return d.moveSelected({1, 1});
        });
        QTest::newRow("delete without a valid index")
            << Step([](AnnotationDocument& d) { return d.remove({3}); });
        QTest::newRow("delete with nothing selected")
            << Step([](AnnotationDocument& d) { return d.removeSelected(); });
        // A rectangle is given by two corners, so a third point makes it invalid. The check
        // applies to changes as it does to adding.
        QTest::newRow("change to a broken object") << Step([](AnnotationDocument& d) {
            return d.change(1, with(rectB, [](AnnotationObject& o) { o.points.append({1, 1}); }));
        });
        QTest::newRow("change to the same object")
            << Step([](AnnotationDocument& d) { return d.change(1, rectB); });
        QTest::newRow("change past the last index")
            << Step([](AnnotationDocument& d) { return d.change(3, rectB); });
    }

    // Returning false is not enough: a refused edit must also send no signal, leave no command
    // behind and keep the objects untouched.
    void refused()
    {
        QFETCH(Step, step);

        LoadedPage page;
        QVERIFY(!step(page.document));
        QCOMPARE(page.done.size(), 0);
        QCOMPARE(page.document.undoStack()->count(), 0);
        QVERIFY(page.document.objects() == fixture());
    }

    // A page holds no more than its text can carry back.
    void pageLimits()
    {
        AnnotationDocument document;
        // Each line gets its own y, so the limit is reached with distinct objects.
        for (int i = 0; i < AnnotationText::MaxObjects; ++i)
            QVERIFY(document.add(AnnotationObject::line({0, i}, {9, i}, Qt::black, 1)));
        QVERIFY(!document.add(lineA));
        QCOMPARE(document.count(), AnnotationText::MaxObjects);
        // A page filled to the limit must still be readable from its own text, or the stored
        // annotations could not be shown again.
        QCOMPARE(AnnotationText::read(document.save()).status, AnnotationLoad::Loaded);

        // The point budget: full pens, then a change that would grow one.
        document.clear();
        QList<QPoint> stroke(AnnotationObject::MaxPenPoints, QPoint(1, 1));
        // Relies on the total being a whole multiple of the points in a full pen; only then do
        // these pens use it up, so that a single further point is refused.
        const int pens = AnnotationText::MaxTotalPoints / AnnotationObject::MaxPenPoints;
        for (int i = 0; i < pens; ++i)
            QVERIFY(document.add(AnnotationObject::pen(stroke, Qt::black, 1)));
        QVERIFY(!document.add(AnnotationObject::pen({{1, 1}}, Qt::black, 1)));
        // The total goes one point below the budget here, back to full with the one-point pen, and
        // the next such pen is refused.
        stroke.removeLast();
        QVERIFY(document.change(0, AnnotationObject::pen(stroke, Qt::black, 1)));
        QVERIFY(document.add(AnnotationObject::pen({{1, 1}}, Qt::black, 1)));
        QVERIFY(!document.add(AnnotationObject::pen({{1, 1}}, Qt::black, 1)));
        // Undoing an add, and deleting, give their points back.
        document.undoStack()->undo();
        QVERIFY(document.add(AnnotationObject::pen({{1, 1}}, Qt::black, 1)));
        // Frees a whole pen's worth of points, which the next pen takes up completely.
        QVERIFY(document.remove({1}));
        QVERIFY(document.add(
            AnnotationObject::pen(QList<QPoint>(AnnotationObject::MaxPenPoints, {2, 2}), Qt::black, 1)));
        QVERIFY(!document.add(AnnotationObject::pen({{1, 1}}, Qt::black, 1)));
        // Undoing both adds, the delete and the shortening: the ten full pens again.
        for (int i = 0; i < 4; ++i)
            document.undoStack()->undo();
        QVERIFY(!document.add(AnnotationObject::pen({{1, 1}}, Qt::black, 1)));
        QCOMPARE(AnnotationText::read(document.save()).status, AnnotationLoad::Loaded);
    }

    // Showing, clearing and selecting are not the dispatcher's changes.
    void onlyChangesAreDone()
    {
        LoadedPage page;
        AnnotationDocument& document = page.document;
        QSignalSpy selection(&document, &AnnotationDocument::selectionChanged);
        document.select(1);
        document.select(2, true);
        QCOMPARE(document.selection(), (QList<int>{1, 2}));
        document.select(0);
        QCOMPARE(document.selection(), QList<int>{0});
        // There is no index 7, so the selection stays and no signal is sent. The three signals
        // counted below come from {1}, {1, 2} and {0}.
        document.select(7);
        QCOMPARE(document.selection(), QList<int>{0});
        QCOMPARE(selection.size(), 3);

        QVERIFY(document.add(penD));
        // Adding left a command on the undo stack. Clearing drops it together with the objects and
        // the selection, so an undo cannot reach back into the page shown before.
        document.clear();
        QCOMPARE(document.count(), 0);
        QVERIFY(document.selection().isEmpty());
        QVERIFY(!document.undoStack()->canUndo());
        QCOMPARE(document.save(), QString());
        QCOMPARE(document.load(AnnotationText::write(fixture())), AnnotationLoad::Loaded);
        QCOMPARE(page.done.size(), 1); // the add alone
    }

    // The stamp's date is in the program's short format: no leading zeros.
    void stampText_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("text");

        QTest::newRow("one-digit month, day and hour")
            << QDateTime(QDate(2027, 1, 5), QTime(9, 7)) << u"ANA"_s << u"1/5/2027 9:07 ANA"_s;
        // Hours run to 24 and the seconds are cut off: 14:30:59 stays 14:30.
        QTest::newRow("afternoon, two-digit fields") << QDateTime(QDate(2026, 12, 20), QTime(14, 30, 59))
                                                     << u"DISPATCH"_s << u"12/20/2026 14:30 DISPATCH"_s;
    }

    void stampText()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, login);
        QFETCH(QString, text);
        QCOMPARE(AnnotationObject::stampText(when, login), text);
    }

    // Expected indices are 0 for the line, 1 for the rectangle, 2 for the note and 3 for the pen
    // stroke that objectAt() adds; -1 means nothing was hit.
    void objectAt_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("tolerance");
        QTest::addColumn<int>("index");

        QTest::newRow("on the line") << QPoint(100, 11) << 2 << 0;
        QTest::newRow("beside the line, out of reach") << QPoint(100, 16) << 2 << -1;
        // The point is 6 from the line at y 10. A tolerance of 5 falls short by itself, so the
        // pen's half width of 1 has to count as well.
        QTest::newRow("beside the line, within a wider reach") << QPoint(100, 16) << 5 << 0;
        QTest::newRow("past the line's end") << QPoint(206, 10) << 2 << -1;
        QTest::newRow("inside the empty rectangle") << QPoint(100, 100) << 0 << 1;
        // The edge is at x 50, so with no tolerance it is the width of the pen, 3, that reaches
        // out to 48.
        QTest::newRow("on the rectangle's outer edge") << QPoint(48, 100) << 0 << 1;
        QTest::newRow("where the note covers the rectangle") << QPoint(220, 120) << 0 << 2;
        // Halfway from (60, 320) to (120, 300), which is a place between recorded points.
        QTest::newRow("on the pen stroke between its points") << QPoint(90, 310) << 1 << 3;
        // Inside the stroke's bounding box but about 19 from either segment, so a test against the
        // box alone would wrongly hit.
        QTest::newRow("under the pen stroke's bend") << QPoint(60, 300) << 1 << -1;
        QTest::newRow("nowhere near") << QPoint(600, 600) << 10 << -1;
    }

    // Points carried from one frame of the page to another: back to the page
    // as stored, onto the other's pixels, turned as the other is.
    void carriedBetweenFrames_data()
    {
        QTest::addColumn<QSize>("fromPage");
        QTest::addColumn<int>("fromTurn");
        QTest::addColumn<QSize>("toPage");
        QTest::addColumn<int>("toTurn");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QPoint>("expected");
        // A frame's page size is given as shown, after its turn, so a quarter turn goes with the
        // wide size.
        const QSize tall(1728, 2200);
        const QSize wide(2200, 1728);
        QTest::newRow("same frame") << tall << 0 << tall << 0 << QPoint(10, 20) << QPoint(10, 20);
        // Clockwise, (x, y) becomes (height - y, x): 2200 - 20 = 2180 and 10.
        QTest::newRow("a quarter") << tall << 0 << wide << 90 << QPoint(10, 20) << QPoint(2180, 10);
        QTest::newRow("a half") << tall << 0 << tall << 180 << QPoint(10, 20) << QPoint(1718, 2180);
        QTest::newRow("three quarters") << tall << 0 << wide << 270 << QPoint(10, 20) << QPoint(20, 1718);
        QTest::newRow("a quarter back") << wide << 90 << tall << 0 << QPoint(2180, 10) << QPoint(10, 20);
        // Only the difference between the turns counts, here a half turn on the wide page: 2200 -
        // 2180 = 20 and 1728 - 10 = 1718.
        QTest::newRow("a quarter on to three") << wide << 90 << wide << 270 << QPoint(2180, 10) << QPoint(20, 1718);
        // Twice the rows on the target double y from 20 to 40, while x keeps its scale.
        QTest::newRow("decoded at half the rows") << QSize(1728, 1100) << 0 << tall << 0 << QPoint(10, 20)
                                                  << QPoint(10, 40);
        // Turned by half, x would be 1728 + MaxCoordinate and is cut back to the limit; y becomes
        // 2200 - 0.
        QTest::newRow("far outside, kept in the limits")
            << tall << 0 << tall << 180 << QPoint(-AnnotationObject::MaxCoordinate, 0)
            << QPoint(AnnotationObject::MaxCoordinate, 2200);
        // Without a page size there is nothing to turn or scale from, so the point is taken as it
        // stands.
        QTest::newRow("no frame recorded") << QSize() << 0 << tall << 90 << QPoint(10, 20) << QPoint(10, 20);
    }
    void carriedBetweenFrames()
    {
        QFETCH(QSize, fromPage);
        QFETCH(int, fromTurn);
        QFETCH(QSize, toPage);
        QFETCH(int, toTurn);
        QFETCH(QPoint, point);
        QFETCH(QPoint, expected);
        // The second point is there only because a line needs two; the first is the one compared.
        const AnnotationObject line = AnnotationObject::line(point, point + QPoint(1, 0), Qt::red, 2);
        const QList<AnnotationObject> out =
            AnnotationFrames::carried({line}, AnnotationFrame{fromPage, fromTurn}, AnnotationFrame{toPage, toTurn});
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].points.first(), expected);
        // The pen width is not scaled, not even where the rows are.
        QCOMPARE(out[0].penWidth, 2);

        // A document shown on the other frame carries the stored text onto it.
        AnnotationDocument document;
        // Set before load(), which carries the points from the frame written in the text to this
        // one.
        document.setFrame(AnnotationFrame{toPage, toTurn});
        QCOMPARE(document.load(AnnotationText::write({line}, AnnotationFrame{fromPage, fromTurn})),
                 AnnotationLoad::Loaded);
        QCOMPARE(document.object(0).points.first(), expected);
    }

    // The page turned while its objects are shown: they turn with it, the
    // selection stays, and it is neither a change nor undoable.
    void movedToAnotherFrame()
    {
        LoadedPage page;
        // Naming the frame does not move what is already loaded; it only says which page the
        // points belong to.
        page.document.setFrame(AnnotationFrame{QSize(1000, 2000), 0});
        QVERIFY(page.document.add(penD));
        page.document.select(1);
        // Forgets the signal of the add, so that the count below belongs to the turn alone.
        page.done.clear();
        page.document.moveToFrame(AnnotationFrame{QSize(2000, 1000), 90});
        QCOMPARE(page.done.count(), 0);
        // The pen stroke added above could have been undone; moving to another frame drops that
        // history.
        QVERIFY(!page.document.undoStack()->canUndo());
        QCOMPARE(page.document.selection(), QList<int>{1});
        // The rectangle from (50, 50) to (250, 150) lies turned a quarter.
        QCOMPARE(page.document.object(1).box(), QRect(QPoint(1850, 50), QPoint(1950, 250)));
        QCOMPARE(page.document.object(3).points.size(), penD.points.size());
        QVERIFY(page.document.save().startsWith(u"DORVEX-ANNOT 2 page 2000x1000 turn 90\n"_s));
        // Turned back, they are where they were.
        page.document.moveToFrame(AnnotationFrame{QSize(1000, 2000), 0});
        // Compared exactly: quarter turns only swap and subtract whole numbers, so y 150 becomes
        // 2000 - 150 = 1850 and comes back as 150 without rounding.
        QCOMPARE(page.document.objects(), (Objects{lineA, rectB, noteC, penD}));
    }

    void objectAt()
    {
        QFETCH(QPoint, point);
        QFETCH(int, tolerance);
        QFETCH(int, index);

        LoadedPage page;
        QVERIFY(page.document.add(penD));
        QCOMPARE(page.document.objectAt(point, tolerance), index);
    }
};

// Runs without an application object, which these tests do not need as they open no window and
// paint nothing.
QTEST_APPLESS_MAIN(TestAnnotationDocument)
#include "TestAnnotationDocument.moc"
