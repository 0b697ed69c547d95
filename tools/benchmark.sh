#!/usr/bin/env bash
# Builds the frame benchmark and runs it from the repository root: the
# program's start-up and frame loop at its default window size, with the
# camera at fixed views, reporting frames per second and the time of the
# terrain, cloud and sky passes. Without an X display it runs in a private
# Xvfb (1920x1080, Mesa's software rasterizer).
# Usage: tools/benchmark.sh [FRAMES_PER_VIEW]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

tools/install-deps.sh
tools/build.sh frame_benchmark

if [[ -z "${DISPLAY:-}" ]]; then
  source "$root/tools/xvfb.sh"
  trap stop_xvfb EXIT
  trap 'exit 130' INT TERM
  start_xvfb
  export DISPLAY="$XVFB_DISPLAY"
  echo "benchmark: running in Xvfb on $DISPLAY"
fi

build/bench/frame_benchmark "$@"
