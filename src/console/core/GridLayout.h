#pragma once

#include <QString>

#include <optional>

// The list window's layout kept between runs in the INI file DORVEXD.INI,
// section "FaxGrid". A key that is missing, or whose value is not a number,
// leaves the designed value (empty here) unless the key has a default.
struct GridLayout
{
    struct Column
    {
        std::optional<int> index;
        int width = 0; // in characters
    };

    std::optional<int> left;
    std::optional<int> top;
    int width = 555;
    std::optional<int> height;
    QString sortOrder = QStringLiteral("RTDISP");
    Column faxId{{}, 10};
    Column recDate{{}, 15};
    Column recTime{{}, 15};
    Column remoteId{{}, 35};
    Column pages{{}, 15};

    // The kept columns: the field, its keys in the file, its member.
    struct ColumnEntry
    {
        const char* field;
        const char* indexKey;
        const char* widthKey;
        Column GridLayout::*column;
    };
    static const QList<ColumnEntry>& columns();

    static QString fileName() { return QStringLiteral("DORVEXD.INI"); }
    // The user's configuration directory.
    static QString defaultPath();
    static GridLayout read(const QString& path);
    // False when the file could not be written.
    bool write(const QString& path) const;
};
