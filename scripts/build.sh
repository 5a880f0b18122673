#!/usr/bin/env bash
# Configures and builds Verdano in build/ (Release).
set -euo pipefail
cd "$(dirname "$0")/.."
# The window, the tests and the benchmarks are all built, whatever an earlier
# configuration of build/ chose.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVERDANO_WITH_QT=ON -DVERDANO_WITH_TESTS=ON -DVERDANO_WITH_BENCH=ON >/dev/null
cmake --build build --parallel "$(nproc)"
