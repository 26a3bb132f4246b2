#pragma once

#include "Table.h"

// The four buttons of a record navigator over a table object.
enum class NavigatorMove
{
    First,
    Prior,
    Next,
    Last
};

// Moves the table object as a record navigator does: Next on the last
// record stays there (the table object itself steps past it, onto no
// record). A move that posts a changed record first may be declined by the
// table's before-write step, or fail on the lock (DbError); either leaves
// the record where it was.
inline void navigate(Table& table, NavigatorMove move)
{
    switch (move) {
    case NavigatorMove::First:
        table.first();
        return;
    case NavigatorMove::Prior:
        table.prior();
        return;
    case NavigatorMove::Last:
        table.last();
        return;
    case NavigatorMove::Next:
        // False on the record: declined; false off every record: past the end.
        if (!table.next() && !table.hasRecord())
            table.last();
        return;
    }
}
