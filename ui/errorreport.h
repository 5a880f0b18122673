#pragma once

#include <QString>

#include <functional>

// The standard error report. Every error is written as a line to standard
// error and shown in a modal box with the error icon, OK and Cancel. OK goes
// on with the next event, and so do Escape and closing the box; the Cancel
// button ends the process at once with exit code 0. Once the application has been asked to end, the box
// is no longer shown (its event loop would return at once) and the program
// goes on after the line on standard error.
class ErrorReport {
public:
    // Shows the box; true when the user chose OK.
    using Box = std::function<bool(const QString& caption, const QString& text)>;
    // Writes one line to the console.
    using Log = std::function<void(const QString& line)>;

    // Empty functions stand for the real box and standard error.
    explicit ErrorReport(Box box = {}, Log log = {});

    void report(const QString& message);

    void setEnding() { ending_ = true; }
    bool ending() const { return ending_; }

    // The executable's file name without directory and extension.
    static QString caption();
    // The box's text: the message with a full stop, an empty line and the
    // two choices.
    static QString text(const QString& message);
    // The message with a full stop appended when it does not end in one.
    static QString sentence(const QString& message);

    static bool standardBox(const QString& caption, const QString& text);
    static void standardLog(const QString& line);

private:
    Box box_;
    Log log_;
    bool ending_ = false;
};
