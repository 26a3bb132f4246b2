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

using namespace Qt::StringLiterals;

namespace {

constexpr int kStatusLineHeight = 20;
// The tool bar pictures, beside their texts.
constexpr int kIconSize = 18;

} // namespace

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

void TRouteForm::setCommandIcons()
{
    // The desktop theme's picture where the freedesktop naming has one for
    // the command, else our drawing; the buttons keep their texts.
    const struct
    {
        const char16_t* command;
        const char16_t* themeName; // empty: a command of ours without a name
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
        if (!a)
            continue;
        const QString drawing = QString::fromUtf16(i.drawing);
        const QString themeName = QString::fromUtf16(i.themeName);
        a->setIcon(themeName.isEmpty() ? ConsoleIcons::drawing(drawing)
                                       : ConsoleIcons::themed(themeName, drawing));
    }
}

void TRouteForm::buildWindow()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_panel2 = new QToolBar(this);
    m_panel2->setObjectName(u"Panel2"_s);
    m_panel2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_panel2->setIconSize(QSize(kIconSize, kIconSize));
    // Fax information, dispatch and deletion are the list window's; until it
    // hands them over their commands are in place and disabled.
    const bool canPrint = bool(m_printing.print);
    QAction* print =
        command(u"PrintBtn"_s, u"Print"_s,
                canPrint ? u"Print Fax"_s : u"Print Fax (not available in this version)"_s, canPrint);
    connect(print, &QAction::triggered, this, &TRouteForm::PrintBtnClick);
    m_panel2->addAction(print);
    QAction* info = command(u"InfoBtn"_s, u"Info"_s, u"Fax Information"_s, false);
    connect(info, &QAction::triggered, this, &TRouteForm::InfoBtnClick);
    m_panel2->addAction(info);
    QAction* route = command(u"RouteBtn"_s, u"Dispatch"_s, u"Dispatch Fax"_s, false);
    connect(route, &QAction::triggered, this, &TRouteForm::RouteBtnClick);
    m_panel2->addAction(route);
    m_panel2->addSeparator();
    QAction* prevFax = command(u"PrevFaxBtn"_s, u"<< Fax"_s, u"Previous Fax"_s, true);
    connect(prevFax, &QAction::triggered, this, &TRouteForm::PrevFaxBtnClick);
    m_panel2->addAction(prevFax);
    QAction* prevPage = command(u"PrevPageBtn"_s, u"< Page"_s, u"Previous Page"_s, true);
    connect(prevPage, &QAction::triggered, this, &TRouteForm::PrevPageBtnClick);
    m_panel2->addAction(prevPage);
    QAction* nextPage = command(u"NextPageBtn"_s, u"Page >"_s, u"Next Page"_s, true);
    connect(nextPage, &QAction::triggered, this, &TRouteForm::NextPageBtnClick);
    m_panel2->addAction(nextPage);
    QAction* nextFax = command(u"NextFaxBtn"_s, u"Fax >>"_s, u"Next Fax"_s, true);
    connect(nextFax, &QAction::triggered, this, &TRouteForm::NextFaxBtnClick);
    m_panel2->addAction(nextFax);
    m_panel2->addSeparator();
    QAction* note = command(u"NoteBtn"_s, u"Annotate"_s, u"Create Annotation"_s, true);
    note->setCheckable(true);
    connect(note, &QAction::triggered, this, &TRouteForm::NoteBtnClick);
    m_panel2->addAction(note);
    QAction* show = command(u"ShowAnnot"_s, u"Show Notes"_s, u"Show Annotations"_s, true);
    show->setCheckable(true);
    connect(show, &QAction::triggered, this, &TRouteForm::ShowAnnotClick);
    m_panel2->addAction(show);
    m_panel2->addSeparator();
    QAction* size = command(u"SizeBtn"_s, u"Size"_s, u"Fax Dimensions"_s, true);
    connect(size, &QAction::triggered, this, &TRouteForm::SizeBtnClick);
    m_panel2->addAction(size);
    m_panel2->addSeparator();
    QAction* del = command(u"DeleteBtn"_s, u"Delete"_s, u"Delete Fax"_s, false);
    connect(del, &QAction::triggered, this, &TRouteForm::DeleteBtnClick);
    m_panel2->addAction(del);
    m_panel2->addSeparator();
    QAction* tool = command(u"ToolBtn"_s, u"Toolbar"_s, u"Toggle Viewer Toolbar"_s, true);
    connect(tool, &QAction::triggered, this, &TRouteForm::ToolBtnClick);
    m_panel2->addAction(tool);
    m_panel2->addSeparator();
    QAction* exit = command(u"ExitBtn"_s, u"Exit"_s, u"Exit Fax Viewer"_s, true);
    connect(exit, &QAction::triggered, this, &TRouteForm::ExitBtnClick);
    m_panel2->addAction(exit);
    column->addWidget(m_panel2);

    m_panel3 = new QLabel(this);
    m_panel3->setObjectName(u"Panel3"_s);
    m_panel3->setFixedHeight(kStatusLineHeight);
    m_panel3->setAutoFillBackground(true);
    QFont bold = m_panel3->font();
    bold.setBold(true);
    m_panel3->setFont(bold);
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
    m_pageBar = new QToolBar(m_panel1);
    m_pageBar->setObjectName(u"RzToolbar1"_s);
    m_pageBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pageBar->setIconSize(QSize(kIconSize, kIconSize));
    const struct
    {
        const char16_t* name;
        const char16_t* text;
        const char16_t* hint;
        void (TRouteForm::*slot)();
    } pageCommands[] = {
        {u"Rotate90", u"90\u00b0", u"Rotate 90 Degrees", &TRouteForm::Rotate90Click},
        {u"Rotate180", u"180\u00b0", u"Rotate 180 Degrees", &TRouteForm::Rotate180Click},
        {u"SpeedButton4", u"Zoom +", u"Zoom In", &TRouteForm::ZoomInClick},
        {u"SpeedButton5", u"Zoom -", u"Zoom Out", &TRouteForm::ZoomOutClick},
        {u"FitReleaseBtn", u"1:1", u"Normal View", &TRouteForm::FitReleaseBtnClick},
        {u"ImageOpBtn", u"Quality", u"Adjust Image Quality", &TRouteForm::ImageOpBtnClick},
        {u"SaveBtn", u"Save", u"Save Image Locally", &TRouteForm::SaveBtnClick},
    };
    for (const auto& c : pageCommands) {
        // Saving needs the file dialogs the list window lends.
        const bool enabled = c.slot != nullptr && (c.slot != &TRouteForm::SaveBtnClick || m_session.canSaveImage());
        QAction* a = command(QString::fromUtf16(c.name), QString::fromUtf16(c.text),
                             QString::fromUtf16(c.hint), enabled);
        if (c.slot)
            connect(a, &QAction::triggered, this, c.slot);
        m_pageBar->addAction(a);
    }
    area->addWidget(m_pageBar);
    setCommandIcons();
    m_pageStack = new QStackedWidget(m_panel1);
    m_caption = new QLabel(m_session.pageCaption(), m_pageStack);
    m_caption->setObjectName(u"Panel1Caption"_s);
    m_caption->setAlignment(Qt::AlignCenter);
    m_view = new TPMultiImage(m_session.display(), m_session.annotations(), m_pageStack);
    m_pageStack->addWidget(m_caption);
    m_pageStack->addWidget(m_view);
    m_pageStack->setCurrentWidget(m_view);
    area->addWidget(m_pageStack, 1);
    column->addWidget(m_panel1, 1);

    m_panel4 = new QWidget(this);
    m_panel4->setObjectName(u"Panel4"_s);
    auto* bar = new QHBoxLayout(m_panel4);
    bar->setContentsMargins(4, 2, 4, 2);
    m_annoIndicator = new QLabel(u"Create Annotation"_s, m_panel4);
    m_annoIndicator->setObjectName(u"AnnoIndicator"_s);
    QPalette red = m_annoIndicator->palette();
    red.setColor(QPalette::Active, QPalette::WindowText, Qt::red);
    red.setColor(QPalette::Inactive, QPalette::WindowText, Qt::red);
    m_annoIndicator->setPalette(red);
    m_annoIndicator->setEnabled(false);
    m_annoIndicator->installEventFilter(this);
    bar->addWidget(m_annoIndicator);
    bar->addStretch(1);
    m_messagePane = new QLabel(m_panel4);
    m_messagePane->setObjectName(u"MessagePane"_s);
    bar->addWidget(m_messagePane);
    column->addWidget(m_panel4);
}

void TRouteForm::buildPopup()
{
    m_pop1 = new QMenu(this);
    m_pop1->setObjectName(u"Pop1"_s);
    auto item = [this](const QString& text, const QString& action) {
        QAction* source = m_actions.value(action);
        QAction* a = m_pop1->addAction(text);
        a->setObjectName(action + u"Item"_s);
        a->setEnabled(source ? source->isEnabled() : false);
        if (source)
            connect(a, &QAction::triggered, source, &QAction::trigger);
        return a;
    };
    item(u"Next Page"_s, u"NextPageBtn"_s);
    item(u"Previous Page"_s, u"PrevPageBtn"_s);
    m_pop1->addSeparator();
    item(u"Next Fax"_s, u"NextFaxBtn"_s);
    item(u"Previous Fax"_s, u"PrevFaxBtn"_s);
    m_pop1->addSeparator();
    item(u"Print Fax..."_s, u"PrintBtn"_s);
    QAction* setup = item(u"Printer Setup..."_s, u"PrinterSetup"_s);
    setup->setEnabled(bool(m_printing.printerSetup));
    if (m_printing.printerSetup)
        connect(setup, &QAction::triggered, this, [this] { m_printing.printerSetup(); });
    item(u"Delete Fax..."_s, u"DeleteBtn"_s);
    item(u"Fax Information"_s, u"InfoBtn"_s);
    m_pop1->addSeparator();
    item(u"Dispatch Fax"_s, u"RouteBtn"_s);
    m_pop1->addSeparator();
    QAction* toolbar = m_pop1->addAction(u"Viewer Toolbar"_s);
    toolbar->setObjectName(u"ViewerToolbarItem"_s);
    toolbar->setCheckable(true);
    toolbar->setChecked(true);
    connect(toolbar, &QAction::triggered, this, &TRouteForm::ToolBtnClick);
    QAction* statusLine = m_pop1->addAction(u"Status Line"_s);
    statusLine->setObjectName(u"StatusLineItem"_s);
    statusLine->setCheckable(true);
    statusLine->setChecked(true);
    connect(statusLine, &QAction::triggered, this, &TRouteForm::StatusLineClick);
    m_pop1->addSeparator();
    QAction* exit = m_pop1->addAction(u"Exit Viewer"_s);
    exit->setObjectName(u"ExitViewerItem"_s);
    connect(exit, &QAction::triggered, this, &TRouteForm::ExitBtnClick);

    // The page display, the page toolbar and the status line share it.
    connect(m_view, &TPMultiImage::viewerMenuRequested, this, [this](QPoint at) { m_pop1->popup(at); });
    for (QWidget* w : {static_cast<QWidget*>(m_pageBar), static_cast<QWidget*>(m_panel3)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& at) { m_pop1->popup(w->mapToGlobal(at)); });
    }
}
