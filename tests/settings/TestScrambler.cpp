#include "DbError.h"
#include "Scrambler.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The master password's scrambling: the exact bytes the other components of
// the fax system read, the round trip, and the key setting.
class TestScrambler : public QObject
{
    Q_OBJECT

private:
    static QByteArray allBytes(int from, int to)
    {
        QByteArray bytes;
        for (int b = from; from <= to ? b <= to : b >= to; b += from <= to ? 1 : -1)
            bytes.append(char(b));
        return bytes;
    }

private Q_SLOTS:
    void cleanup() { qunsetenv(ScrambleKey::SettingName); }

    // Worked out by hand from the rule, so that a key advanced with the
    // plain byte, masked with its low byte, or multiplied before the add
    // fails here even though it would still round-trip.
    void knownAnswers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<uint>("start");
        QTest::addColumn<uint>("multiplier");
        QTest::addColumn<uint>("addend");
        QTest::addColumn<QByteArray>("scrambled");
        QTest::newRow("built-in key") << QByteArray("Secret 1") << 0x4D2Fu << 0x6F3Bu << 0x1D87u
                                      << QByteArray::fromHex("1e34a9b8cf6d6ba5");
        QTest::newRow("start key below 256 leaves the first byte")
            << QByteArray("AAAA") << 0x00FFu << 3u << 0x0100u << QByteArray::fromHex("41455173");
        QTest::newRow("largest constants wrap")
            << QByteArray("dorvex") << 0xFFFFu << 0xFFFFu << 0xFFFFu << QByteArray::fromHex("9b9072899a87");
        QTest::newRow("zero bytes") << QByteArray(4, '\0') << 0x1234u << 0x0101u << 0x0001u
                                    << QByteArray::fromHex("1258f78f");
        QTest::newRow("high bytes") << QByteArray::fromHex("ff807f01") << 0x8000u << 7u << 0u
                                    << QByteArray::fromHex("7f03e730");
    }
    void knownAnswers()
    {
        QFETCH(QByteArray, text);
        QFETCH(uint, start);
        QFETCH(uint, multiplier);
        QFETCH(uint, addend);
        QFETCH(QByteArray, scrambled);
        const ScrambleKey key{quint16(start), quint16(multiplier), quint16(addend)};
        QCOMPARE(ScrambleText(text, key).toHex(), scrambled.toHex());
        QCOMPARE(UnscrambleText(scrambled, key).toHex(), text.toHex());
    }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<uint>("start");
        QTest::addColumn<uint>("multiplier");
        QTest::addColumn<uint>("addend");
        const struct
        {
            const char* name;
            uint start, multiplier, addend;
        } keys[] = {{"built-in key", 0x4D2F, 0x6F3B, 0x1D87},
                    {"zero key", 0, 0, 0},
                    {"largest key", 0xFFFF, 0xFFFF, 0xFFFF}};
        for (const auto& k : keys) {
            QTest::addRow("255 bytes 0 to 254, %s", k.name)
                << allBytes(0, 254) << k.start << k.multiplier << k.addend;
            QTest::addRow("255 bytes 255 down to 1, %s", k.name)
                << allBytes(255, 1) << k.start << k.multiplier << k.addend;
            QTest::addRow("255 zero bytes, %s", k.name)
                << QByteArray(255, '\0') << k.start << k.multiplier << k.addend;
            QTest::addRow("255 blanks, %s", k.name)
                << QByteArray(255, ' ') << k.start << k.multiplier << k.addend;
            QTest::addRow("empty, %s", k.name) << QByteArray() << k.start << k.multiplier << k.addend;
        }
    }
    // Both ways round, every byte value: each routine undoes the other.
    void roundTrip()
    {
        QFETCH(QByteArray, text);
        QFETCH(uint, start);
        QFETCH(uint, multiplier);
        QFETCH(uint, addend);
        const ScrambleKey key{quint16(start), quint16(multiplier), quint16(addend)};
        const QByteArray scrambled = ScrambleText(text, key);
        QCOMPARE(scrambled.size(), text.size());
        QCOMPARE(UnscrambleText(scrambled, key).toHex(), text.toHex());
        const QByteArray unscrambled = UnscrambleText(text, key);
        QCOMPARE(unscrambled.size(), text.size());
        QCOMPARE(ScrambleText(unscrambled, key).toHex(), text.toHex());
    }

    void everySingleByteComesBack()
    {
        const ScrambleKey key;
        QSet<char> seen;
        for (int b = 0; b < 256; ++b) {
            const QByteArray one(1, char(b));
            const QByteArray s = ScrambleText(one, key);
            QCOMPARE(s.size(), 1);
            QCOMPARE(UnscrambleText(s, key), one);
            seen.insert(s[0]);
        }
        // The first byte of every text is XORed with the same mask: all 256 differ.
        QCOMPARE(seen.size(), 256);
    }

    // What a one-byte length leaves of a longer text.
    void textsAreCutAt255Bytes()
    {
        const ScrambleKey key;
        const QByteArray text = allBytes(0, 255) + allBytes(0, 43); // 300 bytes
        const QByteArray scrambled = ScrambleText(text, key);
        QCOMPARE(scrambled.size(), 255);
        QCOMPARE(scrambled, ScrambleText(text.left(255), key));
        QCOMPARE(UnscrambleText(text, key).size(), 255);
    }

    // The settings keep 25 characters of the stored form: they must still
    // unscramble to the password's first 25.
    void aPrefixUnscramblesToThePrefix()
    {
        const ScrambleKey key;
        const QByteArray text = allBytes(255, 1);
        const QByteArray scrambled = ScrambleText(text, key);
        for (qsizetype n : {0, 1, 5, 25, 254})
            QCOMPARE(UnscrambleText(scrambled.left(n), key), text.left(n));
    }

    void keyChangesTheForm()
    {
        const QByteArray text("Secret 1");
        const ScrambleKey builtIn;
        for (const ScrambleKey& other :
             {ScrambleKey{quint16(builtIn.start + 0x100), builtIn.multiplier, builtIn.addend},
              ScrambleKey{builtIn.start, quint16(builtIn.multiplier + 2), builtIn.addend},
              ScrambleKey{builtIn.start, builtIn.multiplier, quint16(builtIn.addend + 1)}}) {
            QVERIFY(ScrambleText(text, other) != ScrambleText(text, builtIn));
            QVERIFY(UnscrambleText(ScrambleText(text, builtIn), other) != text);
        }
    }

    void parseKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<uint>("start");
        QTest::addColumn<uint>("multiplier");
        QTest::addColumn<uint>("addend");
        QTest::newRow("decimal, blanks") << u"1 2 3"_s << true << 1u << 2u << 3u;
        QTest::newRow("hexadecimal, commas")
            << u"0x4D2F,0X6f3b,0x1D87"_s << true << 0x4D2Fu << 0x6F3Bu << 0x1D87u;
        QTest::newRow("mixed separators, outer blanks")
            << u"  65535 ,\t0  ,  7 "_s << true << 65535u << 0u << 7u;
        QTest::newRow("leading zero is still decimal") << u"010 08 0"_s << true << 10u << 8u << 0u;
        QTest::newRow("two numbers") << u"1 2"_s << false << 0u << 0u << 0u;
        QTest::newRow("four numbers") << u"1 2 3 4"_s << false << 0u << 0u << 0u;
        QTest::newRow("above 16 bits") << u"1 65536 3"_s << false << 0u << 0u << 0u;
        QTest::newRow("negative") << u"1 -2 3"_s << false << 0u << 0u << 0u;
        QTest::newRow("not a number") << u"1 two 3"_s << false << 0u << 0u << 0u;
        QTest::newRow("bare 0x") << u"1 0x 3"_s << false << 0u << 0u << 0u;
        QTest::newRow("hex digits without 0x") << u"1 FF 3"_s << false << 0u << 0u << 0u;
        QTest::newRow("empty") << QString() << false << 0u << 0u << 0u;
    }
    void parseKey()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<ScrambleKey> key = ScrambleKey::parse(text);
        QCOMPARE(key.has_value(), valid);
        if (!valid)
            return;
        QFETCH(uint, start);
        QFETCH(uint, multiplier);
        QFETCH(uint, addend);
        QCOMPARE(uint(key->start), start);
        QCOMPARE(uint(key->multiplier), multiplier);
        QCOMPARE(uint(key->addend), addend);
    }

    void keySetting_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<uint>("start");
        QTest::newRow("unset: built-in") << false << QByteArray() << false << 0x4D2Fu;
        QTest::newRow("blank: built-in") << true << QByteArray("  ") << false << 0x4D2Fu;
        QTest::newRow("set") << true << QByteArray("513 3 5") << false << 513u;
        QTest::newRow("malformed") << true << QByteArray("513 3") << true << 0u;
    }
    void keySetting()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, value);
        QFETCH(bool, throws);
        QFETCH(uint, start);
        if (set)
            qputenv(ScrambleKey::SettingName, value);
        else
            qunsetenv(ScrambleKey::SettingName);
        try {
            const ScrambleKey key = ScrambleKey::configured();
            QVERIFY2(!throws, "a malformed setting was taken");
            QCOMPARE(uint(key.start), start);
        } catch (const DbError& e) {
            QVERIFY2(throws, qPrintable(e.message()));
            QVERIFY2(e.message().contains(QLatin1StringView(ScrambleKey::SettingName)),
                     qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestScrambler)
#include "TestScrambler.moc"
