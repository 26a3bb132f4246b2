#pragma once

// The viewer's keyboard: Page Down and Page Up move by page, or by fax after
// Ctrl. The Ctrl latch is set by Ctrl going down and stays set when Ctrl is
// released; arrow keys and Enter leave it alone, any other key clears it.
// It is kept for the whole run, as the keyboard state is.
class ViewerKeys
{
public:
    enum class Action
    {
        None, // the key goes on to the control that has the focus
        NextPage,
        PreviousPage,
        NextFax,
        PreviousFax,
        DeleteFax,
        Swallowed, // a Delete with annotation changes pending: nothing at all
    };

    // key: a Qt::Key value. annotationsChanged: the annotation-changed flag.
    static Action press(int key, bool annotationsChanged);

    static bool latched() { return s_latch; }
    static void setLatched(bool on) { s_latch = on; }

private:
    static inline bool s_latch = false;
};
