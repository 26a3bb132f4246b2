/*
 * Builds the modal fax information dialog and keeps it in step with a FaxInformation object, which
 * holds the data and does the moving between faxes. The constructor makes the widgets and fills
 * the fields; the status colours, the legend and the grid's capacity wait until the window is
 * shown. The grid displays a window of rows from the copies model, and the side bar, the wheel and
 * some cursor keys ask that model to move the window. When the model resets, the notes, the bar
 * and the column widths are worked out again. A navigation button moves the FaxInformation first
 * and then rereads the fields and the status.
 */
#include "TInfoForm.h"

#include "FaxInformation.h"
#include "Table.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QLabel* valueLabel(QWidget* parent, const QString& name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFrameShape(QFrame::StyledPanel);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QPlainTextEdit* notesBox(QWidget* parent, const QString& name)
{
    auto* e = new QPlainTextEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return e;
}

// An invalid back colour means no colour at all: the label stops filling its background and looks
// like its parent. Starting from the parent's palette on each call drops the colours of the call
// before, so a plain status after a coloured one keeps nothing of it.
void paint(QLabel* label, const QColor& back, const QColor& fore)
{
    QPalette p = label->parentWidget() ? label->parentWidget()->palette() : label->palette();
    if (back.isValid()) {
        p.setColor(QPalette::Window, back);
        p.setColor(QPalette::WindowText, fore);
    }
    label->setAutoFillBackground(back.isValid());
    label->setPalette(p);
}

} // namespace

TInfoForm::TInfoForm(FaxInformation& info, QWidget* parent) : QDialog(parent), m_info(info)
{
    setObjectName(u"InfoForm"_s);
    setWindowTitle(u"Dorvex - Fax Information"_s);
    auto* column = new QVBoxLayout(this);

    auto* detailsBox = new QGroupBox(u"Fax Details:"_s, this);
    detailsBox->setObjectName(u"DetailsBox"_s);
    auto* details = new QGridLayout(detailsBox);
    // Each logical column takes two grid columns, caption then value: col 1 puts its caption in
    // grid column 2 and its value in 3. The received box therefore starts at column 4.
    const auto addField = [&](int row, int col, const QString& caption, QLabel* value) {
        auto* l = new QLabel(caption, detailsBox);
        l->setBuddy(value);
        details->addWidget(l, row, col * 2);
        details->addWidget(value, row, col * 2 + 1);
    };
    m_faxId = valueLabel(detailsBox, u"FaxIdLabel"_s);
    m_pages = valueLabel(detailsBox, u"PagesLabel"_s);
    m_status = valueLabel(detailsBox, u"StatusLabel"_s);
    m_status->setAlignment(Qt::AlignCenter);
    m_type = valueLabel(detailsBox, u"TypeLabel"_s);
    m_clientMatter = valueLabel(detailsBox, u"CliMatLabel"_s);
    m_sender = valueLabel(detailsBox, u"SenderLabel"_s);
    addField(0, 0, u"FaxID:"_s, m_faxId);
    addField(1, 0, u"Pages:"_s, m_pages);
    addField(2, 0, u"Status:"_s, m_status);
    addField(0, 1, u"Type:"_s, m_type);
    addField(1, 1, u"Client/Matter:"_s, m_clientMatter);
    addField(2, 1, u"Sender Info:"_s, m_sender);
    auto* received = new QGroupBox(u"Date/Time Received"_s, detailsBox);
    received->setObjectName(u"ReceivedBox"_s);
    auto* receivedColumn = new QVBoxLayout(received);
    m_recDate = valueLabel(received, u"RecDateLabel"_s);
    m_recTime = valueLabel(received, u"RecTimeLabel"_s);
    receivedColumn->addWidget(m_recDate);
    receivedColumn->addWidget(m_recTime);
    details->addWidget(received, 0, 4, 3, 1);
    // Column 3 holds the type, client/matter and sender values, and takes the width left over.
    details->setColumnStretch(3, 1);
    column->addWidget(detailsBox);

    column->addWidget(new QLabel(u"Original Dispatcher Notes/Re-Dispatch Notes:"_s, this));
    m_faxNotes = notesBox(this, u"FaxNotes"_s);
    m_faxNotes->setFixedHeight(fontMetrics().lineSpacing() * 3 + 12);
    column->addWidget(m_faxNotes);
    m_copyNotes = notesBox(this, u"CopyNotes"_s);
    m_copyNotes->setFixedHeight(fontMetrics().lineSpacing() * 3 + 12);
    column->addWidget(m_copyNotes);

    column->addWidget(new QLabel(u"Fax was Dispatched to the following Users:"_s, this));
    auto* gridRow = new QHBoxLayout;
    m_grid = new QTableView(this);
    m_grid->setObjectName(u"RouteGrid"_s);
    // The view does not own the model, which lives in m_info, so m_info must outlive this dialog.
    // The call also creates the selection model that the currentRowChanged connection below needs.
    m_grid->setModel(&m_info.copies());
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setStyleSheet(
        u"QTableView#RouteGrid { background-color: silver; }"
        u"QTableView#RouteGrid QHeaderView::section:vertical { background-color: yellow; }"_s);
    m_grid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_grid->verticalHeader()->setFixedWidth(12);
    // Two text lines, because a column title may contain a line break; fitColumns measures such a
    // title line by line.
    m_grid->horizontalHeader()->setFixedHeight(fontMetrics().lineSpacing() * 2 + 8);
    const int charWidth = fontMetrics().averageCharWidth();
    const QList<FaxRouteModel::Column>& cols = FaxRouteModel::columns();
    for (int c = 0; c < cols.size(); ++c)
        m_grid->setColumnWidth(c, cols[c].width * charWidth + 8);
    // Wheel events arrive at the viewport and key presses at the view itself, so both are watched
    // and eventFilter tells them apart.
    m_grid->viewport()->installEventFilter(this);
    m_grid->installEventFilter(this);
    gridRow->setSpacing(0);
    gridRow->addWidget(m_grid, 1);
    // The grid holds only the rows that fit: its own scroll bar would know
    // nothing of the rest. This one says whether there is more, and moves.
    m_bar = new QScrollBar(Qt::Vertical, this);
    m_bar->setObjectName(u"RouteBar"_s);
    // Three positions and no row numbers: 0 is the top, 1 somewhere between, 2 the end.
    m_bar->setRange(0, 2);
    m_bar->setPageStep(1);
    // This signal names the user's action (step, page, drag), which barAction needs because the
    // value itself carries no row. Setting the value from updateBar does not raise it.
    connect(m_bar, &QScrollBar::actionTriggered, this, &TInfoForm::barAction);
    gridRow->addWidget(m_bar);
    gridRow->addSpacing(6);

    auto* legendBox = new QWidget(this);
    legendBox->setObjectName(u"Legend"_s);
    auto* legend = new QGridLayout(legendBox);
    const QStringList legendTexts{u"= Unread"_s, u"= Viewed"_s, u"= Deleted"_s};
    for (int i = 0; i < 3; ++i) {
        m_legend[i] = new QLabel(legendBox);
        m_legend[i]->setObjectName(u"LegendSquare%1"_s.arg(i + 1));
        m_legend[i]->setFixedSize(13, 13);
        m_legend[i]->setFrameShape(QFrame::Box);
        legend->addWidget(m_legend[i], i, 0);
        legend->addWidget(new QLabel(legendTexts[i], legendBox), i, 1);
    }
    legend->setRowStretch(3, 1);
    gridRow->addWidget(legendBox);
    column->addLayout(gridRow, 1);

    auto* buttons = new QHBoxLayout;
    const QStringList navTexts{u"First Fax"_s, u"Prior Fax"_s, u"Next Fax"_s, u"Last Fax"_s};
    const QStringList navNames{u"FirstBtn"_s, u"PriorBtn"_s, u"NextBtn"_s, u"LastBtn"_s};
    for (int i = 0; i < 4; ++i) {
        m_nav[i] = new QPushButton(navTexts[i], this);
        m_nav[i]->setObjectName(navNames[i]);
        // A focused auto-default button would take the Enter key; without that, Enter stays with
        // Exit.
        m_nav[i]->setAutoDefault(false);
        m_nav[i]->setVisible(!m_info.fromViewer());
        // The handler counts from 1 while the array counts from 0: "First Fax" is m_nav[0] and
        // sends 1.
        connect(m_nav[i], &QPushButton::clicked, this, [this, i] { NavBtnClick(i + 1); });
        buttons->addWidget(m_nav[i]);
    }
    buttons->addStretch(1);
    auto* exit = new QPushButton(u"E&xit"_s, this);
    exit->setObjectName(u"ExitBtn"_s);
    exit->setToolTip(u"Exit Dorvex Information"_s);
    exit->setDefault(true);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(exit);
    column->addLayout(buttons);

    // A reset clears the grid's current row without emitting currentRowChanged, so the notes need
    // this connection as well as the one below.
    connect(&m_info.copies(), &QAbstractItemModel::modelReset, this, &TInfoForm::showCopyNotes);
    connect(&m_info.copies(), &QAbstractItemModel::modelReset, this, &TInfoForm::updateBar);
    connect(&m_info.copies(), &QAbstractItemModel::modelReset, this, &TInfoForm::fitColumns);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TInfoForm::showCopyNotes);
    resize(760, 480); // every column in view
    showFax();
}

TInfoForm::~TInfoForm() = default;

// The first function given to runFaxInformation makes the objects and the second runs the modal
// loop. The pointers are declared outside both so that the objects last from one to the other. The
// form is declared after the info and is thus destroyed before it, while its reference is still
// valid.
void TInfoForm::execFor(Table& list, const ListColours& colours, bool fromViewer, ListRefresh& flags,
                        WorkUi& ui, QWidget* parent, const std::function<void()>& listMoved)
{
    std::unique_ptr<FaxInformation> info;
    std::unique_ptr<TInfoForm> form;
    runFaxInformation(
        flags, ui,
        [&] {
            info = std::make_unique<FaxInformation>(list, colours, fromViewer);
            // An empty std::function throws when called, so it is connected only when there is
            // one. With the info as context, the connection ends together with it.
            if (listMoved)
                connect(info.get(), &FaxInformation::faxChanged, info.get(), listMoved);
            form = std::make_unique<TInfoForm>(*info, parent);
        },
        [&] { form->exec(); });
}

// Leaves out the status, so a caller that changes the fax must call showStatus too. The copy notes
// are not set here either, since they follow the grid's current row and not the fax.
void TInfoForm::showFax()
{
    const FaxInformation::Details d = m_info.details();
    m_faxId->setText(d.faxId);
    m_pages->setText(d.pages);
    m_type->setText(d.type);
    m_clientMatter->setText(d.clientMatter);
    m_sender->setText(d.sender);
    m_recDate->setText(d.receivedDate);
    m_recTime->setText(d.receivedTime);
    m_faxNotes->setPlainText(d.notes);
    for (int i = 0; i < 4; ++i)
        m_nav[i]->setEnabled(m_info.isEnabled(FaxInformation::Button(i + 1)));
}

void TInfoForm::showStatus()
{
    const FaxInformation::StatusLook look = m_info.status();
    m_status->setText(look.text);
    paint(m_status, look.back, look.fore);
}

// Without a current row, as after a model reset, the box is emptied. The row counts within the
// rows the model holds now, not among all the fax's copies.
void TInfoForm::showCopyNotes()
{
    const QModelIndex current = m_grid->currentIndex();
    m_copyNotes->setPlainText(current.isValid() ? m_info.copies().notesAt(current.row()) : QString());
}

// The grid's capacity is set first, now that the viewport has its real height. Without a fax the
// legend squares and the status keep their plain look.
void TInfoForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    fitGrid();
    if (!m_info.hasFax())
        return;
    const ListColours& c = m_info.colours();
    // The squares carry no text, so their text colour is left invalid.
    paint(m_legend[0], ListColours::toColor(c.newBack), {});
    paint(m_legend[1], ListColours::toColor(c.dispatchedBack), {});
    paint(m_legend[2], ListColours::toColor(c.deletedBack), {});
    showStatus();
}

void TInfoForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    fitGrid();
}

// At the top and at the end at once means that every copy fits, so the bar is disabled. Otherwise
// the value is 0 at the top, 2 at the end and 1 between: with 30 copies and rows 5 to 14 in view,
// it is 1.
void TInfoForm::updateBar()
{
    const FaxRouteModel& copies = m_info.copies();
    const QSignalBlocker block(m_bar);
    m_bar->setEnabled(!(copies.atTop() && copies.atEnd()));
    m_bar->setValue(copies.atTop() ? 0 : copies.atEnd() ? 2 : 1);
}

// Turns the bar's actions into moves of the model's rows. The bar is put right from a zero timer,
// once control is back in the event loop and the bar is done with the current event.
void TInfoForm::barAction(int action)
{
    FaxRouteModel& copies = m_info.copies();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        copies.scrollBy(1);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        copies.scrollBy(-1);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        // A page is one full window of rows.
        copies.scrollBy(copies.capacity());
        break;
    case QAbstractSlider::SliderPageStepSub:
        copies.scrollBy(-copies.capacity());
        break;
    case QAbstractSlider::SliderToMinimum:
        copies.scrollToTop();
        break;
    case QAbstractSlider::SliderToMaximum:
        copies.scrollToEnd();
        break;
    case QAbstractSlider::SliderMove:
        // A drag counts only at the two ends. Position 1 does not say which rows are meant, so
        // they stay where they are.
        if (m_bar->sliderPosition() == 0)
            copies.scrollToTop();
        else if (m_bar->sliderPosition() == 2)
            copies.scrollToEnd();
        break;
    default:
        break;
    }
    // The bar shows where the rows stand, not where it was dragged.
    QTimer::singleShot(0, this, &TInfoForm::updateBar);
}

// Takes the largest of three widths: the designed one in characters, the widest title line, and
// the widest text in the rows the model holds. With 7 pixels a character, a column designed for 10
// starts at 78; a title line of 90 with a margin of 14 makes it 104.
void TInfoForm::fitColumns()
{
    const QFontMetrics fm = m_grid->fontMetrics();
    // Titles are measured in the header's own font, which can be wider than that of the cells.
    const QFontMetrics bold = m_grid->horizontalHeader()->fontMetrics();
    const int charWidth = fm.averageCharWidth();
    const QList<FaxRouteModel::Column>& cols = FaxRouteModel::columns();
    const FaxRouteModel& copies = m_info.copies();
    // The cell's margins and its grid line, the header's sort of padding.
    const int margin = 2 * m_grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_grid) + 8;
    for (int c = 0; c < cols.size(); ++c) {
        int width = cols[c].width * charWidth + 8;
        for (const QString& line : cols[c].title.split(u'\n'))
            width = std::max(width, bold.horizontalAdvance(line) + margin);
        for (int r = 0; r < copies.rowCount(); ++r)
            width = std::max(width, fm.horizontalAdvance(copies.index(r, c).data().toString()) + margin);
        m_grid->setColumnWidth(c, width);
    }
}

void TInfoForm::fitGrid()
{
    const int rowHeight = m_grid->verticalHeader()->defaultSectionSize();
    // Only whole rows count: a viewport of 205 pixels with rows of 20 gives 10. The inner minimum
    // prevents a division by zero, the outer one keeps at least one row in a very low window.
    m_info.copies().setCapacity(std::max(1, m_grid->viewport()->height() / std::max(1, rowHeight)));
}

bool TInfoForm::eventFilter(QObject* watched, QEvent* event)
{
    // The grid holds only the rows that fit; the wheel moves that window.
    if (watched == m_grid->viewport() && event->type() == QEvent::Wheel) {
        // One wheel notch is 120. A notch towards the user gives -120, so steps is -1 and the rows
        // move 3 forward.
        const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
        if (steps != 0)
            m_info.copies().scrollBy(-steps * 3);
        // Handled here, so the view does not scroll by itself as well.
        return true;
    }
    // Keys that leave the rows read move the window instead, keeping the
    // cursor on the first or last row.
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        FaxRouteModel& copies = m_info.copies();
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Without a current row this is -1, so in a grid with rows neither arrow test below
        // matches and the key goes on to the view.
        const int row = m_grid->currentIndex().row();
        const int last = copies.rowCount() - 1;
        int move = 0;
        if (key == Qt::Key_Down && row == last)
            move = 1;
        else if (key == Qt::Key_Up && row == 0)
            move = -1;
        else if (key == Qt::Key_PageDown)
            move = copies.capacity();
        else if (key == Qt::Key_PageUp)
            move = -copies.capacity();
        if (move != 0) {
            const bool moved = copies.scrollBy(move);
            // The cursor lands on the last row after a move down and on the first after a move up.
            // An arrow key that could move nothing leaves it alone, but the page keys still take
            // it to that row. The column falls back to 0 because the move may have cleared the
            // current index.
            const int at = move > 0 ? copies.rowCount() - 1 : 0;
            if (moved || key == Qt::Key_PageDown || key == Qt::Key_PageUp)
                m_grid->setCurrentIndex(copies.index(at, std::max(0, m_grid->currentIndex().column())));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The fax must change before the fields and the status are read again. The copy notes, the bar and
// the column widths are left to the connections on the model's reset.
void TInfoForm::NavBtnClick(int button)
{
    m_info.navigate(button);
    showFax();
    showStatus();
}
