/*
 * Builds the frame and the text buttons of a record dialog. buildRecordFrame comes first, since
 * the other functions add to the bar it returns. The object name given to each action is how a
 * dialog finds it again to enable or disable it.
 */
#include "RecordToolBar.h"

#include "VerticalLabel.h"

#include <QAction>
#include <QToolBar>

using namespace Qt::StringLiterals;

QToolBar* buildRecordFrame(QWidget* dialog, int width, int height, int edgeWidth, int toolBarHeight)
{
    // Edge and bar are placed by hand, with no layout to move them, so the size is fixed: 622 wide
    // with an edge of 24 leaves a bar 598 wide.
    dialog->setFixedSize(width, height);
    auto* edge = new VerticalLabel(u"Dorvex"_s, VerticalLabel::Look::RecordEdge, dialog);
    edge->setObjectName(u"DorvexLabel"_s);
    edge->setGeometry(0, 0, edgeWidth, height);

    auto* bar = new QToolBar(dialog);
    bar->setObjectName(u"ToolBar"_s);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->setGeometry(edgeWidth, 0, width - edgeWidth, toolBarHeight);
    return bar;
}

QAction* addRecordTool(QToolBar* bar, const QString& name, const QString& text, const QString& hint)
{
    QAction* a = bar->addAction(text);
    a->setObjectName(name);
    a->setToolTip(hint);
    return a;
}

void addRecordMoves(QToolBar* bar, const std::function<void(NavigatorMove)>& moved)
{
    const struct
    {
        const char16_t* name;
        const char16_t* text;
        const char16_t* hint;
        NavigatorMove move;
    } moves[] = {{u"FirstBtn", u"|<", u"First record", NavigatorMove::First},
                 {u"PriorBtn", u"<", u"Prior record", NavigatorMove::Prior},
                 {u"NextBtn", u">", u"Next record", NavigatorMove::Next},
                 {u"LastBtn", u">|", u"Last record", NavigatorMove::Last}};
    for (const auto& m : moves) {
        QAction* a = addRecordTool(bar, QString::fromUtf16(m.name), QString::fromUtf16(m.text),
                                   QString::fromUtf16(m.hint));
        // The callback and the move are captured by value, because the table and the caller's
        // argument may be gone when the button is pressed.
        QObject::connect(a, &QAction::triggered, a, [moved, move = m.move] { moved(move); });
    }
}
