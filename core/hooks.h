#pragma once

#include <functional>

// How the simulation reaches whoever drives it (the window, the batch runner,
// a test). An empty hook means: slope off, fast off, nothing to refresh, and
// a Start/Stop command that only stops a run.
struct Hooks {
    std::function<bool()> slope;     // is the lawn's slope on? read at every step
    std::function<bool()> fast;      // fast mode? read after every step of a run
    std::function<void()> startStop; // the Start/Stop command, issued by a stuck mower
    std::function<void()> refresh;   // show the readouts and let the window catch up
};
