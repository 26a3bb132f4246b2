#pragma once

#include <QString>

// A value on one line of a tab-separated listing, safe for a terminal: the
// backslash, tab, carriage return and line feed as \\, \t, \r and \n, every
// other control character (NUL, ESC, DEL, the C1 controls) as \xHH.
namespace ListingText {

QString escaped(const QString& value);

} // namespace ListingText
