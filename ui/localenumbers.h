#pragma once

#include <QString>

class QLocale;

// Numbers as the user writes and reads them: the decimal separator (and the
// thousands separator that is refused) come from a locale, the window's being
// QLocale::system(), so LC_ALL, LC_NUMERIC or LANG decide.

// The text of a field as an 80-bit number, correctly rounded. Leading and
// trailing blanks and control characters are ignored; then an optional sign,
// ASCII digits with at most one decimal separator (at least one digit in all)
// and an optional exponent (E or e, an optional sign, at least one digit).
// Anything else, including the thousands separator, a '.' where the locale
// writes ',', and a value beyond the 80-bit range, raises EConvertError
// ""<text>" is an invalid float" with the whole text, a U+0000 in it shown
// as U+2400.
long double textToFloat(const QString& text, const QLocale& locale);

// The designed speed of half a metre per second, written with the locale's
// own separator ("0,5" or "0.5"), so that every locale starts without an error.
QString designedSpeedText(const QLocale& locale);

// Coverage 0..1 as "37.2 %": percent with one decimal (halves to even) and
// the locale's decimal separator.
QString mowedReadout(double coverage, const QLocale& locale);
// The tenths of a percent that readout shows.
long long mowedTenths(double coverage);
