#pragma once

#include <cstdint>
#include <random>

// The one pseudo-random generator of a model: a 32-bit Mersenne Twister that
// starts from the fixed seed 5489, so that placement clicks before the first
// run turn the same way at every program start. A draw below n scales the
// 32-bit output ((x * n) >> 32) instead of using a standard distribution, so
// that a seed gives the same turns with every standard library.
class RandomGenerator {
public:
    static constexpr std::uint32_t StartSeed = 5489;

    void seed(std::uint32_t value) { engine_.seed(value); }

    // A whole number in 0 .. n-1.
    std::uint32_t below(std::uint32_t n)
    {
        return static_cast<std::uint32_t>((std::uint64_t{engine_()} * n) >> 32);
    }

private:
    std::mt19937 engine_{StartSeed};
};
