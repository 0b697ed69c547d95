#!/usr/bin/env bash
# Builds everything with AddressSanitizer (leak checking included) and
# UndefinedBehaviorSanitizer into build-asan/ and runs the whole test suite
# there: unit, OpenGL and end-to-end tests, the program itself included. Any
# report fails the run: a sanitizer error ends the process with a non-zero
# status, which fails its test (an end-to-end test requires the program to
# exit with 0). Only Mesa's leaks are suppressed (tools/sanitizers/lsan.supp).
# Without an X display the tests get a private Xvfb.
# Extra arguments go to ctest, e.g. tools/test-sanitizers.sh -L unit
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="$root/build-asan"

# -O1 keeps the sanitized start-up (terrain and cloud volume) quick while
# every check stays in; Debug keeps the assertions on.
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1"
cmake --build "$build" -j"$(nproc)"

source "$root/tools/xvfb.sh"
use_xvfb_without_display test-sanitizers

source "$root/tools/sanitizers/options.sh"
LD_PRELOAD="${SANITIZER_PRELOAD:-}" ctest --test-dir "$build" --output-on-failure "$@"
