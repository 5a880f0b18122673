#pragma once

// Inside the core only: the quick measure of a round cutter's rows, several
// rows at a time in the widest vector registers the processor has.

#include <climits>

// One row's span of pixels under a disc, columns inclusive; none as
// {p, p - 1}.
struct DiscSpan {
    int left;
    int right;

    bool operator==(const DiscSpan&) const = default;
};

// A disc at (x, y), pixels, with its radius squared, on a lawn `width`
// columns wide, measured in doubles: the ends of row j are x -+ h, h =
// sqrt(r2 - (j - y)^2), the whole numbers on their inner side, within the
// lawn. A row is left open where that may be wrong: an end within `margin`
// of a whole number, or h^2 below 1/16 (see DiscCutter::Place for why
// those bounds hold). Every instruction set gives the same spans and leaves
// the same rows open: the operations are the same, each rounded exactly.
struct DiscRows {
    double x, y;
    double r2;
    double margin;
    double width; // columns, below 2^30

    // The left end of a row left open.
    static constexpr int Open = INT_MIN;
    // A measure may write this many spans beyond the rows it was asked for.
    static constexpr int Slack = 8;

    // Writes the spans of rows top .. top + count - 1 (|values| below 2^40)
    // to out[0 .. count - 1]; true when it left none open.
    using Measure = bool (*)(const DiscRows& disc, long long top, long long count, DiscSpan* out);

    // SSE2 (every x86-64 has it) two rows at a time, AVX2 four, AVX-512
    // eight.
    enum class Set { Sse2, Avx2, Avx512 };
    // The measure in that set; null where the processor (or the system)
    // lacks it.
    static Measure measure(Set set);
    // The widest the processor has, chosen once.
    static Set widest();
};
