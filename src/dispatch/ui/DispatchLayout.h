#pragma once

#include <QString>

#include <optional>

// The routing slip's size and splitter positions kept between runs in the
// layout file DORVEXD.INI, section "Dispatch". A key that is missing or not
// a number leaves the designed value.
struct DispatchLayout
{
    std::optional<int> height; // designed: 316, centred on the screen
    std::optional<int> width;  // designed: 592
    int pane1 = 291;           // width of the box "Fax Information:"
    int pane2 = 107;           // height of the box "Users:"

    static DispatchLayout read(const QString& path);
    // False when the file could not be written.
    bool write(const QString& path) const;
};
