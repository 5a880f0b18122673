#pragma once

#include "core/errors.h"

#include <cmath>

// 80-bit arithmetic that raises the run-time's floating-point errors instead
// of carrying infinities and NaNs on: a division of non-zero by zero is
// EDivByZero, 0/0 (and every other invalid operation) EInvalidOp, a result
// beyond the range EOverflow. Underflow and inexact results are no error.
namespace checked {

inline long double result(long double r, long double a, long double b)
{
    if (std::isnan(r) && !std::isnan(a) && !std::isnan(b))
        throw EInvalidOp();
    if (std::isinf(r) && std::isfinite(a) && std::isfinite(b))
        throw EOverflow();
    return r;
}

inline long double div(long double a, long double b)
{
    if (b == 0) {
        if (a == 0 || std::isnan(a))
            throw EInvalidOp();
        throw EDivByZero();
    }
    return result(a / b, a, b);
}

inline long double mul(long double a, long double b) { return result(a * b, a, b); }
inline long double add(long double a, long double b) { return result(a + b, a, b); }
inline long double sub(long double a, long double b) { return result(a - b, a, b); }

} // namespace checked
