#pragma once

#include "AnnotationDocument.h"
#include "ImageOperations.h"
#include "PageDisplay.h"
#include "StatusLine.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Database;
class FileDialogs;
class MessageBoxes;
class Sound;
class Table;

// What the viewer borrows from the list window for one opening.
struct ViewerContext
{
    Database& db;
    Table& pages; // the shared page cursor on FAXIMG, tag FAXNAME
    MessageBoxes& boxes;
    Sound& sound;
    bool firstPageOnly = false;   // FSTPAGE
    FileDialogs* files = nullptr; // none: Save Image Locally stays disabled
};

// The viewer's work without its window: the fax cursor and the page cursor,
// moving between pages and faxes, loading a page into the page display and
// fitting it, the status line, rotation and its recording, and the page's
// annotations with their save rules. The window shows what this holds and
// passes its commands on; tests drive it directly.
//
// Guarantees: a command that cannot move (an end, a missing page record)
// beeps and leaves both cursors and the display as they were, except that
// a missing first page of another fax leaves the fax cursor on that fax.
// A command that leaves the page saves pending annotations first and does
// not go on when that save fails.
class ViewerSession : public QObject
{
    Q_OBJECT

public:
    explicit ViewerSession(ViewerContext context, QObject* parent = nullptr);
    ~ViewerSession() override;

    PageDisplay& display() { return m_display; }
    AnnotationDocument& annotations() { return m_annotations; }
    Table* faxCursor() { return m_fax.get(); }
    Table& pageCursor() { return m_context.pages; }

    // The width the fit stretches to: the display's client width.
    void setClientWidth(std::function<int()> width) { m_clientWidth = std::move(width); }
    // Lets pending window messages run, so that a text just set shows.
    void setLetMessagesRun(std::function<void()> run) { m_letMessagesRun = std::move(run); }

    // Opens the fax cursor in the list's order on the list's current fax
    // and shows the page cursor's page fitted to the width. False when the
    // page leaves no picture to fit. Throws DbError.
    bool open(const QString& listTag, qint64 listRecno);
    void closeFaxCursor();
    qint64 faxRecno() const;

    // Commands.
    void nextPage();
    void previousPage();
    void nextFax();
    void previousFax();
    void rotate(int degrees);
    void zoomIn() { m_display.zoomBy(1.2); }
    void zoomOut() { m_display.zoomBy(0.8); }
    void normalView() { m_display.normalView(); }
    QString dimensionsText() const;
    // Accept in the image operations dialog: the settings go to the display
    // for later loads and the page on display is fitted again, not reloaded.
    void applyImageOperations(const ImageOperations& ops);
    // Asks for a file name starting in the home folder and writes the
    // bitmap there as 1-bit PCX; a write failure shows the reason. False
    // when nothing was written (cancelled, failed, or no file dialogs).
    bool saveImageLocally();
    bool canSaveImage() const { return m_context.files != nullptr; }

    // Loading (what other commands reuse).
    bool loadPage();
    bool fit();
    // Fits the page the opening loaded again, to the width the client has
    // now, from the picture as it was loaded: the record is not read or
    // decoded again. False (nothing done) once anything has changed the
    // picture since the opening's fit.
    bool refitOpenedPage();
    void preparePage();
    void loadFirstPageOfFax();
    void updateStatusLine();
    // Texts another window's command shows in the viewer while it works:
    // the status line and the page area's caption.
    void setStatusText(const QString& text);
    void setCaption(const QString& text);

    // Annotations.
    enum class EditResult
    {
        Done,
        NotMaximized, // the button goes back up; "Please maximize Viewer first!."
    };
    EditResult setEditing(bool on, bool maximized);
    void setShown(bool down);
    bool editing() const { return m_editing; }
    bool shown() const { return m_shown; }
    bool annotationsChanged() const { return m_changed; }
    QString noteHint() const { return m_noteHint; }
    QString showHint() const
    {
        return m_shown ? QStringLiteral("Hide Annotations") : QStringLiteral("Show Annotations");
    }
    void showPageAnnotations();
    // The page's annotations taken in, leaving the status line to the caller.
    void loadPageAnnotations();
    // False when the save was asked for and failed (the flag stays set).
    bool savePendingAnnotations();
    int annotationCount() const { return m_shown ? m_annotations.count() : 0; }

    bool busy() const { return m_busy; }
    void setBusy(bool on) { m_busy = on; }
    // Set by a dispatch from the viewer; outlives the window.
    static bool afterDispatch() { return s_afterDispatch; }
    static void setAfterDispatch(bool on) { s_afterDispatch = on; }

    // What the window shows.
    const StatusLine& statusLine() const { return m_status; }
    QString statusLineText() const { return m_statusText; }
    QString pageCaption() const { return m_caption; }
    QString message() const { return m_message; }
    bool displayVisible() const { return m_displayVisible; }
    int pageNumber() const;

    static QString notAvailableText()
    {
        return QStringLiteral("Sorry. This fax is no longer available on disk.");
    }
    static QString initializeErrorText() { return QStringLiteral("Dorvex Viewer Initialize Error!"); }
    static QString loadErrorText() { return QStringLiteral("Viewer Load Error. Restart Dorvex."); }
    static QString blobErrorText() { return QStringLiteral("Error reading BLOB."); }
    static QString firstPageOnlyText()
    {
        return QStringLiteral("Sorry. You can only view the first page of this fax.");
    }
    static QString maximizeText() { return QStringLiteral("Please maximize Viewer first!."); }
    static QString annotationMenuText()
    {
        return QStringLiteral("Right-click mouse in viewer for Annotation menu");
    }

Q_SIGNALS:
    void statusLineChanged();
    void statusTextChanged();
    void pageCaptionChanged();
    void messageChanged();
    void displayVisibleChanged(bool visible);
    void annotationStateChanged();

private:
    void letMessagesRun();
    void setDisplayVisible(bool visible);
    void setMessage(const QString& text);
    void switchEditingOff();
    void showPage(bool scrollHome);
    // A page over the page budget: blank paper in its place and a message.
    void showTooLarge(QSize shown);
    bool moveFax(bool forward);
    void beep();
    // The frame the page's annotations are shown on.
    AnnotationFrame pageFrame() const { return {m_display.pageSize(), m_pageTurn}; }

    ViewerContext m_context;
    PageDisplay m_display;
    AnnotationDocument m_annotations;
    int m_pageTurn = 0; // the page's turn on display, degrees clockwise
    std::unique_ptr<Table> m_fax;
    std::function<int()> m_clientWidth;
    std::function<void()> m_letMessagesRun;

    // The first page as the opening loaded it, before its fit, and the
    // fitted picture it became.
    QImage m_opened;
    qint64 m_openedFitKey = 0;
    qint64 m_fittedKey = 0; // the bitmap the last fit made, and its ratio
    int m_fittedTenths = 0;

    StatusLine m_status;
    QString m_statusText;
    QString m_caption = QStringLiteral(". . . Working . . .");
    QString m_message;
    QString m_pageMessage; // the message about the page on display, if any
    bool m_displayVisible = true;
    bool m_busy = false;
    bool m_editing = false;
    bool m_shown = false;
    bool m_changed = false;
    bool m_changedOnPage = false; // the dispatcher changed this page's objects
    QString m_noteHint = QStringLiteral("Create Annotation");

    static inline bool s_afterDispatch = false;
};
