/*
 * Ties the viewer window to its ViewerSession: session signals update the labels, the page area
 * and the annotation controls, while keys are turned into the window's commands. An event filter
 * on the whole application sees keys before the controls do and also watches for resizes of the
 * page view. load() lays the window out at an estimated size and opens the fax, and showEvent()
 * then has the page fitted again if the real width differs. That correction stays possible until
 * the first key or mouse press in the window.
 */
#include "TRouteForm.h"

#include "Help.h"
#include "TPMultiImage.h"
#include "ViewerKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QStackedWidget>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWindowTopic = 211;
constexpr int kPageTopic = 212;

} // namespace

TRouteForm::TRouteForm(ViewerContext context, StatusColours colours, QString login, Help* help,
                       ViewerPrinting printing, QWidget* parent)
    : QDialog(parent), m_session(context), m_boxes(context.boxes), m_colours(colours),
      m_printing(std::move(printing)), m_help(help)
{
    setObjectName(u"RouteForm"_s);
    setWindowTitle(u"Dorvex - Fax Viewer"_s);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    // The builders run before the lines below, which use m_view and the labels; these pointers are
    // null until then.
    buildWindow();
    buildPopup();
    m_view->setLogin(login);

    // The session gets a function, not a number, so it reads the viewport's width as it is at the
    // time of asking.
    m_session.setClientWidth([this] { return m_view->viewport()->width(); });
    // User input is held back here, so a key or click cannot start another command in the middle
    // of the session's work.
    m_session.setLetMessagesRun([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    connect(&m_session, &ViewerSession::statusLineChanged, this, &TRouteForm::showStatusLine);
    connect(&m_session, &ViewerSession::statusTextChanged, this, [this] {
        m_panel3->setText(m_session.statusLineText());
        // repaint() draws at once, where update() would wait for the event loop, so the text shows
        // even during long work.
        m_panel3->repaint();
    });
    connect(&m_session, &ViewerSession::pageCaptionChanged, this,
            [this] { m_caption->setText(m_session.pageCaption()); });
    connect(&m_session, &ViewerSession::messageChanged, this, [this] {
        m_messagePane->setText(m_session.message());
        m_messagePane->repaint();
    });
    connect(&m_session, &ViewerSession::displayVisibleChanged, this, [this](bool visible) {
        m_pageStack->setCurrentWidget(visible ? static_cast<QWidget*>(m_view) : m_caption);
    });
    connect(&m_session, &ViewerSession::annotationStateChanged, this, &TRouteForm::showAnnotationState);
    // The window sees every key before its controls.
    qApp->installEventFilter(this);
}

TRouteForm::~TRouteForm()
{
    // Taken off first, so that no event reaches the filter while the members are being destroyed.
    qApp->removeEventFilter(this);
}

// ---- opening ---------------------------------------------------------------------

bool TRouteForm::load(const QString& listTag, qint64 listRecno)
{
    // The page is fitted before the window shows: lay it out at the size
    // it will have, the screen's working area.
    if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        resize(screen->availableGeometry().size());
    setWindowState(windowState() | Qt::WindowMaximized);
    // Applies the layout now instead of at the next event, because open() may ask for the
    // viewport's width through the function given in the constructor.
    layout()->activate();
    return m_session.open(listTag, listRecno);
}

void TRouteForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Just the first showing arms the fit; being hidden and shown again does not.
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_fitPending = true;
        refitToShownWidth();
    }
    m_session.updateStatusLine();
}

void TRouteForm::refitToShownWidth()
{
    // The frame and the window manager settle the window's size only once
    // it is shown. Until the dispatcher first uses the window, a page fitted
    // to the width estimated before is fitted again, from its record, to
    // the width it really has; later resizes leave the page as it is.
    if (!m_fitPending || !m_session.faxCursor())
        return;
    // A page that already has the right width is left alone, so repeated resize events do not load
    // it again. A bitmap 1900 wide in a viewport of 1885 goes on to be refitted.
    if (m_session.display().bitmap().width() == m_view->viewport()->width())
        return;
    // Loading the page again and fitting it is the fallback when the session reports that it did
    // not refit.
    if (m_session.refitOpenedPage())
        return;
    m_session.loadPage();
    m_session.fit();
}

// ---- what the session holds ------------------------------------------------------------

void TRouteForm::showStatusLine()
{
    const StatusLine& line = m_session.statusLine();
    QColor back;
    QColor text;
    if (StatusLine::colours(line.kind, m_colours, &back, &text)) {
        QPalette p = m_panel3->palette();
        p.setColor(QPalette::Window, back);
        p.setColor(QPalette::WindowText, text);
        m_panel3->setPalette(p);
    }
}

void TRouteForm::showAnnotationState()
{
    // value() gives null for an unknown name and both results are used unchecked, so the two
    // commands must be in m_actions before this runs.
    QAction* note = m_actions.value(u"NoteBtn"_s);
    QAction* show = m_actions.value(u"ShowAnnot"_s);
    note->setChecked(m_session.editing());
    note->setToolTip(m_session.noteHint());
    show->setChecked(m_session.shown());
    show->setToolTip(m_session.showHint());
    // eventFilter() reads this enabled state to decide whether a double-click on the indicator
    // runs NoteBtnClick().
    m_annoIndicator->setEnabled(m_session.editing());
    m_view->setEditAnnotat(m_session.editing());
    m_view->setAnnotationsVisible(m_session.shown());
}

// ---- keys -------------------------------------------------------------------------------

bool TRouteForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        refitToShownWidth();
    // The filter sees events for the whole application, so window() is compared to leave other
    // windows' input, such as that of a dialog, alone. This comes before the key handling, so a
    // key that runs a command also ends the refitting.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this)
            m_fitPending = false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // True stops the key here; false lets it go on to the control it was meant for.
        if (widget && widget->window() == this)
            return handleKey(static_cast<QKeyEvent*>(event));
    }
    if (watched == m_annoIndicator && event->type() == QEvent::MouseButtonDblClick) {
        if (m_annoIndicator->isEnabled()) {
            // Create Annotation with the button's current state.
            NoteBtnClick();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TRouteForm::handleKey(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        helpForFocus();
        return true;
    }
    // The key's meaning can depend on whether annotations have changed. Swallowed stops the key
    // without running a command, while None passes it on.
    switch (ViewerKeys::press(event->key(), m_session.annotationsChanged())) {
    case ViewerKeys::Action::None:
        return false;
    case ViewerKeys::Action::NextPage:
        NextPageBtnClick();
        return true;
    case ViewerKeys::Action::PreviousPage:
        PrevPageBtnClick();
        return true;
    case ViewerKeys::Action::NextFax:
        NextFaxBtnClick();
        return true;
    case ViewerKeys::Action::PreviousFax:
        PrevFaxBtnClick();
        return true;
    case ViewerKeys::Action::DeleteFax:
        DeleteBtnClick();
        return true;
    case ViewerKeys::Action::Swallowed:
        return true;
    }
    return false;
}

void TRouteForm::keyPressEvent(QKeyEvent* event)
{
    // Escape does not close the viewer: it closes by Exit or the frame.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would answer Escape with reject(), so the key is accepted here without reaching
        // it.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TRouteForm::helpForFocus()
{
    if (!m_help)
        return;
    const QWidget* focus = QApplication::focusWidget();
    // isAncestorOf() does not count the widget itself, hence the separate test for m_view. With no
    // focus widget the window's topic is shown.
    const bool page = focus && (focus == m_view || m_view->isAncestorOf(focus) ||
                                m_pageBar->isAncestorOf(focus) || focus == m_panel3);
    m_help->showTopic(page ? kPageTopic : kWindowTopic);
}
