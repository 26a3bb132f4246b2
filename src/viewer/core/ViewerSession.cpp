/*
 * Drives the viewing of faxes on two cursors: m_fax, opened here in the list's order, and the page
 * cursor from the context. A move first saves pending annotations into the current page record,
 * then seeks the new one and calls showPage(), which decodes and turns the page, fits it to the
 * client width, loads its annotations and composes the status line. Loading reads the record the
 * page cursor is on, so the seek must come first. Texts and flags for the window are kept in
 * members and announced by signals.
 */
#include "ViewerSession.h"

#include "Database.h"
#include "DbError.h"
#include "FileDialogs.h"
#include "FitToWidth.h"
#include "MessageBoxes.h"
#include "MonoBits.h"
#include "PageBudget.h"
#include "PageName.h"
#include "RotationRecorder.h"
#include "Sound.h"
#include "Table.h"

#include <QDir>

#include <climits>

using namespace Qt::StringLiterals;

ViewerSession::ViewerSession(ViewerContext context, QObject* parent) : QObject(parent), m_context(context)
{
    m_display.setImageReadRes(ReadResolution::Monochrome);
    // Drawing raises two flags: m_changed asks for a save, m_changedOnPage tells
    // savePendingAnnotations() that this very page was drawn on, not just opened for editing.
    connect(&m_annotations, &AnnotationDocument::OnAnnoDone, this, [this] {
        m_changed = true;
        m_changedOnPage = true;
        updateStatusLine();
    });
}

ViewerSession::~ViewerSession() = default;

// ---- opening -------------------------------------------------------------------

bool ViewerSession::open(const QString& listTag, qint64 listRecno)
{
    // The page cursor is not moved here: the caller must have it on the page to show. The fax
    // cursor is the session's own and follows listTag, so next and previous keep that tag's order.
    m_fax = std::make_unique<Table>(m_context.db, u"FAXMN"_s, u"FaxMain"_s);
    m_fax->open();
    m_fax->selectTag(listTag);
    m_fax->first();
    if (!m_fax->goTo(listRecno))
        return false;
    loadPage();
    // Kept unfitted for refitOpenedPage(); loadPage() has just cleared it, so it has to be set
    // after that call.
    m_opened = m_display.bitmap();
    // The fit needs a picture: a first page that gave none fails the opening.
    if (!fit()) {
        m_opened = QImage();
        return false;
    }
    m_openedFitKey = m_display.bitmap().cacheKey();
    return true;
}

bool ViewerSession::refitOpenedPage()
{
    // The cache key changes with the bitmap, so a page that was turned or replaced since the
    // opening is left alone.
    if (m_opened.isNull() || m_display.bitmap().cacheKey() != m_openedFitKey)
        return false;
    // The fit starts again from the unfitted pixels, so that the page is not scaled twice.
    m_display.setFittedBitmap(m_opened);
    const bool fitted = fit();
    m_openedFitKey = m_display.bitmap().cacheKey();
    return fitted;
}

void ViewerSession::closeFaxCursor()
{
    if (m_fax)
        m_fax->close();
    m_fax.reset();
}

qint64 ViewerSession::faxRecno() const
{
    return m_fax ? m_fax->recNo() : 0;
}

// ---- loading a page ----------------------------------------------------------------

bool ViewerSession::loadPage()
{
    // False is returned just for an empty IMAGE field. Clearing m_opened first keeps
    // refitOpenedPage() from bringing back the page of the opening once another is loaded.
    m_opened = QImage();
    Table& pages = m_context.pages;
    const QByteArray image = pages.field(u"IMAGE"_s).asBytes();
    if (image.isEmpty()) {
        m_context.boxes.information(blobErrorText());
        return false;
    }
    const QString code = pages.text(u"ITYPE"_s).left(3);
    // The message about the page shown before goes with it.
    if (!m_pageMessage.isEmpty() && m_message == m_pageMessage)
        setMessage(QString());
    m_pageMessage.clear();
    // An unknown code or unreadable data keep the picture; no message.
    QSize shown;
    const int rotation = AnnotationFrames::normalTurn(pages.field(u"IROTATE"_s).asInteger());
    const PageDecoder::Result loaded = m_display.loadFromMemory(code, image, nullptr, &shown);
    if (loaded != PageDecoder::Result::Decoded && loaded != PageDecoder::Result::TooLarge)
        return true;
    m_pageTurn = rotation;
    if (loaded == PageDecoder::Result::TooLarge) {
        showTooLarge(PageDisplay::turnedSize(shown, rotation));
        return true;
    }
    if (rotation > 0 && !m_display.rotate(rotation))
        showTooLarge(PageDisplay::turnedSize(m_display.bitmap().size(), rotation));
    return true;
}

void ViewerSession::showTooLarge(QSize shown)
{
    // Blank paper in the page's proportions stands in for it, so that the
    // fax stays open and its other pages can be shown.
    constexpr int kLongSide = 2000;
    // The longer side is brought down to 2000 and smaller sizes are left as they are: 1000 x 40000
    // gives a scale of 0.05 and paper of 50 x 2000. The lower bound of 1 keeps a very thin page
    // from losing a side.
    const double scale = double(kLongSide) / qMax(1, qMax(shown.width(), shown.height()));
    const QSize paper(qMax(1, int(shown.width() * qMin(1.0, scale))),
                      qMax(1, int(shown.height() * qMin(1.0, scale))));
    m_display.setBitmap(MonoBits::blank(paper.width(), paper.height()));
    m_display.setPageSize(shown);
    // Remembered apart from m_message, so that loadPage() takes down this text and leaves any
    // other message standing.
    m_pageMessage = PageBudget::pageTooLargeText(pageNumber(), shown);
    setMessage(m_pageMessage);
    m_context.boxes.warning(m_pageMessage + u'.');
}

bool ViewerSession::fit()
{
    const QImage& bitmap = m_display.bitmap();
    // The bitmap of the last fit, unchanged since, keeps the ratio of the
    // page it was fitted from.
    const int tenths = !bitmap.isNull() && bitmap.cacheKey() == m_fittedKey
                           ? m_fittedTenths
                           : FitToWidth::tenths(bitmap.size());
    const int width = m_clientWidth ? m_clientWidth() : 0;
    // A page that fitted would be over the page budget (a long strip in a
    // wide window) is shown at its own size.
    const QSize size(width, int(qMin<qint64>(qint64(width) * tenths / 10, INT_MAX)));
    if (!bitmap.isNull() && !size.isEmpty() && !PageBudget::fits(size))
        return true;
    const QImage fitted = FitToWidth::fit(bitmap, width, tenths);
    if (fitted.isNull())
        return false;
    m_display.setFittedBitmap(fitted);
    // The key is taken from the display's bitmap after it is set, so that the next fit of the same
    // picture finds the ratio again instead of working it out from the fitted size.
    m_fittedKey = m_display.bitmap().cacheKey();
    m_fittedTenths = tenths;
    return true;
}

void ViewerSession::preparePage()
{
    if (m_editing)
        switchEditingOff();
    const int width = m_clientWidth ? m_clientWidth() : 0;
    // A picture already at the client width is not scaled again. Otherwise the resizing text goes
    // out before the fit starts, and the previous text comes back whether or not the fit
    // succeeded.
    if (m_display.bitmap().width() != width) {
        const QString saved = m_statusText;
        setStatusText(StatusLine::resizingText());
        letMessagesRun();
        fit();
        setStatusText(saved);
    }
    // The caller updates the status line once the page is shown.
    if (m_shown)
        loadPageAnnotations();
}

void ViewerSession::showPage(bool toTopLeft)
{
    // Hidden while the page is put together, so that half-finished states do not show. The status
    // line comes after preparePage() because it depends on the annotation count of the new page.
    setDisplayVisible(false);
    letMessagesRun();
    loadPage();
    if (toTopLeft)
        m_display.scrollHome();
    preparePage();
    updateStatusLine();
    setDisplayVisible(true);
}

int ViewerSession::pageNumber() const
{
    return PageName::pageNumber(m_context.pages.text(u"FAXNAME"_s));
}

void ViewerSession::updateStatusLine()
{
    if (!m_fax || !m_fax->hasRecord())
        return;
    FaxTexts fax;
    fax.remoteId = m_fax->text(u"REMOTEID"_s);
    fax.pages = m_fax->text(u"PAGES"_s);
    fax.recDate = m_fax->text(u"RECDATE"_s);
    fax.recTime = m_fax->text(u"RECTIME"_s);
    fax.faxId = m_fax->text(u"FAXID"_s);
    fax.status = m_fax->text(u"STATUS"_s);
    m_status = StatusLine::compose(fax, pageNumber(), annotationCount() > 0);
    m_statusText = m_status.text;
    Q_EMIT statusLineChanged();
    Q_EMIT statusTextChanged();
}

// ---- pages -----------------------------------------------------------------------

void ViewerSession::nextPage()
{
    // Saving comes before the seek, as it writes to the record the page cursor is on; a failed
    // save keeps the page.
    if (m_busy || !savePendingAnnotations())
        return;
    Table& pages = m_context.pages;
    const QString current = pages.text(u"FAXNAME"_s);
    const int n = PageName::pageNumber(current);
    if (!RotationRecorder::seekPage(pages, PageName::sibling(current, n + 1))) {
        beep();
        return;
    }
    // Tested after the seek, so that the text comes up for a page that exists and a missing one
    // just beeps. The cursor has moved by then and is sent back by name, trimmed because
    // seekPage() compares with the trimmed field.
    if (m_context.firstPageOnly && n + 1 > 1) {
        m_context.boxes.warning(firstPageOnlyText());
        RotationRecorder::seekPage(pages, current.trimmed());
        return;
    }
    showPage(true);
}

void ViewerSession::previousPage()
{
    if (m_busy || !savePendingAnnotations())
        return;
    Table& pages = m_context.pages;
    const QString current = pages.text(u"FAXNAME"_s);
    // Tested first so that page number 0 is not looked for.
    if (PageName::isFirstPage(current)) {
        beep();
        return;
    }
    const int n = PageName::pageNumber(current);
    if (!RotationRecorder::seekPage(pages, PageName::sibling(current, n - 1))) {
        beep();
        return;
    }
    showPage(false);
}

// ---- faxes -----------------------------------------------------------------------

bool ViewerSession::moveFax(bool forward)
{
    if (m_busy || !m_fax || !savePendingAnnotations())
        return false;
    const qint64 before = m_fax->recNo();
    // After a dispatch the next move forward starts over at the first fax of the tag. The flag is
    // cleared by a forward move that succeeds; a failed one or a move back leaves it set.
    const bool toFirst = forward && s_afterDispatch;
    const bool moved = toFirst ? m_fax->first() : (forward ? m_fax->next() : m_fax->prior());
    if (!moved || !m_fax->hasRecord()) {
        // Past either end the fax on display stays the current one.
        if (before > 0)
            m_fax->goTo(before);
        beep();
        return false;
    }
    if (forward) {
        setCaption(toFirst ? u"...Retrieving next New Fax, if any ..."_s : u"...Working..."_s);
        s_afterDispatch = false;
    }
    loadFirstPageOfFax();
    return true;
}

void ViewerSession::nextFax()
{
    moveFax(true);
}

void ViewerSession::previousFax()
{
    moveFax(false);
}

void ViewerSession::loadFirstPageOfFax()
{
    if (!m_fax || !m_fax->hasRecord())
        return;
    if (!RotationRecorder::seekPage(m_context.pages, PageName::forPage(m_fax->text(u"FAXNAME"_s), 1))) {
        beep();
        return;
    }
    showPage(true);
}

// ---- rotation and dimensions -----------------------------------------------------------

void ViewerSession::rotate(int degrees)
{
    if (!m_fax || !m_fax->hasRecord())
        return;
    QString saved = m_message;
    setMessage(u"Rotating Fax..."_s);
    letMessagesRun();
    // The annotations on display turn with the page; the stored ones say
    // which turn they were drawn on and are carried over when read.
    if (m_display.rotate(degrees)) {
        m_pageTurn = AnnotationFrames::normalTurn(qint64(m_pageTurn) + degrees);
        m_annotations.moveToFrame(pageFrame());
    }
    setMessage(saved);

    saved = m_message;
    setMessage(u"Recording Rotation Information..."_s);
    letMessagesRun();
    try {
        // The turn is recorded for the pages of the whole fax, not just the one on display, and
        // 360 is subtracted there at most once: 270 turned by 180 is 450 and becomes 90. So
        // degrees should stay between 0 and 359.
        RotationRecorder::record(m_context.db, m_fax->text(u"FAXNAME"_s), degrees);
    } catch (const DbError& e) {
        // The engine's own message; the pages already written keep their turn.
        m_context.db.engine().setErrorCode(0);
        setMessage(saved);
        m_context.boxes.error(e.message());
        return;
    }
    setMessage(saved);
}

void ViewerSession::applyImageOperations(const ImageOperations& ops)
{
    const QString saved = m_message;
    setMessage(u"Applying image properties..."_s);
    letMessagesRun();
    // Operations can change the picture's size, so the fit follows them.
    ops.applyTo(m_display);
    fit();
    setMessage(saved);
}

bool ViewerSession::saveImageLocally()
{
    if (!m_context.files)
        return false;
    FileDialogs::SaveRequest request;
    request.title = u"Save Image"_s;
    // Pages come from memory and have no name of their own to offer.
    request.folder = QDir::homePath();
    request.confirmOverwrite = true;
    request.confirmCreate = true;
    const QString name = m_context.files->saveFileName(request);
    if (name.isEmpty())
        return false;
    QString error;
    if (!m_display.saveAsPcx(name, &error)) {
        m_context.boxes.error(error);
        return false;
    }
    return true;
}

QString ViewerSession::dimensionsText() const
{
    return u"Fax Width  = [%1]\r\nFax Height = [%2]"_s.arg(m_display.bitmap().width())
        .arg(m_display.bitmap().height());
}

// ---- annotations ------------------------------------------------------------------

ViewerSession::EditResult ViewerSession::setEditing(bool on, bool maximized)
{
    if (on && !maximized) {
        m_editing = false;
        beep();
        m_context.boxes.ask(MessageBoxes::Kind::Confirmation, MessageBoxes::Buttons::Ok, maximizeText());
        Q_EMIT annotationStateChanged();
        return EditResult::NotMaximized;
    }
    m_editing = on;
    if (!on) {
        m_noteHint = u"Create Annotation"_s;
        setMessage(QString());
    } else {
        // Set before anything is drawn, so leaving the page writes the annotations back even
        // without a stroke, unless the stored text is one savePendingAnnotations() keeps.
        m_changed = true;
        m_noteHint = u"Stop Annotating"_s;
        setMessage(annotationMenuText());
        // Annotations already on display are not loaded again, since loading would drop strokes
        // not yet saved.
        if (!m_shown) {
            m_shown = true;
            showPageAnnotations();
        }
    }
    Q_EMIT annotationStateChanged();
    return EditResult::Done;
}

void ViewerSession::setShown(bool down)
{
    // Annotations cannot be hidden while they are edited.
    if (m_editing && !down) {
        Q_EMIT annotationStateChanged();
        return;
    }
    m_shown = down;
    if (down) {
        showPageAnnotations();
    } else {
        // With m_shown off, savePendingAnnotations() writes nothing, so this emptied document does
        // not replace the stored text.
        m_annotations.clear();
        updateStatusLine();
    }
    Q_EMIT annotationStateChanged();
}

void ViewerSession::showPageAnnotations()
{
    loadPageAnnotations();
    updateStatusLine();
}

void ViewerSession::loadPageAnnotations()
{
    m_annotations.clear();
    // The frame goes in before the text is loaded, because stored annotations are carried over to
    // it when read.
    m_annotations.setFrame(pageFrame());
    // m_changed is left alone: setEditing() raises it just before it comes here.
    m_changedOnPage = false;
    const QString text = m_context.pages.field(u"ANNOT"_s).asString();
    if (!text.isEmpty())
        m_annotations.load(text);
}

bool ViewerSession::savePendingAnnotations()
{
    // True means the caller may move on, also when there was nothing to save; on false it must
    // stay on the page.
    if (!m_changed || !m_shown)
        return true;
    const AnnotationLoad loaded = m_annotations.lastLoad();
    const bool foreign = loaded == AnnotationLoad::Foreign || loaded == AnnotationLoad::Malformed;
    if (foreign && !m_changedOnPage) {
        // A text we cannot read is kept until the dispatcher draws on the page.
        m_changed = false;
        return true;
    }
    Table& pages = m_context.pages;
    try {
        pages.edit();
        pages.field(u"ANNOT"_s).setString(m_annotations.save());
        // m_changed stays set on failure, so the next move tries again.
        if (!pages.post()) {
            pages.cancel();
            return false;
        }
    } catch (const DbError& e) {
        m_context.db.engine().setErrorCode(0);
        // The exception may come from edit() itself, when there is no edit to cancel.
        if (pages.state() == Table::State::Edit)
            pages.cancel();
        m_context.boxes.error(e.message());
        return false;
    }
    m_changed = false;
    return true;
}

void ViewerSession::switchEditingOff()
{
    m_editing = false;
    m_noteHint = u"Click to create Annotation"_s;
    setMessage(QString());
    Q_EMIT annotationStateChanged();
}

// ---- what the window shows -------------------------------------------------------------

void ViewerSession::letMessagesRun()
{
    if (m_letMessagesRun)
        m_letMessagesRun();
}

void ViewerSession::setDisplayVisible(bool visible)
{
    // The member is written before the signal, here and in the setters below, so that a receiver
    // reading it back gets the new value.
    m_displayVisible = visible;
    Q_EMIT displayVisibleChanged(visible);
}

void ViewerSession::setMessage(const QString& text)
{
    m_message = text;
    Q_EMIT messageChanged();
}

void ViewerSession::setStatusText(const QString& text)
{
    m_statusText = text;
    Q_EMIT statusTextChanged();
}

void ViewerSession::setCaption(const QString& text)
{
    m_caption = text;
    Q_EMIT pageCaptionChanged();
}

void ViewerSession::beep()
{
    m_context.sound.defaultBeep();
}
