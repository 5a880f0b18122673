#!/usr/bin/env bash
# Steps per second: the core on the sample garden (slope off and on); the window in fast mode against the bare core; the window in normal mode at each pace, with the pace reached and its processor use (offscreen).
set -euo pipefail; cd "$(dirname "$0")/.."; scripts/build.sh >/dev/null; build/bench/core_bench --benchmark_counters_tabular=true; QT_QPA_PLATFORM=offscreen build/bench/window_bench --benchmark_counters_tabular=true
