#pragma once

#include <cstdint>
#include <optional>

class Model;

// The figures a run's coverage is judged by. A mower that cuts a swath w
// metres wide at v metres a second would cut a lawn of A square metres once
// in the ideal time tau = A / (w v), never crossing its own track. A mower
// that turns at random covers, by Koopman's law of random search, the share
// 1 - exp(-t / tau) after t seconds: 90 % after tau ln 10 (2.30 tau) and
// 99 % after tau ln 100 (4.61 tau).

// tau in seconds for the model's lawn (its lawn pixels at its scale), its
// cut (the cutter's width, or the classic stamps' swath of
// TMower::SwathPixels) and its speed; not a finite number on a lawn
// without size, swath or speed. With `lawnPixels`, for that much lawn (the
// lawn a mower with a body can reach).
long double idealTime(const Model& model, std::optional<std::uint64_t> lawnPixels = std::nullopt);

// The time the random law takes to reach `percent` % of the lawn (below
// 100): tau ln(100 / (100 - percent)), so that 90 gives exactly tau ln 10.
long double randomLawTime(long double tau, long double percent);
