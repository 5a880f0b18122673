#pragma once

#include <cfloat>
#include <cmath>

#include <immintrin.h>

// The simulation works in the x87 80-bit extended type: positions, headings,
// time and distance, and it takes sine, cosine and pi from the processor's own
// x87 instructions (fsin, fcos, fsincos, fldpi), the same everywhere.
static_assert(LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384,
              "long double must be the x87 80-bit extended type");

namespace trig {

// The processor's pi (fldpi), which is the correctly rounded 64-bit-mantissa pi.
inline constexpr long double Pi = 0xc.90fdaa22168c235p-2L;

inline long double sin(long double x)
{
    long double r;
    asm("fsin" : "=t"(r) : "0"(x));
    return r;
}

inline long double cos(long double x)
{
    long double r;
    asm("fcos" : "=t"(r) : "0"(x));
    return r;
}

// fsincos gives exactly the values of fsin and fcos in one instruction.
inline void sincos(long double x, long double& s, long double& c)
{
    asm("fsincos" : "=t"(c), "=u"(s) : "0"(x));
}

// The processor's pi as loaded by fldpi (for the check that Pi matches it).
inline long double loadPi()
{
    long double r;
    asm("fldpi" : "=t"(r));
    return r;
}

// Nearest whole number, halves to even (the current rounding mode), as the
// x87 fistp does.
inline long long roundToInt(long double x)
{
    long long r;
    asm("fistpll %0" : "=m"(r) : "t"(x) : "st");
    return r;
}

// The same rounding for a double, in an SSE register: a double converted to
// 80 bits is exact, so both give the same whole number (also the same
// "integer indefinite" for NaN and values beyond 64 bits).
inline long long roundToInt(double x)
{
    return _mm_cvtsd_si64(_mm_set_sd(x));
}

// Bit-for-bit equality of two 80-bit values as arithmetic makes them: ==,
// except that +0 and -0 (whose sines differ in sign) are told apart. It
// compares in the registers, without storing the values to compare their
// bytes. (A NaN equals nothing: a cache keyed on it is recomputed, to the
// same NaN. The x87 encodings that == takes for other values, unnormals and
// pseudo-denormals, never come out of arithmetic.)
inline bool sameBits(long double a, long double b)
{
    return a == b && (a != 0 || std::signbit(a) == std::signbit(b));
}

} // namespace trig
