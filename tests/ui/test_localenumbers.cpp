// Numbers in the user's locale: the fields' conversion, the designed speed
// and the mowed readout.

#include "core/errors.h"
#include "ui/localenumbers.h"

#include <QLocale>
#include <QTest>

#include <cfloat>
#include <cmath>
#include <cstdio>

// Checks the conversions between numbers and text, with each locale passed in explicitly so that
// the machine's settings do not matter. Rows of textToFloat carry a flag for validity, and one
// test body serves both kinds: a returned value means accepted, an EConvertError means rejected.
// The designed speed is sent through the same converter in every locale Qt lists, and the mowed
// readout is compared as finished text. This declaration lets a long double travel in a test's
// data column.
Q_DECLARE_METATYPE(long double)

namespace {

// Gives a value in decimal and in hexadecimal: 21 significant digits tell any two 80-bit values
// apart, and the second form is exact. Such a value takes at most 59 characters here, so the
// buffer holds it.
QByteArray show(long double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.21Lg (%La)", value, value);
    return text;
}

} // namespace

class LocaleNumbersTest : public QObject {
    Q_OBJECT
private slots:
    void textToFloat_data();
    void textToFloat();
    void designedSpeedIsANumberInEveryLocale();
    void mowedReadout_data();
    void mowedReadout();
};

void LocaleNumbersTest::textToFloat_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<long double>("expected");

    // The values must be streamed in the order of the columns above, with the same types.
    const auto ok = [](const char* tag, const char* locale, const QString& text, long double value) {
        QTest::newRow(tag) << QString(locale) << text << true << value;
    };
    // The 0.0L only fills the column; the test does not look at it when the text is rejected.
    const auto bad = [](const char* tag, const char* locale, const QString& text) {
        QTest::newRow(tag) << QString(locale) << text << false << 0.0L;
    };

    // A comma locale: ',' is the decimal separator, '.' groups thousands.
    ok("de: designed speed", "de_DE", "0,5", 0.5L);
    ok("de: whole number", "de_DE", "20", 20.0L);
    ok("de: signs", "de_DE", "-3,25", -3.25L);
    ok("de: plus sign", "de_DE", "+7", 7.0L);
    // Needs the sign check in the test, as -0.0 == 0.0 is true.
    ok("de: negative zero", "de_DE", "-0", -0.0L);
    ok("de: no digit before the separator", "de_DE", ",5", 0.5L);
    ok("de: no digit after the separator", "de_DE", "5,", 5.0L);
    // The value nearest to the text, as the compiler rounds the same literal.
    ok("de: correctly rounded", "de_DE", "0,1", 0.1L);
    // More digits than a long double can hold: the surplus must neither be refused nor disturb the
    // rounding.
    ok("de: long mantissa", "de_DE", "2,7182818284590452353602874713526624977572",
       2.7182818284590452353602874713526624977572L);
    ok("de: exponent", "de_DE", "1,5e3", 1500.0L);
    ok("de: exponent E with sign", "de_DE", "1,5E-2", 1.5e-2L);
    ok("de: exponent plus", "de_DE", "2e+2", 200.0L);
    ok("de: blanks and control characters around", "de_DE", " \t0,5\r\n ", 0.5L);
    // The blank after \x01 also ends the escape; without it, the digits 12 would be read as part
    // of the hexadecimal number.
    ok("de: control characters 1 and 31", "de_DE", QString("\x01 12 \x1f"), 12.0L);
    ok("de: largest 80-bit value", "de_DE", "1,18973149535723176502e4932", LDBL_MAX);
    ok("de: smallest denormal", "de_DE", "3,64519953188247460253e-4951", LDBL_TRUE_MIN);
    // Underflow is no error and gives zero, while overflow, as in 1,2e4932 below, is rejected.
    ok("de: below the smallest denormal becomes zero", "de_DE", "1e-5000", 0.0L);
    bad("de: point", "de_DE", "0.5");
    // Grouping is refused outright, so the text is read neither as 1000 nor as 1.
    bad("de: thousands separator", "de_DE", "1.000");
    bad("de: thousands and decimal separator", "de_DE", "1.000,5");
    bad("de: empty", "de_DE", "");
    bad("de: only blanks", "de_DE", "  \t");
    bad("de: only the separator", "de_DE", ",");
    bad("de: only a sign", "de_DE", "-");
    bad("de: two separators", "de_DE", "1,2,3");
    bad("de: two signs", "de_DE", "+-1");
    bad("de: blank inside", "de_DE", "1 000");
    bad("de: exponent without mantissa", "de_DE", "e5");
    bad("de: exponent without digits", "de_DE", "1e");
    bad("de: exponent with only a sign", "de_DE", "1e+");
    bad("de: separator in the exponent", "de_DE", "1e2,5");
    // The C library's strtold accepts this form, as well as "inf" and "nan"; the fields do not.
    bad("de: hexadecimal", "de_DE", "0x10");
    bad("de: infinity", "de_DE", "inf");
    bad("de: not a number", "de_DE", "nan");
    bad("de: letters", "de_DE", "abc");
    // Qt counts this character as a space, so QString::trimmed() would remove it and leave a valid
    // 5.
    bad("de: no-break space is no blank", "de_DE", QString(QChar(0xa0)) + "5");
    bad("de: delete is no control character here", "de_DE", QString("5\x7f"));
    // Unicode classes this as a decimal digit with the value 5, but only ASCII digits count.
    bad("de: fullwidth digit", "de_DE", QString(QChar(0xff15)));
    bad("de: beyond the 80-bit range", "de_DE", "1,2e4932");
    bad("de: far beyond the range", "de_DE", "-1e99999999999999999999");
    // A conversion that stopped at the null character would see a valid "1".
    bad("de: null character inside", "de_DE", QString("1") + QChar(0) + "5 and more");
    bad("de: null character first", "de_DE", QString(QChar(0)) + QChar(0) + "x");

    // A point locale: '.' is the decimal separator, ',' groups thousands.
    ok("en: designed speed", "en_US", "0.5", 0.5L);
    ok("en: exponent", "en_US", "1.5e3", 1500.0L);
    ok("en: blanks around", "en_US", "  20 ", 20.0L);
    ok("en: correctly rounded", "en_US", "0.1", 0.1L);
    bad("en: comma", "en_US", "0,5");
    bad("en: thousands separator", "en_US", "1,000");
    bad("en: thousands and decimal separator", "en_US", "1,000.5");
    bad("en: empty", "en_US", "");
    bad("en: beyond the 80-bit range", "en_US", "1e5000");

    // A locale whose thousands separator is a (narrow) no-break space.
    ok("fr: decimal comma", "fr_FR", "0,5", 0.5L);
    // The separator is taken from Qt's own locale data, so the row holds whichever no-break space
    // that uses.
    bad("fr: thousands separator", "fr_FR", "1" + QLocale("fr_FR").groupSeparator() + "000");
}

void LocaleNumbersTest::textToFloat()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(long double, expected);

    try {
        // The leading :: reaches the function under test; without it, the name would mean this
        // test slot.
        const long double value = ::textToFloat(text, QLocale(locale));
        QVERIFY2(valid, "accepted: " + show(value));
        // Bit for bit, the sign of zero included.
        QVERIFY2(value == expected && std::signbit(value) == std::signbit(expected),
                 "got " + show(value) + ", expected " + show(expected));
    } catch (const EConvertError& e) {
        // Reached by a valid row only when it was wrongly rejected; the failure then shows the
        // converter's own message.
        QVERIFY2(!valid, e.what());
        // The message quotes the whole text as typed, blanks included; a
        // null character, which would end what() there, shows as a symbol.
        QCOMPARE(QString::fromUtf8(e.what()),
                 "\"" + QString(text).replace(QChar(0), QChar(0x2400)) + "\" is an invalid float");
    }
}

void LocaleNumbersTest::designedSpeedIsANumberInEveryLocale()
{
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // Keeps the loop from passing merely because Qt returned few locales or none.
    QVERIFY(locales.size() > 100);
    for (const QLocale& locale : locales) {
        const QString text = designedSpeedText(locale);
        try {
            // An exact comparison is right here, since 0.5 has an exact binary form.
            QVERIFY2(::textToFloat(text, locale) == 0.5L, qPrintable(locale.name()));
        } catch (const EConvertError& e) {
            QFAIL(qPrintable(locale.name() + ": " + e.what()));
        }
    }
    // The round trip alone would also accept "0,50", so the exact text is fixed for one comma and
    // one point locale.
    QCOMPARE(designedSpeedText(QLocale("de_DE")), "0,5");
    QCOMPARE(designedSpeedText(QLocale("en_US")), "0.5");
}

void LocaleNumbersTest::mowedReadout_data()
{
    QTest::addColumn<double>("coverage");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("nothing mowed") << 0.0 << "en_US" << "0.0 %";
    QTest::newRow("all mowed") << 1.0 << "en_US" << "100.0 %";
    // 13 / 35 is 0.37142..., so 37.142... % is rounded to one decimal, 37.1.
    QTest::newRow("13 of 35 pixels") << 13.0 / 35.0 << "en_US" << "37.1 %";
    QTest::newRow("decimal comma") << 13.0 / 35.0 << "de_DE" << "37,1 %";
    // 6.25 % lies exactly between two tenths: halves go to the even one.
    QTest::newRow("half a tenth") << 0.0625 << "en_US" << "6.2 %";
    // 99.996 % rounds up, so the readout can say 100.0 % before the whole lawn is mowed.
    QTest::newRow("nearly all") << 0.99996 << "en_US" << "100.0 %";
    QTest::newRow("a trace") << 0.00004 << "de_DE" << "0,0 %";
}

void LocaleNumbersTest::mowedReadout()
{
    QFETCH(double, coverage);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QCOMPARE(::mowedReadout(coverage, QLocale(locale)), expected);
}

// Needs no display: QLocale and the text functions work without a GUI application.
QTEST_GUILESS_MAIN(LocaleNumbersTest)
#include "test_localenumbers.moc"
