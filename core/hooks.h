#pragma once

#include <functional>

// How the simulation reaches whoever drives it (the window, the batch runner,
// a test). The two options are plain flags that the driver keeps current
// (the window from its check boxes): the step reads the slope at every step
// and the run loop reads the fast mode after every step, and neither costs
// a call. An empty hook means nothing to refresh, and a Start/Stop command
// that only stops a run.
struct Hooks {
    bool slope = false;              // is the lawn's slope on?
    bool fast = false;               // fast mode: refresh every RefreshEvery steps
    std::function<void()> startStop; // the Start/Stop command, issued by a stuck mower
    std::function<void()> refresh;   // show the readouts and let the window catch up
    // Asked now and then during long work before the steps (planning a lanes
    // route), from the thread doing it, with the share done so far (0 to 1):
    // false gives the work up, which then raises EAbort. Empty: never asked.
    std::function<bool(double done)> progress;
};
