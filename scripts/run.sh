#!/usr/bin/env bash
# Sets everything up, builds, and starts the window on the sample lawn
# (examples/area2.bmp, which the program reads from its working folder).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd examples
exec ../build/ui/verdano "$@"
