#!/usr/bin/env bash
# Fails the program's own allocations one at a time, as on a machine that runs
# out of memory during start-up. A first run without a failure counts the
# allocations that start-up and the first frames make (through the preloaded
# failing_allocator library, tests/support/failing_allocator.cpp) and records
# the large uploads. Then one run per allocation: the N-th fails, the program
# runs its first frames and its window is closed. These are both kinds: the
# allocations that tell their caller of a failure by a null result (malloc,
# calloc, realloc, new (std::nothrow)) and those that throw std::bad_alloc
# (operator new, the standard containers); VAPORVALE_ALLOCATION_KINDS=result
# or =throws keeps to one kind.
# Each run must
#   - print an "Error: " line,
#   - upload the terrain stores and the cloud volume either exactly as the
#     run without a failure does or not at all,
#   - stay alive until the close and exit with status 0.
# Prints one line per allocation: number, bytes, the function that made it,
# the first error line and the verdict. Without an X display it runs in a
# private Xvfb.
#
# Usage: tools/allocation-failures.sh [FIRST [LAST]]   (default: every number)
# Set VAPORVALE_BUILD_DIR to use a ready build (the tests preset's) instead
# of building build/. The files of every run stay in <build>/allocation-failures/N-*.txt.
set -euo pipefail
tag=allocation-failures
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=tools/drive-program.sh
source "$root/tools/drive-program.sh"

if [[ -z "${VAPORVALE_BUILD_DIR:-}" ]]; then
  build_preset tests vaporvale x11_control failing_allocator
  export VAPORVALE_BUILD_DIR="$root/build"
fi
drive_build
allocator="$build/tests/support/libfailing_allocator.so"
[[ -f "$allocator" ]] || drive_fail "no $allocator: build the tests preset"
drive_begin

# run_program N SETTLE: runs the program with its N-th allocation failing (0:
# none) for SETTLE seconds after its window appears, then closes the window.
# Sets `outcome`: "exit STATUS", "died before its window", "died while
# running" or "did not exit after the close".
run_program() {
  local n="$1" settle="$2"
  run="$log/$n"
  LD_PRELOAD="$allocator" VAPORVALE_FAIL_ALLOCATION="$n" VAPORVALE_ALLOCATION_LOG="$run-allocations.txt" \
    "$build/vaporvale" >"$run-stdout.txt" 2>"$run-stderr.txt" &
  drive_watch $!
  local deadline=$((SECONDS + 60))
  until "$control" wait Vaporvale 1000 >/dev/null 2>&1; do
    if ! drive_alive || ((SECONDS >= deadline)); then
      outcome="died before its window"
      drive_cleanup_program
      return
    fi
  done
  sleep "$settle"
  if ! drive_alive; then
    outcome="died while running"
    drive_cleanup_program
    return
  fi
  "$control" close Vaporvale >/dev/null 2>&1 || true
  deadline=$((SECONDS + 30))
  while drive_alive && ((SECONDS < deadline)); do sleep 0.1; done
  if drive_alive; then
    outcome="did not exit after the close"
    drive_cleanup_program
    return
  fi
  local status=0
  wait "$program_pid" || status=$?
  program_pid=""
  outcome="exit $status"
}

drive_cleanup_program() {
  kill -KILL "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}

# The run without a failure: its allocations, its uploads, and how long the
# start-up and the first frames take (until the first frame that is not one
# flat colour, plus one second).
started=$SECONDS
LD_PRELOAD="$allocator" VAPORVALE_ALLOCATION_LOG="$log/reference-allocations.txt" \
  "$build/vaporvale" >"$log/reference-stdout.txt" 2>"$log/reference-stderr.txt" &
drive_watch $!
drive_wait_for_window 60
window_at=$SECONDS
until "$control" capture Vaporvale "$log/window.ppm" >/dev/null 2>&1 &&
  (($(convert "$log/window.ppm" -format '%k' info:) > 1)); do
  drive_alive || drive_fail "the run without a failure ended before its first frame"
  ((SECONDS - window_at < 120)) || drive_fail "the run without a failure drew no frame in 120 s"
  sleep 0.5
done
settle=$((SECONDS - window_at + 1))
drive_close 30
((program_status == 0)) || drive_fail "the run without a failure exited with status $program_status"
! grep -q '^Error\|^Fatal' "$log/reference-stderr.txt" || drive_fail "the run without a failure printed an error"
grep '^upload ' "$log/reference-allocations.txt" >"$log/reference-uploads.txt" || true
count=$(grep -c '^allocation ' "$log/reference-allocations.txt")
kinds="${VAPORVALE_ALLOCATION_KINDS:-all}"
[[ "$kinds" != all ]] || kinds="result|throws"
mapfile -t numbers < <(awk -v first="${1:-1}" -v last="${2:-$count}" -v kinds="^($kinds)\$" \
  '$1 == "allocation" && $2 >= first && $2 <= last && $5 ~ kinds { print $2 }' "$log/reference-allocations.txt")
echo "$tag: $count allocations of the program's own in start-up and the first frames," \
  "${#numbers[@]} of them failed in turn ($((SECONDS - started)) s; $settle s of frames per run)"

failures=0
for n in "${numbers[@]}"; do
  run_program "$n" "$settle"
  failed_line=$(grep '^failed ' "$run-allocations.txt" || true)
  read -r _ _ bytes offset kind <<<"${failed_line:-- - - - -}"
  where="-"
  if [[ "$offset" != "-" ]]; then
    where=$(addr2line -C -f -e "$build/vaporvale" "$(printf '0x%x' $((0x$offset - 1)))" | head -n 1)
  fi
  error=$(grep -m 1 -E '^(Error|Fatal Error): ' "$run-stderr.txt" || true)
  problems=()
  if [[ -z "$failed_line" ]]; then
    problems+=("not reached")
  else
    [[ "$outcome" == "exit 0" ]] || problems+=("$outcome")
    [[ -n "$error" ]] || problems+=("no error line")
    if grep '^upload ' "$run-allocations.txt" | grep -v -x -F -f "$log/reference-uploads.txt" >"$run-bad-uploads.txt"; then
      problems+=("uploaded other bytes: $(tr '\n' ';' <"$run-bad-uploads.txt")")
    fi
  fi
  verdict=ok
  if ((${#problems[@]} > 0)); then
    verdict="FAILED (${problems[*]})"
    [[ "${problems[*]}" == "not reached" ]] && verdict="not reached" || failures=$((failures + 1))
  fi
  printf '%s: %3d %-6s %10s  %-48s  %-70s  %s\n' "$tag" "$n" "$kind" "$bytes" "${where:0:48}" "${error:0:70}" \
    "$verdict"
done

((failures == 0)) || drive_fail "$failures failed allocations were not handled"
echo "$tag: passed"
