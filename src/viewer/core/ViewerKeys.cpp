/*
 * Maps key presses to viewer actions, with a latch that lets Ctrl be pressed and released before
 * Page Down or Page Up. Each press sees the latch left by earlier ones, so the order of calls
 * matters.
 */
#include "ViewerKeys.h"

#include <Qt>

ViewerKeys::Action ViewerKeys::press(int key, bool annotationsChanged)
{
    switch (key) {
    case Qt::Key_Control:
        s_latch = true;
        return Action::None;
    case Qt::Key_PageDown: {
        // Read before it is cleared: one Ctrl serves one paging key, and the next Page Down moves
        // by page again.
        const bool fax = s_latch;
        s_latch = false;
        return fax ? Action::NextFax : Action::NextPage;
    }
    case Qt::Key_PageUp: {
        const bool fax = s_latch;
        s_latch = false;
        return fax ? Action::PreviousFax : Action::PreviousPage;
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Action::None;
    case Qt::Key_Delete:
        s_latch = false;
        return annotationsChanged ? Action::Swallowed : Action::DeleteFax;
    default:
        s_latch = false;
        return Action::None;
    }
}
