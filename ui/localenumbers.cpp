#include "ui/localenumbers.h"

#include "core/errors.h"

#include <QLocale>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The C locale, whatever setlocale() the application made: the normalised
// text always has '.' as its separator.
locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return c;
}

// The message carries the whole text. A U+0000 in it would end the message
// wherever it is read as a C string (what() is one), so it shows as the
// symbol for null, U+2400.
[[noreturn]] void invalid(QString text)
{
    text.replace(QChar(u'\0'), QChar(0x2400));
    throw EConvertError("\"" + text.toStdString() + "\" is an invalid float");
}

} // namespace

long double textToFloat(const QString& text, const QLocale& locale)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(text[end - 1]))
        --end;

    const QString point = locale.decimalPoint();
    // The syntax is checked here, in full, so that strtold only ever sees
    // a plain ASCII number: no "inf", "nan", hex or locale-dependent forms.
    std::string plain;
    qsizetype i = begin;
    if (i < end && (text[i] == u'+' || text[i] == u'-'))
        plain += static_cast<char>(text[i++].unicode());
    int digits = 0;
    for (; i < end && isDigit(text[i]); ++i, ++digits)
        plain += static_cast<char>(text[i].unicode());
    if (i < end && !point.isEmpty() && QStringView(text).sliced(i, end - i).startsWith(point)) {
        plain += '.';
        for (i += point.size(); i < end && isDigit(text[i]); ++i, ++digits)
            plain += static_cast<char>(text[i].unicode());
    }
    if (digits == 0)
        invalid(text);
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        plain += 'e';
        ++i;
        if (i < end && (text[i] == u'+' || text[i] == u'-'))
            plain += static_cast<char>(text[i++].unicode());
        int exponentDigits = 0;
        for (; i < end && isDigit(text[i]); ++i, ++exponentDigits)
            plain += static_cast<char>(text[i].unicode());
        if (exponentDigits == 0)
            invalid(text);
    }
    if (i != end)
        invalid(text);

    // glibc's strtold rounds correctly to the 64-bit mantissa.
    errno = 0;
    char* stop = nullptr;
    const long double value = strtold_l(plain.c_str(), &stop, cLocale());
    if (stop != plain.c_str() + plain.size())
        invalid(text);
    // Too large for 80 bits. A value too small for them becomes 0 or a
    // denormal, as the rounding gives it.
    if (errno == ERANGE && std::isinf(value))
        invalid(text);
    return value;
}

QString designedSpeedText(const QLocale& locale)
{
    return QStringLiteral("0") + locale.decimalPoint() + QStringLiteral("5");
}

long long mowedTenths(double coverage)
{
    return std::llrint(coverage * 1000.0);
}

QString mowedReadout(double coverage, const QLocale& locale)
{
    // Tenths of a percent as a whole number, then written out by hand, so
    // that neither the C library's locale nor the locale's own digits (which
    // QLocale would use) change the form.
    const long long tenths = mowedTenths(coverage);
    const long long whole = tenths / 10;
    const long long tenth = tenths % 10;
    return QString::number(whole) + locale.decimalPoint() + QString::number(tenth) +
           QStringLiteral(" %");
}
