#include "Settings.h"

#include "Table.h"

namespace {

constexpr ListColours::Sample kSamples[] = {ListColours::Sample::New, ListColours::Sample::Routed,
                                            ListColours::Sample::Deleted};
constexpr ListColours::Part kParts[] = {ListColours::Part::Background, ListColours::Part::Font};

} // namespace

qint64& ListColours::at(Sample sample, Part part)
{
    const bool back = part == Part::Background;
    switch (sample) {
    case Sample::New:
        return back ? newBack : newText;
    case Sample::Routed:
        return back ? dispatchedBack : dispatchedText;
    case Sample::Deleted:
        break;
    }
    return back ? deletedBack : deletedText;
}

QString ListColours::fieldName(Sample sample, Part part)
{
    static const char* const names[3][2] = {
        {"NFCOLOR", "NFFONT"}, {"RFCOLOR", "RFFONT"}, {"DFCOLOR", "DFFONT"}};
    return QString::fromLatin1(names[int(sample)][int(part)]);
}

ListColours ListColours::read(Table& record)
{
    ListColours colours;
    for (Sample sample : kSamples) {
        for (Part part : kParts)
            colours.at(sample, part) = record.field(fieldName(sample, part)).asInteger();
    }
    return colours;
}

void ListColours::write(Table& record) const
{
    for (Sample sample : kSamples) {
        for (Part part : kParts)
            record.field(fieldName(sample, part)).setInteger(at(sample, part));
    }
}
