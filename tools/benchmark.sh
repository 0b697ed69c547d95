#!/usr/bin/env bash
# Builds the frame benchmark and runs it from the repository root: the
# program's start-up and frame loop at its default window size, with the
# camera at fixed views, once with shader/ and once with the trivial shaders
# of bench/floor/shader/, reporting per view the frame time, the floor's and
# their ratio, and the time of the terrain, cloud and sky passes. Without an
# X display it runs in a private Xvfb (1920x1080, Mesa's software rasterizer).
# Usage: tools/benchmark.sh [FRAMES_PER_VIEW [ROUNDS]]
set -euo pipefail
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
build_preset default frame_benchmark
use_xvfb_without_display benchmark

build/bench/frame_benchmark "$@"
