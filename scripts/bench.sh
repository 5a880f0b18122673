#!/usr/bin/env bash
# Steps per second: the core on the sample garden (slope off and on) and on plain lawns up to 8000 x 8000 pixels; the window in fast mode against the bare core; the window in normal mode at each pace, with the pace reached and its processor use, and planning a 6000 x 6000 lawn while the window repaints (offscreen); the time from a click on Stop to its caption on a real X server, with and without a stall;
# the lanes mower: planning a large lawn, its steps against random ones, and its figures against random mowing;
# a round cutter against the classic stamps, side by side, on the sample garden and a plain 8000 x 8000 lawn at 1 cm a pixel;
# the whole answer: the 14-day kept run of the sample garden with a 0.25 m cutter, station, hours and growth, and the capacity search over such runs;
# time-lapse videos of the sample garden: frames a second, and peak memory for 100 to 5000 frames;
# the sample garden's plan read, and drawn at 5, 1 and 0.25 cm a pixel side by side with loading a BMP of the same pixels;
# the capacity search: the runs its curve needs against the earlier bisection's, and its wall time on 2 threads and on every core.
set -euo pipefail; cd "$(dirname "$0")/.."; scripts/build.sh >/dev/null; build/bench/core_bench --benchmark_counters_tabular=true; QT_QPA_PLATFORM=offscreen build/bench/window_bench --benchmark_counters_tabular=true
build/bench/lanes_bench --benchmark_counters_tabular=true
# A goal that lanes_figures finds missed is in its output; the rest still runs.
build/bench/lanes_figures || echo "lanes_figures: a goal above is missed"
build/bench/cutter_bench --benchmark_counters_tabular=true
build/bench/answer_bench --benchmark_counters_tabular=true
QT_QPA_PLATFORM=offscreen build/bench/video_bench --benchmark_counters_tabular=true
build/bench/plan_bench --benchmark_counters_tabular=true
bench/stop_latency.sh
build/bench/capacity_figures
