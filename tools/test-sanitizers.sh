#!/usr/bin/env bash
# Builds everything with AddressSanitizer (leak checking included) and
# UndefinedBehaviorSanitizer into build-asan/ (the asan preset) and runs the
# whole test suite there: unit, OpenGL and end-to-end tests, the program
# itself included. Any report fails the run: a sanitizer error ends the
# process with a non-zero status, which fails its test (an end-to-end test
# requires the program to exit with 0). Only Mesa's leaks are suppressed
# (tools/sanitizers/lsan.supp). Without an X display the tests get a private
# Xvfb.
# Extra arguments go to ctest, e.g. tools/test-sanitizers.sh -L unit
set -euo pipefail
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build_preset asan
use_xvfb_without_display test-sanitizers
ctest --preset asan "$@"
