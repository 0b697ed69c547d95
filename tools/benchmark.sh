#!/usr/bin/env bash
# Builds and runs one of the two frame-time benchmarks from the repository
# root. Without an X display it runs in a private Xvfb (Mesa's software
# rasterizer), with the window at its 1920x1080.
#
#   tools/benchmark.sh [FRAMES_PER_VIEW [ROUNDS]]
#     The frame benchmark: the program's start-up and frame loop at its
#     default window size, with the camera at fixed views, once with shader/
#     and once with the trivial shaders of bench/floor/shader/, reporting per
#     view the frame time, the floor's and their ratio, and the time of the
#     terrain, cloud and sky passes.
#   tools/benchmark.sh passes DIRECTORY_A DIRECTORY_B [VIEW [DRAWS]]
#     The pass benchmark: the terrain, cloud and sky passes of two shader
#     directories against each other, interleaved in one process on the
#     frame's inputs.
set -euo pipefail
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

benchmark=frame_benchmark
if [[ "${1:-}" == passes ]]; then
  benchmark=pass_benchmark
  shift
fi

install_packages
build_preset default "$benchmark"
use_xvfb_without_display benchmark

"build/bench/$benchmark" "$@"
