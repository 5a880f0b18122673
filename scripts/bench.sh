#!/usr/bin/env bash
# Steps per second: the core on the sample garden (slope off and on), and the window in fast mode against the bare core (offscreen).
set -euo pipefail; cd "$(dirname "$0")/.."; scripts/build.sh >/dev/null; build/bench/core_bench --benchmark_counters_tabular=true; QT_QPA_PLATFORM=offscreen build/bench/window_bench --benchmark_counters_tabular=true
