#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests and runs them,
# then the hardening checks. The stages, in order:
#   tests       the test suite, built into build/ (the tests preset)
#   sanitizers  the test suite again with AddressSanitizer and
#               UndefinedBehaviorSanitizer (tools/test-sanitizers.sh)
#   tsan        the unit and OpenGL tests and one run of the program with
#               ThreadSanitizer (tools/test-thread-sanitizer.sh)
#   fuzz        every fuzz target for VAPORVALE_FUZZ_SECONDS each, default 45
#               (tools/fuzz.sh)
#   memcheck    the program under valgrind (tools/valgrind-run.sh)
#   allocations each of the program's own allocations in start-up and the
#               first frames failed in turn (tools/allocation-failures.sh)
#   soak        the program under random keys for VAPORVALE_SOAK_SECONDS,
#               default 60 (tools/soak.sh)
# VAPORVALE_CHECKS picks stages, e.g. VAPORVALE_CHECKS=tests tools/test.sh.
# Every chosen stage runs even when an earlier one failed; the run fails if
# any did. Without an X display they share a private Xvfb.
# Extra arguments go to ctest in every stage that runs it (tests, sanitizers,
# tsan), e.g. tools/test.sh -L unit
set -euo pipefail
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

read -r -a stages <<<"${VAPORVALE_CHECKS:-tests sanitizers tsan fuzz memcheck allocations soak}"

install_packages
build_preset tests
use_xvfb_without_display test

run_stage() {
  local stage="$1"
  case "$stage" in
    tests) ctest --preset tests "${ctest_arguments[@]}" ;;
    sanitizers) tools/test-sanitizers.sh "${ctest_arguments[@]}" ;;
    tsan) tools/test-thread-sanitizer.sh "${ctest_arguments[@]}" ;;
    fuzz) tools/fuzz.sh "${VAPORVALE_FUZZ_SECONDS:-45}" ;;
    memcheck) VAPORVALE_BUILD_DIR="$root/build" tools/valgrind-run.sh ;;
    allocations) VAPORVALE_BUILD_DIR="$root/build" tools/allocation-failures.sh ;;
    soak) VAPORVALE_BUILD_DIR="$root/build" tools/soak.sh "${VAPORVALE_SOAK_SECONDS:-60}" ;;
    *)
      echo "test: unknown stage '$stage' (tests sanitizers tsan fuzz memcheck allocations soak)" >&2
      return 2
      ;;
  esac
}

ctest_arguments=("$@")
summary=()
failed=0
for stage in "${stages[@]}"; do
  echo "test: stage $stage"
  started=$SECONDS
  result=ok
  run_stage "$stage" || { result=FAILED; failed=1; }
  summary+=("$(printf '%-11s %-6s %3d s' "$stage" "$result" $((SECONDS - started)))")
done

echo "test: stages"
printf '  %s\n' "${summary[@]}"
exit "$failed"
