#!/usr/bin/env bash
# Soak run: the program flies for a while under random key input and must
# stay healthy. Fails when it dies, prints an "Error: " or "Fatal Error: "
# line, does not exit with 0 when its window is closed at the end, or when its
# resident memory grows after the warm-up by more than a tolerance. Mesa's
# software rasterizer keeps the largest working memory a view has needed:
# the wireframe view of the whole terrain takes 110 to 130 MB more than the
# filled view at the start, and views flown to later can need more again
# (a 180 s run settled 65 MB above its level after the warm-up, with a peak
# 135 MB above it, and then fell back). So the tolerance is wide; the level at
# the end is compared with the level after the warm-up, not single peaks, and
# a leak shows as growth that does not settle (longer runs find smaller ones).
# Without an X display it runs in a private Xvfb.
#
# Usage: tools/soak.sh [SECONDS]          (default 600)
# Environment:
#   SOAK_WARMUP_SECONDS    memory may settle until then (default 60; a third
#                          of runs shorter than three minutes)
#   SOAK_RSS_TOLERANCE_KB  allowed growth after the warm-up (default 196608)
#   SOAK_SEED              seed of the key sequence (default: random, printed)
# Set VAPORVALE_BUILD_DIR to use a ready build instead of building build/.
# The console output and the memory samples stay in <build>/soak/.
set -euo pipefail
tag=soak
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=tools/drive-program.sh
source "$root/tools/drive-program.sh"

duration="${1:-600}"
if [[ -n "${SOAK_WARMUP_SECONDS:-}" ]]; then
  warmup="$SOAK_WARMUP_SECONDS"
elif ((duration >= 180)); then
  warmup=60
else
  warmup=$((duration / 3))
fi
tolerance_kb="${SOAK_RSS_TOLERANCE_KB:-196608}"
seed="${SOAK_SEED:-$((RANDOM * 32768 + RANDOM))}"
keys=(w a s d Up Down Left Right plus minus f)
sample_interval=2

drive_begin
rss_kb() {
  awk '/^VmRSS:/ { print $2 }' "/proc/$program_pid/status" 2>/dev/null
}

echo "$tag: $duration s (warm-up $warmup s, tolerance $tolerance_kb kB, seed $seed) on $DISPLAY"
"$build/vaporvale" >"$log/stdout.txt" 2>"$log/stderr.txt" &
drive_watch $!
drive_wait_for_window 120

RANDOM=$seed
start=$SECONDS
next_sample=$start
presses=0
printf 'seconds\trss_kb\n' >"$log/rss.tsv"
while ((SECONDS - start < duration)); do
  if ((SECONDS >= next_sample)); then
    rss="$(rss_kb)"
    [[ -n "$rss" ]] || drive_fail "the program died after $((SECONDS - start)) s"
    printf '%d\t%d\n' $((SECONDS - start)) "$rss" >>"$log/rss.tsv"
    next_sample=$((next_sample + sample_interval))
  fi
  key="${keys[RANDOM % ${#keys[@]}]}"
  hold_ms=$((20 + RANDOM % 600))
  if ! "$control" key Vaporvale "$key" "$hold_ms" >/dev/null 2>&1; then
    drive_alive || drive_fail "the program died after $((SECONDS - start)) s"
    drive_fail "key $key could not be sent"
  fi
  presses=$((presses + 1))
  sleep "0.$((RANDOM % 3))"
done

drive_close 60
echo "$tag: $presses key presses"
if grep -E '^(Error|Fatal Error): ' "$log/stderr.txt" >"$log/errors.txt"; then
  head -n 20 "$log/errors.txt" >&2
  drive_fail "error lines on the console"
fi
((program_status == 0)) || drive_fail "the program exited with status $program_status"

# Medians of the first and the last quarter after the warm-up: a leak keeps
# raising the level, while the rasterizer's view-dependent working memory
# only moves it up and down.
read -r samples early late < <(awk -v warmup="$warmup" '
  NR > 1 && $1 >= warmup { value[n++] = $2 }
  function median(from, to,   count, i, j, t, sorted) {
    count = 0
    for (i = from; i < to; ++i) sorted[count++] = value[i]
    for (i = 1; i < count; ++i) for (j = i; j > 0 && sorted[j - 1] > sorted[j]; --j) {
      t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t
    }
    return sorted[int(count / 2)]
  }
  END {
    if (n < 4) { print n, 0, 0; exit }
    quarter = int(n / 4)
    print n, median(0, quarter), median(n - quarter, n)
  }' "$log/rss.tsv")
((samples >= 4)) || drive_fail "too few memory samples after the warm-up (run longer than $warmup s)"
growth=$((late - early))
echo "$tag: resident memory after the warm-up $early kB, at the end $late kB (medians of $((samples / 4)) samples)"
((growth <= tolerance_kb)) || drive_fail "resident memory grew by $growth kB after the warm-up (tolerance $tolerance_kb kB)"
echo "$tag: passed"
