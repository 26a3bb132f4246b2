#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// The single-byte code pages a dBASE or FoxPro table's texts may be written
// in, and the table header's language byte that names one. Decoding maps each
// byte to its Unicode character; every byte has one, so no text is refused or
// lost on the way in.
class CodePage
{
public:
    // The code pages known here, by their number (437, 850, 852, 865, 866,
    // 1250, 1251, 1252, and 10000 for the Macintosh's Roman).
    static std::optional<CodePage> byNumber(int number);
    // The code page a header's language byte names; nothing for 0 (no mark)
    // and for bytes that name a code page not known here (the multi-byte
    // Asian ones among them).
    static std::optional<CodePage> fromLanguageByte(quint8 mark);
    // The numbers byNumber() knows, for messages.
    static QString knownNumbers();

    int number() const { return m_number; }
    QString name() const; // "cp437", "cp1252", "mac-roman"
    QString decode(QByteArrayView bytes) const;
    QChar decodeByte(quint8 byte) const;

private:
    CodePage(int number, const char16_t* upper) : m_number(number), m_upper(upper) {}
    int m_number;
    const char16_t* m_upper; // the characters of bytes 0x80 to 0xFF
};
