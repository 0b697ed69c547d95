#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) into build-fuzz/ (the fuzz preset), replays
# their seed corpora fuzz/corpus/<name>/ (the fuzz test preset) and then runs
# each one for a bounded time, starting from its seeds.
# Usage: tools/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
#   default: 60 seconds each, every target (one per seed folder in fuzz/corpus/)
# Fails when a target crashes, leaks, hangs or fails one of its checks. The
# input that did it is kept in build-fuzz/findings/ and replayed here with the
# target's full output; add it to the seed corpus and turn it into a
# regression test under tests/.
set -euo pipefail
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$root/build-fuzz"
seconds="${1:-60}"
shift || true
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for seeds in fuzz/corpus/*/; do
    targets+=("$(basename "$seeds")_fuzzer")
  done
fi

build_preset fuzz
ctest --preset fuzz

mkdir -p "$build/findings"
failed=()
for target in "${targets[@]}"; do
  name="${target%_fuzzer}"
  seeds="$root/fuzz/corpus/$name"
  # New inputs go to a working corpus in the build tree; the seeds stay as
  # they are.
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  prefix="$build/findings/$name-"
  rm -f "$prefix"*
  echo "fuzz: $target for $seconds s"
  # close_fd_mask=3 silences the engine's own error lines (libFuzzer keeps its
  # report on the real standard error); the replay below shows everything.
  if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$prefix" \
      "$corpus" "$seeds" 2>"$build/$name.log"; then
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$name.log" || true
    continue
  fi
  tail -n 40 "$build/$name.log"
  failed+=("$target")
  for finding in "$prefix"*; do
    [[ -e "$finding" ]] || continue
    echo "fuzz: $target failed on $finding; replaying it:"
    "$build/fuzz/$target" "$finding" 2>&1 | tail -n 60 || true
  done
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: no findings"
