#pragma once

#include <QColor>
#include <QString>

class Table;

// The six list colours: background and text for new, dispatched and deleted
// faxes, as stored colour numbers (red in the low byte, then green, blue).
// The configuration record and each personnel record hold them in the same
// six fields; this is the one place that names them and turns them into
// colours and back.
struct ListColours
{
    // The three samples of the colour dialogs, and a sample's two colours.
    enum class Sample
    {
        New,
        Routed,
        Deleted
    };
    enum class Part
    {
        Background,
        Font
    };

    qint64 newBack = 4259584;
    qint64 newText = 4194368;
    qint64 dispatchedBack = 65535;
    qint64 dispatchedText = 0;
    qint64 deletedBack = 255;
    qint64 deletedText = 16777215;

    static QColor toColor(qint64 number)
    {
        return QColor(int(number & 0xFF), int((number >> 8) & 0xFF), int((number >> 16) & 0xFF));
    }
    static qint64 fromColor(const QColor& colour)
    {
        return qint64(colour.red()) | qint64(colour.green()) << 8 | qint64(colour.blue()) << 16;
    }

    qint64& at(Sample sample, Part part);
    qint64 at(Sample sample, Part part) const { return const_cast<ListColours*>(this)->at(sample, part); }
    // The record's field of that colour: NFCOLOR, NFFONT, RFCOLOR, RFFONT,
    // DFCOLOR or DFFONT.
    static QString fieldName(Sample sample, Part part);

    // The six fields of the table's current record, and into them.
    static ListColours read(Table& record);
    void write(Table& record) const;

    bool operator==(const ListColours&) const = default;
};

// The configuration record's values held for the run.
struct SystemSettings
{
    QString faxPath; // with a trailing separator when not empty
    QString faxUnit;
    QString faxLogin;
    QString faxPass;
    QString masterPassword; // MPASS as stored (MasterPassword's form), at most 25 characters
    bool learn = false;
    bool firstPageOnly = false;
    bool dispatcherType = false;   // DCTYPE
    bool dispatcherClimat = false; // DCCLIMAT
    bool dispatcherSender = false; // DCSINFO
    ListColours colours;
    bool autoRoute = false;
    int refreshMs = 30000;
};

// The dispatcher's own options from his personnel record.
struct UserOptions
{
    bool useWav = false;
    QString wavFile;
    bool hasColours = false; // an NFCOLOR of 0 means none of his own
    ListColours colours;
};
