#!/usr/bin/env bash
# Builds the procedural start-up benchmark and runs it: the vectorised,
# multi-threaded terrain and cloud generation on every instruction-set path
# the processor runs, beside the scalar reference measured in the same run;
# the terrain and cloud builds with their OpenGL uploads; and the program's
# time from process start to its first presented frame with its peak resident
# memory. Ends with a summary table. Without an X display it runs in a
# private Xvfb (Mesa's software rasterizer).
# Usage: tools/benchmark-startup.sh [Google Benchmark flags], for example
#   tools/benchmark-startup.sh --benchmark_filter='Total|Startup'
set -euo pipefail
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
build_preset tests procedural_benchmark vaporvale
use_xvfb_without_display benchmark-startup

build/bench/procedural_benchmark "$@"
