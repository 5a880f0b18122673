#pragma once

#include <stdexcept>
#include <string>

// The program's exception family. Every error that input or arithmetic can
// cause is one of these; the window reports its message, the batch runner
// prints it. (std::invalid_argument marks a caller's fault instead: a value
// that the checks in front of the core exist to refuse.)
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A non-zero value divided by zero.
class EDivByZero : public Exception {
public:
    EDivByZero() : Exception("Division by zero") {}
};

// 0/0, or a value that cannot become a whole number (a readout too large
// for 64 bits).
class EInvalidOp : public Exception {
public:
    EInvalidOp() : Exception("Invalid floating point operation") {}
};

// A result beyond the range of the 80-bit type.
class EOverflow : public Exception {
public:
    EOverflow() : Exception("Floating point overflow") {}
};

// Text that is not a number (the window's fields).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A lawn file that cannot be opened or read.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be created or written (the window's Save).
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

// Work the user gave up (a cancelled plan): nothing to report as an error.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};
