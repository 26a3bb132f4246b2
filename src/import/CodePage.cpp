/*
 * Decodes single-byte text by table lookup. A code page number, or a header's language byte first
 * turned into such a number, picks a row holding the page's upper-half characters; the CodePage
 * built from it keeps just a pointer to them, so copies are cheap and decoding needs no further
 * search.
 */
#include "CodePage.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

#include "CodePageTables.inc"

struct Known
{
    int number;
    const char16_t* upper;
};

constexpr Known kKnown[] = {{437, kCp437},   {850, kCp850},   {852, kCp852},   {865, kCp865},     {866, kCp866},
                            {1250, kCp1250}, {1251, kCp1251}, {1252, kCp1252}, {10000, kCp10000}};

// The language bytes of dBASE and FoxPro headers, by the code page each
// names; the bytes for the same code page differ only in the language whose
// sort order the index files use, which matters nothing here.
struct Mark
{
    quint8 mark;
    int number;
};

// Several bytes may share a number, but each number here needs a row in kKnown; without one,
// fromLanguageByte() would answer nothing for that byte.
constexpr Mark kMarks[] = {
    {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x04, 10000}, {0x08, 865},  {0x09, 437},  {0x0A, 850},
    {0x0B, 437},  {0x0D, 437},  {0x0E, 850},  {0x0F, 437},   {0x10, 850},  {0x11, 437},  {0x12, 850},
    {0x14, 850},  {0x15, 437},  {0x16, 850},  {0x17, 865},   {0x18, 437},  {0x19, 437},  {0x1A, 850},
    {0x1B, 437},  {0x1D, 850},  {0x1F, 852},  {0x22, 852},   {0x23, 852},  {0x25, 850},  {0x26, 866},
    {0x37, 850},  {0x40, 852},  {0x57, 1252}, {0x58, 1252},  {0x59, 1252}, {0x64, 852},  {0x65, 866},
    {0x66, 865},  {0xC8, 1250}, {0xC9, 1251},
};

} // namespace

std::optional<CodePage> CodePage::byNumber(int number)
{
    for (const Known& k : kKnown) {
        if (k.number == number)
            return CodePage(k.number, k.upper);
    }
    return std::nullopt;
}

std::optional<CodePage> CodePage::fromLanguageByte(quint8 mark)
{
    for (const Mark& m : kMarks) {
        if (m.mark == mark)
            return byNumber(m.number);
    }
    return std::nullopt;
}

QString CodePage::knownNumbers()
{
    QStringList numbers;
    for (const Known& k : kKnown)
        numbers << QString::number(k.number);
    return numbers.join(u", "_s);
}

QString CodePage::name() const
{
    return m_number == 10000 ? u"mac-roman"_s : u"cp%1"_s.arg(m_number);
}

QChar CodePage::decodeByte(quint8 byte) const
{
    // Bytes below 0x80 stand for themselves; the table starts at 0x80, so byte 0x85 reads
    // m_upper[5].
    return byte < 0x80 ? QChar(char16_t(byte)) : QChar(m_upper[byte - 0x80]);
}

QString CodePage::decode(QByteArrayView bytes) const
{
    // One byte gives one UTF-16 unit, so the length is known beforehand; the loop must fill every
    // place, as the string starts uninitialized.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char b : bytes)
        *out++ = decodeByte(quint8(b));
    return text;
}
