// The viewer window's layout: its tool bar of commands, the page view with
// the status line, and the shortcut menu.

#include "TRouteForm.h"

#include "ConsoleIcons.h"
#include "TPMultiImage.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <initializer_list>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// One button of a tool bar: its command's name, text and hint, whether it
// starts enabled and whether it is checkable, and its handler. A row
// without a name is a separator.
struct ToolCommand
{
    // Doubles as the action's object name and its key in m_actions, where setCommandIcons(),
    // buildPopup() and handOver() look the command up again, so renaming one means changing it in
    // those places too.
    const char16_t* name = nullptr;
    const char16_t* text = nullptr;
    const char16_t* hint = nullptr;
    // The defaults here and below matter only for the empty separator rows; the named rows spell
    // out all six values.
    bool enabled = true;
    bool checkable = false;
    // Connected without a test, so a named row has to supply a handler. In a separator row it
    // stays null, and toolBar moves on before reaching it.
    void (TRouteForm::*click)() = nullptr;
};

constexpr int kStatusLineHeight = 20;
// The tool bar pictures, beside their texts.
constexpr int kIconSize = 18;

} // namespace

// The new action belongs to the window and is filed in m_actions under its name, so names have to
// be unique: a second action with the same name would take over the entry while the first stayed
// on its bar. m_fitPending is cleared by a connection made here, ahead of the one toolBar makes to
// the handler. Qt calls slots in the order they were connected, so a handler runs with the flag
// already cleared.
QAction* TRouteForm::command(const QString& name, const QString& text, const QString& hint, bool enabled)
{
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    a->setToolTip(hint);
    a->setEnabled(enabled);
    // Any command is a use of the window (see refitToShownWidth).
    connect(a, &QAction::triggered, this, [this] { m_fitPending = false; });
    m_actions.insert(name, a);
    return a;
}

// Finds the actions through m_actions, so it has to run after both tool bars are filled. PrintBtn,
// for example, asks the theme for document-print and names the drawing "print" as the fallback.
void TRouteForm::setCommandIcons()
{
    // The desktop theme's picture where the freedesktop naming has one for
    // the command, else our drawing; the buttons keep their texts.
    const struct
    {
        // Has to match a name in one of the two tool bar tables of buildWindow().
        const char16_t* command;
        const char16_t* themeName; // empty: a command of ours without a name
        // Passed to ConsoleIcons on both paths, so a row needs one even when it has a theme name.
        const char16_t* drawing;
    } icons[] = {
        {u"PrintBtn", u"document-print", u"print"},
        {u"InfoBtn", u"dialog-information", u"information"},
        {u"RouteBtn", u"", u"dispatch"},
        {u"PrevFaxBtn", u"", u"fax-previous"},
        {u"PrevPageBtn", u"go-previous", u"page-previous"},
        {u"NextPageBtn", u"go-next", u"page-next"},
        {u"NextFaxBtn", u"", u"fax-next"},
        {u"NoteBtn", u"", u"annotate"},
        {u"ShowAnnot", u"", u"show-notes"},
        {u"SizeBtn", u"", u"size"},
        {u"DeleteBtn", u"edit-delete", u"delete"},
        {u"ToolBtn", u"", u"toolbar"},
        {u"ExitBtn", u"application-exit", u"exit"},
        {u"Rotate90", u"object-rotate-right", u"rotate-90"},
        {u"Rotate180", u"", u"rotate-180"},
        {u"SpeedButton4", u"zoom-in", u"zoom-in"},
        {u"SpeedButton5", u"zoom-out", u"zoom-out"},
        {u"FitReleaseBtn", u"zoom-original", u"zoom-original"},
        {u"ImageOpBtn", u"", u"quality"},
        {u"SaveBtn", u"document-save", u"save"},
    };
    for (const auto& i : icons) {
        QAction* a = m_actions.value(QString::fromUtf16(i.command));
        // value() gives a null pointer for a name that no tool bar registered; such a row is
        // passed over, and its command simply gets no picture.
        if (!a)
            continue;
        const QString drawing = QString::fromUtf16(i.drawing);
        const QString themeName = QString::fromUtf16(i.themeName);
        a->setIcon(themeName.isEmpty() ? ConsoleIcons::drawing(drawing)
                                       : ConsoleIcons::themed(themeName, drawing));
    }
}

// Builds the window from top to bottom: command bar, status line, page area, bottom line. It reads
// m_printing and m_session while building, so both have to be set up before. It also has to run
// before buildPopup(), which uses the actions, m_view, m_pageBar and m_panel3 made here.
void TRouteForm::buildWindow()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // A tool bar of commands with their texts beside their pictures.
    const auto toolBar = [this](QWidget* parent, const QString& name,
                                std::initializer_list<ToolCommand> commands) {
        auto* bar = new QToolBar(parent);
        bar->setObjectName(name);
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bar->setIconSize(QSize(kIconSize, kIconSize));
        for (const ToolCommand& c : commands) {
            if (!c.name) {
                bar->addSeparator();
                continue;
            }
            QAction* a = command(QString::fromUtf16(c.name), QString::fromUtf16(c.text),
                                 QString::fromUtf16(c.hint), c.enabled);
            a->setCheckable(c.checkable);
            // triggered comes from a user's click or from trigger(), not from setChecked(), so
            // code can set a button's state without running its handler. The handlers take no
            // argument; for a checkable command the state has already flipped when they run, and
            // they read isChecked() themselves.
            connect(a, &QAction::triggered, this, c.click);
            bar->addAction(a);
        }
        return bar;
    };

    // Fax information, dispatch and deletion are the list window's; until it
    // hands them over their commands are in place and disabled.
    const bool canPrint = bool(m_printing.print);
    // PrintBtnClick() disables this whole bar while it prints. NoteBtn and ShowAnnot are the
    // checkable rows, because their handlers act on the button's state; the others act once for
    // each click.
    m_panel2 = toolBar(
        this, u"Panel2"_s,
        {
            {u"PrintBtn", u"Print", canPrint ? u"Print Fax" : u"Print Fax (not available in this version)",
             canPrint, false, &TRouteForm::PrintBtnClick},
            {u"InfoBtn", u"Info", u"Fax Information", false, false, &TRouteForm::InfoBtnClick},
            {u"RouteBtn", u"Dispatch", u"Dispatch Fax", false, false, &TRouteForm::RouteBtnClick},
            {},
            {u"PrevFaxBtn", u"<< Fax", u"Previous Fax", true, false, &TRouteForm::PrevFaxBtnClick},
            {u"PrevPageBtn", u"< Page", u"Previous Page", true, false, &TRouteForm::PrevPageBtnClick},
            {u"NextPageBtn", u"Page >", u"Next Page", true, false, &TRouteForm::NextPageBtnClick},
            {u"NextFaxBtn", u"Fax >>", u"Next Fax", true, false, &TRouteForm::NextFaxBtnClick},
            {},
            {u"NoteBtn", u"Annotate", u"Create Annotation", true, true, &TRouteForm::NoteBtnClick},
            {u"ShowAnnot", u"Show Notes", u"Show Annotations", true, true, &TRouteForm::ShowAnnotClick},
            {},
            {u"SizeBtn", u"Size", u"Fax Dimensions", true, false, &TRouteForm::SizeBtnClick},
            {},
            {u"DeleteBtn", u"Delete", u"Delete Fax", false, false, &TRouteForm::DeleteBtnClick},
            {},
            {u"ToolBtn", u"Toolbar", u"Toggle Viewer Toolbar", true, false, &TRouteForm::ToolBtnClick},
            {},
            {u"ExitBtn", u"Exit", u"Exit Fax Viewer", true, false, &TRouteForm::ExitBtnClick},
        });
    column->addWidget(m_panel2);

    m_panel3 = new QLabel(this);
    m_panel3->setObjectName(u"Panel3"_s);
    m_panel3->setFixedHeight(kStatusLineHeight);
    // Without this a child label leaves its background to its parent, and the Window colour set
    // below would not be painted.
    m_panel3->setAutoFillBackground(true);
    QFont bold = m_panel3->font();
    bold.setBold(true);
    m_panel3->setFont(bold);
    // A changed copy of the label's own palette, so the other roles keep their colours. setColor()
    // without a group sets all groups, so the line looks the same when the window is inactive.
    QPalette p = m_panel3->palette();
    p.setColor(QPalette::Window, QColor(0, 0, 128));
    p.setColor(QPalette::WindowText, Qt::white);
    m_panel3->setPalette(p);
    column->addWidget(m_panel3);

    m_panel1 = new QWidget(this);
    m_panel1->setObjectName(u"Panel1"_s);
    auto* area = new QVBoxLayout(m_panel1);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    // Saving needs the file dialogs the list window lends.
    m_pageBar = toolBar(
        m_panel1, u"RzToolbar1"_s,
        {
            {u"Rotate90", u"90\u00b0", u"Rotate 90 Degrees", true, false, &TRouteForm::Rotate90Click},
            {u"Rotate180", u"180\u00b0", u"Rotate 180 Degrees", true, false, &TRouteForm::Rotate180Click},
            {u"SpeedButton4", u"Zoom +", u"Zoom In", true, false, &TRouteForm::ZoomInClick},
            {u"SpeedButton5", u"Zoom -", u"Zoom Out", true, false, &TRouteForm::ZoomOutClick},
            {u"FitReleaseBtn", u"1:1", u"Normal View", true, false, &TRouteForm::FitReleaseBtnClick},
            {u"ImageOpBtn", u"Quality", u"Adjust Image Quality", true, false, &TRouteForm::ImageOpBtnClick},
            {u"SaveBtn", u"Save", u"Save Image Locally", m_session.canSaveImage(), false,
             &TRouteForm::SaveBtnClick},
        });
    area->addWidget(m_pageBar);
    // Not earlier: the page bar's actions exist only from here on, and before that they would be
    // passed over and stay without pictures.
    setCommandIcons();
    // The caption and the page view share one place, and the stack shows one of them at a time.
    m_pageStack = new QStackedWidget(m_panel1);
    m_caption = new QLabel(m_session.pageCaption(), m_pageStack);
    m_caption->setObjectName(u"Panel1Caption"_s);
    m_caption->setAlignment(Qt::AlignCenter);
    m_view = new TPMultiImage(m_session.display(), m_session.annotations(), m_pageStack);
    m_pageStack->addWidget(m_caption);
    m_pageStack->addWidget(m_view);
    // A stacked widget shows the first widget added to it, here the caption, until told otherwise.
    m_pageStack->setCurrentWidget(m_view);
    // The stretch of 1 here and on m_panel1 below gives all spare height to the page; the bars and
    // lines keep their own.
    area->addWidget(m_pageStack, 1);
    column->addWidget(m_panel1, 1);

    m_panel4 = new QWidget(this);
    m_panel4->setObjectName(u"Panel4"_s);
    auto* bar = new QHBoxLayout(m_panel4);
    bar->setContentsMargins(4, 2, 4, 2);
    m_annoIndicator = new QLabel(u"Create Annotation"_s, m_panel4);
    m_annoIndicator->setObjectName(u"AnnoIndicator"_s);
    QPalette red = m_annoIndicator->palette();
    // Red is set for the active and inactive groups only. The disabled group keeps its usual muted
    // colour, so setEnabled() alone switches the label between muted and red.
    red.setColor(QPalette::Active, QPalette::WindowText, Qt::red);
    red.setColor(QPalette::Inactive, QPalette::WindowText, Qt::red);
    m_annoIndicator->setPalette(red);
    m_annoIndicator->setEnabled(false);
    // The window's eventFilter() sees the label's events before the label does.
    m_annoIndicator->installEventFilter(this);
    bar->addWidget(m_annoIndicator);
    // Takes up the free width, which keeps the indicator at the left edge and the message pane at
    // the right.
    bar->addStretch(1);
    m_messagePane = new QLabel(m_panel4);
    m_messagePane->setObjectName(u"MessagePane"_s);
    bar->addWidget(m_messagePane);
    column->addWidget(m_panel4);
}

// Makes the shortcut menu from actions that already exist, so it runs after buildWindow(). An item
// copies its command's enabled state once, here; later changes reach it only when code sets the
// item too, as handOver() does.
void TRouteForm::buildPopup()
{
    m_pop1 = new QMenu(this);
    m_pop1->setObjectName(u"Pop1"_s);
    // Items that run a command of the window, named after it; a row without
    // a text is a separator. Printer Setup is the print options' own.
    const struct
    {
        const char16_t* text;
        // The key of the action to run, and the stem of the item's object name.
        const char16_t* command;
    } items[] = {
        {u"Next Page", u"NextPageBtn"},
        {u"Previous Page", u"PrevPageBtn"},
        {},
        {u"Next Fax", u"NextFaxBtn"},
        {u"Previous Fax", u"PrevFaxBtn"},
        {},
        {u"Print Fax...", u"PrintBtn"},
        {u"Printer Setup...", u"PrinterSetup"},
        {u"Delete Fax...", u"DeleteBtn"},
        {u"Fax Information", u"InfoBtn"},
        {},
        {u"Dispatch Fax", u"RouteBtn"},
        {},
    };
    for (const auto& i : items) {
        if (!i.text) {
            m_pop1->addSeparator();
            continue;
        }
        const QString command = QString::fromUtf16(i.command);
        QAction* source = m_actions.value(command);
        QAction* a = m_pop1->addAction(QString::fromUtf16(i.text));
        // handOver() finds the item by this name: setDispatch() looks up "RouteBtn" for the tool
        // bar and "RouteBtnItem" for the menu, and enables or disables both together.
        a->setObjectName(command + u"Item"_s);
        // PrinterSetup is no command of the tool bars, so it has no source; it starts disabled and
        // gets its state and handler after the loop.
        a->setEnabled(source ? source->isEnabled() : false);
        // The item triggers the tool bar's action instead of calling the handler, so both ways run
        // the same slots, the clearing of m_fitPending included, and a disabled action does
        // nothing.
        if (source)
            connect(a, &QAction::triggered, source, &QAction::trigger);
    }
    // Used without a null test, so the table above has to keep its PrinterSetup row.
    QAction* setup = m_pop1->findChild<QAction*>(u"PrinterSetupItem"_s);
    setup->setEnabled(bool(m_printing.printerSetup));
    // Calling an empty std::function throws, so the item is connected only when there is something
    // to call.
    if (m_printing.printerSetup)
        connect(setup, &QAction::triggered, this, [this] { m_printing.printerSetup(); });
    // The two bars shown, each ticked while it is.
    for (const auto& [text, name, click] :
         {std::tuple{u"Viewer Toolbar", u"ViewerToolbarItem", &TRouteForm::ToolBtnClick},
          std::tuple{u"Status Line", u"StatusLineItem", &TRouteForm::StatusLineClick}}) {
        QAction* shown = m_pop1->addAction(QString::fromUtf16(text));
        // ToolBtnClick() and StatusLineClick() find their item by this name and set its tick to
        // match the bar. That way the tick is also right when the bar was toggled by the ToolBtn
        // button.
        shown->setObjectName(QString::fromUtf16(name));
        shown->setCheckable(true);
        // Neither bar has been hidden at this point, so both items start ticked.
        shown->setChecked(true);
        connect(shown, &QAction::triggered, this, click);
    }
    m_pop1->addSeparator();
    QAction* exit = m_pop1->addAction(u"Exit Viewer"_s);
    exit->setObjectName(u"ExitViewerItem"_s);
    connect(exit, &QAction::triggered, this, &TRouteForm::ExitBtnClick);

    // The page display, the page toolbar and the status line share it.
    connect(m_view, &TPMultiImage::viewerMenuRequested, this, [this](QPoint at) { m_pop1->popup(at); });
    // customContextMenuRequested gives a position within the widget, while popup() expects one on
    // the screen, hence mapToGlobal(). The view's signal is passed on unchanged, so its point has
    // to be a screen position already.
    for (QWidget* w : {static_cast<QWidget*>(m_pageBar), static_cast<QWidget*>(m_panel3)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& at) { m_pop1->popup(w->mapToGlobal(at)); });
    }
}
