#!/usr/bin/env bash
# Builds the unit, OpenGL and program tests with ThreadSanitizer into
# build-tsan/ (the tsan preset) and runs the unit and OpenGL tests, the
# engine's start-up and shutdown and one run of the real program: start-up,
# frames and the close of its window. Any report fails the run: the first one
# ends the process with status 66, which fails its test. Only reports inside
# Mesa are suppressed (tools/sanitizers/tsan.supp). Without an X display the
# tests get a private Xvfb.
# Extra arguments go to ctest, e.g. tools/test-thread-sanitizer.sh -R Engine
set -euo pipefail
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build_preset tsan
use_xvfb_without_display test-thread-sanitizer
failed=0
ctest --preset tsan "$@" || failed=1
ctest --preset tsan-program "$@" || failed=1
exit "$failed"
